// The encryption pass over a file against the least any whole-file rewrite
// costs: read it, write the new image to a file beside it, fsync, rename it
// over the original. Both on the same file, in a directory given as the
// first argument (default: the current one), so both see the same file
// system. The cipher changes nothing: the figure is the pass's own cost.
//   libsealkeep_pass_benchmark [benchmark flags] [DIR]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "file_pass.h"

namespace {

std::string g_dir = ".";

int32_t Unchanged(unsigned char*) { return 0; }

std::string MakeFile(size_t size) {
  std::string path = g_dir + "/sealkeep_bench_" + std::to_string(size);
  std::vector<unsigned char> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 3);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0660);
  if (fd >= 0) {
    bool whole = write(fd, bytes.data(), size) == static_cast<ssize_t>(size);
    close(fd);
    if (whole) return path;
  }
  return std::string();
}

bool ReadWriteSyncRename(const std::string& path, std::vector<unsigned char>& image) {
  int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  bool ok = read(in, image.data(), image.size()) == static_cast<ssize_t>(image.size());
  close(in);
  std::string temp = path + ".new";
  int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0660);
  if (out < 0) return false;
  ok = ok && write(out, image.data(), image.size()) == static_cast<ssize_t>(image.size()) && fsync(out) == 0;
  ok = close(out) == 0 && ok;
  return ok && rename(temp.c_str(), path.c_str()) == 0;
}

void Floor(benchmark::State& state) {
  size_t size = static_cast<size_t>(state.range(0));
  std::string path = MakeFile(size);
  if (path.empty()) return state.SkipWithError("cannot write the file");
  std::vector<unsigned char> image(size);
  for (auto _ : state)
    if (!ReadWriteSyncRename(path, image)) state.SkipWithError("rewrite failed");
  unlink(path.c_str());
}

void Pass(benchmark::State& state) {
  size_t size = static_cast<size_t>(state.range(0));
  std::string path = MakeFile(size);
  if (path.empty()) return state.SkipWithError("cannot write the file");
  for (auto _ : state)
    if (sealkeep::PassFile(path.c_str(), true, Unchanged) != 1) state.SkipWithError("pass failed");
  unlink(path.c_str());
}

}  // namespace

BENCHMARK(Floor)->Arg(4096)->Arg(1 << 20)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Pass)->Arg(4096)->Arg(1 << 20)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc > 1) g_dir = argv[1];
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
