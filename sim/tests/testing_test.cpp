// The shared case runner must fail a case on every difference it is given
// to check, or a table of cases would pass whatever the program did.
#include "sim/testing.h"

#include <gtest/gtest-spi.h>

namespace {

// Writes known text to both streams and exits 3, so each checked field of a case has a value it
// can miss.
const std::vector<std::string> kProgram = {"sh", "-c", "echo out 41; echo err >&2; exit 3"};

// Matches kProgram on every field; the program makes no driver request, so its steps are empty and
// the failing PROX_SET_POWER of the scenario is never reached.
sim::PhoneCase Passing() {
  return {.label = "the passing case",
          .prepare = [](sim::Phone& phone) { phone.SetProperty("vendor.test.prepared", "1"); },
          .scenario = "fail PROX_SET_POWER errno 5",
          .argv = kProgram,
          .out = "out 41\n",
          .err = "err\n",
          .status = 3,
          .steps = sim::Steps{}};
}

TEST(PhoneCase, PassingCaseLeavesItsPhoneForMoreChecks) {
  std::unique_ptr<sim::Phone> phone = sim::RunOnFreshPhone(Passing());
  EXPECT_EQ(phone->GetProperty("vendor.test.prepared"), "1");
}

// Each failing case below differs from the passing one in exactly one field.
sim::PhoneCase Changed(void (*change)(sim::PhoneCase&)) {
  sim::PhoneCase c = Passing();
  change(c);
  return c;
}

// The second argument of each check is text the failure message must contain: the label, the
// expected stderr with its newline escaped, the compared expression, or the expected step.
TEST(PhoneCase, EachDifferenceFailsTheCaseUnderItsLabel) {
  EXPECT_NONFATAL_FAILURE(sim::RunOnFreshPhone(Changed([](sim::PhoneCase& c) { c.out = "out 42\n"; })),
                          "the passing case");
  EXPECT_NONFATAL_FAILURE(sim::RunOnFreshPhone(Changed([](sim::PhoneCase& c) { c.err = ""; })),
                          "err\\n");
  EXPECT_NONFATAL_FAILURE(sim::RunOnFreshPhone(Changed([](sim::PhoneCase& c) { c.status = 0; })),
                          "run.status");
  EXPECT_NONFATAL_FAILURE(
      sim::RunOnFreshPhone(Changed([](sim::PhoneCase& c) { c.steps = sim::Steps{"PROX_SET_POWER 1"}; })),
      "PROX_SET_POWER 1");
}

// The mask turns the actual "out 41" into "out NUMBER" before comparison; a failure here would
// fail this test, as nothing catches it.
TEST(PhoneCase, MaskRewritesTheOutputBeforeItIsCompared) {
  sim::PhoneCase masked = Passing();
  masked.out = "out NUMBER\n";
  sim::RunOnFreshPhone(masked, {.mask_out = [](const std::string& out) {
                                  return out == "out 41\n" ? std::string("out NUMBER\n") : out;
                                }});
}

TEST(PhoneCase, WithoutLabelTheArgumentsAndScenarioNameTheCase) {
  sim::PhoneCase c = Passing();
  c.label = "";
  EXPECT_EQ(sim::Describe(c), "sh -c echo out 41; echo err >&2; exit 3 | fail PROX_SET_POWER errno 5");
}

TEST(Format, WritesTheWholeTextHoweverLong) {
  EXPECT_EQ(sim::Format("%s = %#x", "word", 255u), "word = 0xff");
  EXPECT_EQ(sim::Format("%s", std::string(2000, 'x').c_str()).size(), 2000u);
  EXPECT_EQ(sim::Format("%s", ""), "");
}

// {1,0,0,0,9} gives 1: the low byte comes first, and the fifth byte, short of a whole word, is
// dropped.
TEST(Words, RecordAndWordsRoundTrip) {
  EXPECT_EQ(sim::Words(sim::WordBytes({1, -2, 70000})), (std::vector<int32_t>{1, -2, 70000}));
  EXPECT_EQ(sim::WordBytes({-1}), (std::vector<uint8_t>{0xff, 0xff, 0xff, 0xff}));
  EXPECT_EQ(sim::Words({1, 0, 0, 0, 9}), std::vector<int32_t>{1});  // partial word left out
}

}  // namespace
