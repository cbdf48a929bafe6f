// Pure logic of stationkit, without a phone.
#include <gtest/gtest.h>
#include <limits.h>
#include <string.h>

#include <string>
#include <vector>

#include "address_records.h"
#include "command_table.h"
#include "entry.h"
#include "product_info.h"
#include "value_checks.h"

namespace {

using namespace stationkit;

// Tests stationkit's command lookup, command-line choice, bracketed list splitting, value checks,
// "ctrl" list rules, IMEI and address conversion, and record bound checks, all run directly on the
// functions. Each test holds a table of inputs with the results expected of one function and walks
// through it. No state passes between tests, so each can run alone.
TEST(StationkitCommandMap, EveryWordHasItsNumberAndNothingElseMatches) {
  const char* const words[] = {
      "cmmi1",     "cmmi2",     "cmmi",       "cfqcmt",       "qmmi1",    "qmmi2",
      "qmmi",      "qfqcmt",    "qrunin",     "wrunin",       "crunin",   "qbt",
      "qft",       "query",     "ctrl",       "phonesn",      "factorysn", "getphonesn",
      "getfactorysn", "imei1",  "getimei1",   "imei2",        "getimei2", "meid",
      "getmeid",   "btmac",     "getbtmac",   "wifimac",      "getwifimac", "factoryid",
      "getfactoryid"};
  // The loop below runs to 31, so this count keeps the array and the loop in step.
  ASSERT_EQ(std::size(words), 31u);
  // A word's number is its index in the array, from 0 for "cmmi1" to 30 for "getfactoryid".
  for (int i = 0; i < 31; ++i) EXPECT_EQ(LookUpCommand(words[i]), i) << words[i];
  // Matching is exact and case-sensitive: empty text, upper case, a trailing blank or newline,
  // "getcustornv" on its own and the unlisted "getqbt" all give unknownCommand.
  for (const char* other : {"", "CMMI1", "getcustornv", "cmmi1 ", "getqbt", "query\n"})
    EXPECT_EQ(LookUpCommand(other), unknownCommand) << other;
}

TEST(StationkitCommandLine, ThreeFormsChooseTheWordAndValues) {
  struct Case {
    std::vector<const char*> args;
    bool valid;
    const char* word;
    const char* argument2;
    const char* argument3;
  };
  // No word is refused and four words are refused. One word is taken as it is. With two words the
  // second becomes argument2, and "getcustornv" followed by a name becomes "get" plus that name.
  // With three words the first is ignored, the second is the word and the third its value.
  const Case cases[] = {
      {{}, false, "", nullptr, nullptr},
      {{"qbt"}, true, "qbt", nullptr, nullptr},
      {{"wrunin", "7"}, true, "wrunin", "7", nullptr},
      {{"getcustornv", "phonesn"}, true, "getphonesn", "phonesn", nullptr},
      {{"getcustornv", "factoryid"}, true, "getfactoryid", "factoryid", nullptr},
      {{"getcustornv"}, true, "getcustornv", nullptr, nullptr},
      {{"station", "phonesn", "SN1"}, true, "phonesn", "phonesn", "SN1"},
      {{"a", "b", "c", "d"}, false, "", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // argv[0] is the program name, so argc runs from 1 to 5 across the cases.
    std::vector<const char*> argv{"stationkit"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    CommandLine line = ChooseCommand(static_cast<int>(argv.size()), argv.data());
    SCOPED_TRACE(argv.size());
    EXPECT_EQ(line.valid, c.valid);
    // The other fields of a refused line are not checked.
    if (!c.valid) continue;
    EXPECT_EQ(line.word, c.word);
    EXPECT_STREQ(line.argument2, c.argument2);
    EXPECT_STREQ(line.argument3, c.argument3);
  }
}

TEST(StationkitSplitString, PiecesBetweenDelimitersAfterTheBrackets) {
  struct Case {
    const char* text;
    std::vector<std::string> pieces;
  };
  // Inner empty pieces are kept ("[a,,b]"), but a trailing one is dropped ("[a,b,]"), so "[,]"
  // gives one empty piece. Only the bracket characters are erased, so text outside them joins the
  // nearest pieces ("pre[a,b]post").
  const Case cases[] = {
      {"[x,49,a]", {"x", "49", "a"}},
      {"[a,,b]", {"a", "", "b"}},
      {"[a,b,]", {"a", "b"}},
      {"[,]", {""}},
      {"[]", {}},
      {"pre[a,b]post", {"prea", "bpost"}},
      {"]a[b]", {"ab]"}},  // first the first '[', then the first ']' of what is left
  };
  for (const Case& c : cases) {
    // The "kept" entry shows that SplitString appends to the vector and does not clear it first.
    std::vector<std::string> pieces{"kept"};
    EXPECT_TRUE(SplitString(c.text, pieces, ","));
    std::vector<std::string> expected{"kept"};
    expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
    EXPECT_EQ(pieces, expected) << c.text;
  }
  // A missing bracket returns false with nothing appended. Empty text fails because it has no '['.
  for (const char* refused : {"x,1,a]", "[x,1,a", "x,1,a", ""}) {
    std::vector<std::string> pieces;
    EXPECT_FALSE(SplitString(refused, pieces, ",")) << refused;
    EXPECT_TRUE(pieces.empty()) << refused;
  }
}

TEST(StationkitValueChecks, DecimalConversionReadsLikeAtoiWithoutOverflow) {
  struct Case {
    const char* text;
    int value;
  };
  // Leading blanks and tabs are skipped and reading stops at the first non-digit ("12abc" gives
  // 12). Values beyond int are clamped: 99999999999 gives INT_MAX.
  const Case cases[] = {{"255", 255},       {"  12", 12},       {"-1", -1},        {"+7", 7},
                        {"abc", 0},         {"12abc", 12},      {"", 0},           {"\t-0", 0},
                        {"99999999999", INT_MAX}, {"-99999999999", INT_MIN}};
  for (const Case& c : cases) EXPECT_EQ(DecimalToInt(c.text), c.value) << c.text;
}

TEST(StationkitValueChecks, FactoryIdAndLengthRules) {
  // Text without digits reads as 0 and is accepted, just like a leading blank or "-0".
  for (const char* accepted : {"0", "255", "abc", " 12", "-0"})
    EXPECT_TRUE(FactoryIdAccepted(accepted)) << accepted;
  // "-1" becomes 4294967295 when cast to uint32_t, so it fails the test for less than 256.
  // "4294967295" and "99999999999" clamp to INT_MAX and fail as well.
  for (const char* refused : {"256", "-1", "4294967295", "99999999999"})
    EXPECT_FALSE(FactoryIdAccepted(refused)) << refused;
  // The value buffer is 30 bytes, so 29 characters plus the terminator fit and 30 do not.
  EXPECT_TRUE(FactoryIdFits(std::string(29, '1').c_str()));
  EXPECT_FALSE(FactoryIdFits(std::string(30, '0').c_str()));

  // Both bounds are inclusive: 0 to 24 accepts empty text and 24 characters but not 25. Equal
  // bounds of 15 demand exactly 15 characters.
  EXPECT_TRUE(LengthAccepted("", 0, 24));
  EXPECT_TRUE(LengthAccepted(std::string(24, 'a').c_str(), 0, 24));
  EXPECT_FALSE(LengthAccepted(std::string(25, 'a').c_str(), 0, 24));
  EXPECT_FALSE(LengthAccepted(std::string(14, '1').c_str(), 15, 15));
  EXPECT_FALSE(LengthAccepted(std::string(16, '1').c_str(), 15, 15));
}

TEST(StationkitCtrlList, ItemCountWrapsBelowTwoPieces) {
  // The subtraction is unsigned: zero pieces give 0 - 2, which wraps to 4294967294 and reads back
  // as -2 once cast to int32_t.
  EXPECT_EQ(static_cast<int32_t>(CtrlItemCount({})), -2);
  EXPECT_EQ(static_cast<int32_t>(CtrlItemCount({"x"})), -1);
  EXPECT_EQ(CtrlItemCount({"x", "0"}), 0u);
  EXPECT_EQ(CtrlItemCount({"x", "0", "a", "b"}), 2u);
}

TEST(StationkitCtrlList, TextTakesFirstCharactersAndEmptyPiecesEndIt) {
  char text[kLongValueBytes];
  memset(text, 'z', sizeof text);
  // Only pieces from the third on are used, one character each: "abc" gives 'a', the empty piece
  // gives a NUL, and "b" gives 'b'. The C string therefore ends after "a", though 'b' is still
  // stored at index 2.
  BuildCtrlText({"x", "3", "abc", "", "b"}, text);
  EXPECT_EQ(text[0], 'a');
  EXPECT_EQ(text[1], '\0');
  EXPECT_EQ(text[2], 'b');
  EXPECT_EQ(text[3], '\0');
  EXPECT_STREQ(text, "a");

  // kCtrlMaxItems (101) items fill indices 0 to 100. Index 101, the last of the 102 bytes, stays
  // zero from the memset, so the text is always terminated.
  std::vector<std::string> full{"x", "0"};
  full.insert(full.end(), kCtrlMaxItems, "q");
  BuildCtrlText(full, text);
  EXPECT_EQ(strlen(text), kCtrlMaxItems);
  EXPECT_EQ(text[kLongValueBytes - 1], '\0');
}

TEST(StationkitCtrlList, PositionRulesKeepEachHalfOfTheArea) {
  struct Case {
    int position;
    size_t length;
    bool accepted;
  };
  // Position 0 allows up to 101 characters. Positions 1 to 49 allow 50 - position (1 allows 49, 49
  // allows 1), and 50 is refused. Positions 51 and up allow 101 - position (51 allows 50).
  // Position 101 leaves room for length 0 only, and at 102 the room goes negative. Negative
  // positions are always refused.
  const Case cases[] = {
      {0, 0, true},    {0, 101, true},  {1, 49, true},  {1, 50, false}, {49, 1, true},
      {49, 2, false},  {50, 0, false},  {51, 50, true}, {51, 51, false}, {100, 1, true},
      {101, 0, true},  {101, 1, false}, {102, 0, false}, {-1, 0, false}, {INT_MIN, 0, false},
      {INT_MAX, 0, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CtrlPositionAccepted(c.position, c.length), c.accepted)
        << c.position << " length " << c.length;
}

TEST(StationkitImei, DigitsPackTwoToAByteLowHalfFirst) {
  uint8_t slot[kImeiPackedBytes];
  // Each byte holds two digits with the earlier one in the low half: "01" gives 0x10 and "23"
  // gives 0x32. The fifteenth digit '4' sits alone in the eighth byte as 0x04.
  PackImei("012345678901234", slot);
  const uint8_t expected[kImeiPackedBytes] = {0x10, 0x32, 0x54, 0x76, 0x98, 0x10, 0x32, 0x04};
  EXPECT_EQ(0, memcmp(slot, expected, sizeof slot));
  char digits[kImeiDigits + 1];
  FormatImei(slot, digits);
  EXPECT_STREQ(digits, "012345678901234");

  // Only the low four bits of a character count.
  PackImei("A:3456789012345", slot);
  FormatImei(slot, digits);
  // 'A' is 0x41, whose low four bits give digit 1. ':' is 0x3a, whose low bits 0xa are formatted
  // as 'a'.
  EXPECT_STREQ(digits, "1a3456789012345");

  // Nothing is read after the value's end.
  memset(slot, 0xff, sizeof slot);
  // The slot is filled with 0xff first, so the zeros after 0x21 show that packing rewrites all
  // eight bytes even for a two-digit value.
  PackImei("12", slot);
  const uint8_t short_value[kImeiPackedBytes] = {0x21, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, memcmp(slot, short_value, sizeof slot));
}

TEST(StationkitAddress, PairsConvertReversedWithHalvesExchanged) {
  struct Case {
    const char* pair;
    uint8_t byte;
  };
  // The first character of a pair is the high half, and letters may be either case. "G5" gives
  // 0x50, while "5G" and "GG" give 0.
  const Case cases[] = {{"A1", 0xa1}, {"0a", 0x0a}, {"ff", 0xff}, {"00", 0x00},
                        {"G5", 0x50}, {"5G", 0x00}, {"GG", 0x00}};
  for (const Case& c : cases)
    EXPECT_EQ(AddressByteFromPair(c.pair[0], c.pair[1]), c.byte) << c.pair;

  uint8_t address[kAddressBytes];
  // The twelve hex digits become six bytes in order, and formatting them back gives lower case.
  ParseAddress("0A1b2C3d4E5f", address);
  const uint8_t expected[kAddressBytes] = {0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f};
  EXPECT_EQ(0, memcmp(address, expected, sizeof address));
  char digits[2 * kAddressBytes + 1];
  FormatAddress(address, digits);
  EXPECT_STREQ(digits, "0a1b2c3d4e5f");

  ParseAddress("a1", address);  // the missing pairs read as empty text
  const uint8_t short_text[kAddressBytes] = {0xa1, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, memcmp(address, short_text, sizeof address));
}

TEST(StationkitRecordBounds, FieldsMustLieInsideRecordAndBuffer) {
  struct Case {
    const char* what;
    int size;
    FieldSpan field;
    bool holds;
  };
  // The sizes mark each field's end. The factory-id field needs at least 575 bytes, and 1025
  // exceeds the 1024-byte buffer. The reserved area starting at 405 needs 405 + 101 = 506. IMEI
  // slot 1 at 74 needs 74 + 8 = 82. A serial at 25 fits a 49-byte record, while a value that runs
  // past the record's end is refused.
  const Case cases[] = {
      {"factory id, full record", 1024, FieldOf("", 0, kKindFactoryId, false), true},
      {"factory id, smallest record", 575, FieldOf("", 0, kKindFactoryId, false), true},
      {"factory id, record too short", 574, FieldOf("", 0, kKindFactoryId, true), false},
      {"record larger than the buffer", 1025, FieldOf("", 53, kKindFlag, true), false},
      {"negative size", -1, FieldOf("", 0, 99, true), false},
      {"negative flag index", 1024, FieldOf("", -1, kKindFlag, true), false},
      {"reserved area read", 506, FieldOf("", 0, kKindReserved, true), true},
      {"reserved area read, short", 505, FieldOf("", 0, kKindReserved, true), false},
      {"reserved write below the area", 1024, FieldOf("a", -406, kKindReserved, false), false},
      {"IMEI slot 1", 82, FieldOf("", 1, kKindImei, true), true},
      {"IMEI slot 1, short", 81, FieldOf("", 1, kKindImei, true), false},
      {"IMEI slot far away", 1024, FieldOf("", 100, kKindImei, true), false},
      {"serial at 25", 49, FieldOf("", 25, kKindSerial, false), true},
      {"serial at 1020, longer than the rest", 1024, FieldOf("abcde", 1020, kKindSerial, false),
       false},
  };
  for (const Case& c : cases) EXPECT_EQ(RecordHolds(c.size, c.field), c.holds) << c.what;
}

TEST(StationkitRecordBounds, AddressRecordsFitTheirBuffers) {
  // A record size fits from the third field plus the six address bytes up to the second field. For
  // bluetooth that is 0 + 6 = 6 to 438; for wifi it is 4 + 6 = 10 to 2048, and -1 is refused.
  const AddressRecord bluetooth{1, 438, 0};
  const AddressRecord wifi{55, 2048, 4};
  EXPECT_TRUE(AddressRecordFits(bluetooth, 6));
  EXPECT_TRUE(AddressRecordFits(bluetooth, 438));
  EXPECT_FALSE(AddressRecordFits(bluetooth, 5));
  EXPECT_FALSE(AddressRecordFits(bluetooth, 439));
  EXPECT_TRUE(AddressRecordFits(wifi, 10));
  EXPECT_TRUE(AddressRecordFits(wifi, 2048));
  EXPECT_FALSE(AddressRecordFits(wifi, 9));
  EXPECT_FALSE(AddressRecordFits(wifi, 2049));
  EXPECT_FALSE(AddressRecordFits(wifi, -1));
}

}  // namespace
