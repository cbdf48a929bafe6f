#include "state/state_files.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace sim {
namespace {

bool Fail(std::string* error, const std::string& what, const std::string& path, int number) {
  if (error != nullptr) *error = "cannot " + what + " " + path + ": " + strerror(number);
  return false;
}

bool Write(const std::string& path, const std::string& contents, std::string* error) {
  FILE* file = fopen(path.c_str(), "we");
  if (file == nullptr) return Fail(error, "create", path, errno);
  bool written = fwrite(contents.data(), 1, contents.size(), file) == contents.size();
  int write_error = errno;
  if (fclose(file) != 0) return Fail(error, "close", path, errno);
  if (!written) return Fail(error, "write", path, write_error);
  return true;
}

}  // namespace

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteWholeFile(const std::string& path, const std::string& contents, std::string* error) {
  std::error_code failure;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), failure);
  if (failure) return Fail(error, "create the directory of", path, failure.value());
  return Write(path, contents, error);
}

}  // namespace sim
