#pragma once
// Standard output of the code under test, caught in memory for one run:
// tools print their verdicts ("PASS", failure texts) there.
#include <stdio.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "fuzz_check.h"

class CapturedOutput {
 public:
  CapturedOutput() : fd_(memfd_create("fuzz-stdout", MFD_CLOEXEC)) {
    FUZZ_CHECK(fd_ >= 0, "no memory file for standard output");
  }
  // Standard output goes to an empty buffer from here on.
  void Start() {
    fflush(stdout);
    FUZZ_CHECK(ftruncate(fd_, 0) == 0 && lseek(fd_, 0, SEEK_SET) == 0, "cannot empty the buffer");
    FUZZ_CHECK(dup2(fd_, STDOUT_FILENO) == STDOUT_FILENO, "cannot redirect standard output");
  }
  // What was printed since Start.
  std::string Text() {
    fflush(stdout);
    std::string text;
    char chunk[4096];
    ssize_t n;
    for (off_t at = 0; (n = pread(fd_, chunk, sizeof chunk, at)) > 0; at += n) text.append(chunk, static_cast<size_t>(n));
    return text;
  }

 private:
  int fd_;
};
