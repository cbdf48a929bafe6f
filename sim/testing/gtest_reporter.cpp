// Linked into every test that uses the phone (vendor::sim): what a phone
// reports when it is destroyed fails the test that was running.
#include <gtest/gtest.h>

#include "sim/phone.h"

namespace {

sim::ProblemReporter printer = nullptr;

void FailRunningTest(const std::string& problem) {
  if (testing::UnitTest::GetInstance()->current_test_info() == nullptr) {
    printer(problem);  // outside any test: nobody to fail
    return;
  }
  ADD_FAILURE() << "the simulated phone: " << problem;
}

const bool installed = [] {
  printer = sim::SetProblemReporter(FailRunningTest);
  return true;
}();

}  // namespace
