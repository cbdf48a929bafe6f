// Sixteen stations change different fields of the product-information record
// at the same moment; every change must survive.
#include <errno.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "phone_fixture.h"

namespace {

using namespace stationkit_test;

struct Writer {
  std::vector<std::string> args;
  std::string out;
  size_t position;
  Bytes bytes;
};

const std::vector<Writer>& Writers() {
  static const std::vector<Writer> writers = {
      {{"cmmi1"}, "PASS\n", 53, Text("0")},
      {{"cmmi2"}, "PASS\n", 54, Text("0")},
      {{"cmmi"}, "PASS\n", 55, Text("0")},
      {{"cfqcmt"}, "PASS\n", 63, Text("0")},
      {{"wrunin", "R"}, "PASS\n", 58, Text("R")},
      {{"s", "phonesn", "PHONE-SN-16"}, "PASS\n", 25, Text("PHONE-SN-16" + std::string(13, '\0'))},
      {{"s", "factorysn", "FACTORY-SN-16"}, "PASS\n", 0,
       Text("FACTORY-SN-16" + std::string(12, '\0'))},
      {{"s", "imei1", "012345678901234"}, "PASS\n", 64,
       {0x10, 0x32, 0x54, 0x76, 0x98, 0x10, 0x32, 0x04}},
      {{"s", "imei2", "987654321098765"}, "PASS\n", 74,
       {0x89, 0x67, 0x45, 0x23, 0x01, 0x89, 0x67, 0x05}},
      {{"s", "factoryid", "42"}, "PASS\n", 574, {42}},
      {{"ctrl", "[x,1,a]"}, "a \nPASS\n", 406, Text("a")},
      {{"ctrl", "[x,10,b]"}, "b \nPASS\n", 415, Text("b")},
      {{"ctrl", "[x,20,c]"}, "c \nPASS\n", 425, Text("c")},
      {{"ctrl", "[x,30,d]"}, "d \nPASS\n", 435, Text("d")},
      {{"ctrl", "[x,60,e]"}, "e \nPASS\n", 465, Text("e")},
      {{"ctrl", "[x,80,f]"}, "f \nPASS\n", 485, Text("f")},
  };
  return writers;
}

// Starts every writer, held at one gate so that they all begin together,
// and returns what each printed.
std::vector<std::string> RunAllAtOnce(sim::Phone& phone) {
  int gate[2];
  EXPECT_EQ(pipe(gate), 0);
  struct Child {
    pid_t pid;
    std::string output_path;
  };
  std::vector<Child> children;
  for (size_t i = 0; i < Writers().size(); ++i) {
    std::vector<std::string> argv{"stationkit"};
    argv.insert(argv.end(), Writers()[i].args.begin(), Writers()[i].args.end());
    std::vector<std::string> command = phone.SandboxCommand(argv);
    std::vector<char*> exec_args;
    for (std::string& word : command) exec_args.push_back(word.data());
    exec_args.push_back(nullptr);
    std::string output_path = phone.state_dir() + "/writer-" + std::to_string(i);
    int output = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(output, 0);

    pid_t pid = fork();
    if (pid == 0) {
      close(gate[1]);
      dup2(output, STDOUT_FILENO);
      char byte;
      while (read(gate[0], &byte, 1) > 0) {
      }
      execvp(exec_args[0], exec_args.data());
      _exit(127);
    }
    close(output);
    EXPECT_GT(pid, 0);
    children.push_back({pid, output_path});
  }
  close(gate[0]);
  close(gate[1]);  // opens the gate

  std::vector<std::string> outputs;
  for (const Child& child : children) {
    int status = -1;
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream file(child.output_path, std::ios::binary);
    outputs.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  return outputs;
}

TEST(StationkitConcurrentWriters, SixteenStationsKeepEveryField) {
  sim::Phone phone;
  Bytes expected = KnownProductRecord();
  for (const Writer& writer : Writers()) expected = With(expected, writer.position, writer.bytes);

  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    phone.WriteNvram(61, KnownProductRecord());
    std::vector<std::string> outputs = RunAllAtOnce(phone);
    for (size_t i = 0; i < Writers().size(); ++i)
      EXPECT_EQ(outputs[i], Writers()[i].out) << Joined(Writers()[i].args);
    Bytes record = phone.ReadNvram(61);
    for (const Writer& writer : Writers())
      EXPECT_EQ(Bytes(record.begin() + static_cast<long>(writer.position),
                      record.begin() + static_cast<long>(writer.position + writer.bytes.size())),
                writer.bytes)
          << "lost: " << Joined(writer.args);
    EXPECT_EQ(record, expected);
  }
}

}  // namespace
