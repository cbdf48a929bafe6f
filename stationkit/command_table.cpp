#include "command_table.h"

#include <map>

#include "messages.h"
#include "report.h"
#include "station_files.h"

namespace {

// One per process, filled on first use.
std::map<std::string, comValue> command_map;

}  // namespace

namespace stationkit {

namespace {
constexpr ValueFrom kNone = ValueFrom::kNothing;
constexpr ValueFrom kChar2 = ValueFrom::kArgument2FirstCharacter;
constexpr ValueFrom kList2 = ValueFrom::kArgument2List;
constexpr ValueFrom kArg3 = ValueFrom::kArgument3;
constexpr Action kRecord = Action::kRecord;
constexpr int kFlag = kKindFlag;
}  // namespace

// Deliberate, and relied on by stations: "qmmi" and "qfqcmt" remove their
// station's files before they read the flag; "wrunin" always takes argument
// 2, so in the three-argument form it stores the first letter of the word
// itself; "meid" and "getmeid" check their value and do nothing else.
// clang-format off
constexpr CommandRow kCommandRows[unknownCommand] = {
  // command       word            value   check              lengths  action               fixed  index kind            read   station
  {cmmi1,        "cmmi1",        kNone,  Check::kNone,      0, 0,    kRecord,             "0",     53, kFlag,           false, kStationMmi1},
  {cmmi2,        "cmmi2",        kNone,  Check::kNone,      0, 0,    kRecord,             "0",     54, kFlag,           false, kStationFastTest},
  {cmmi,         "cmmi",         kNone,  Check::kNone,      0, 0,    kRecord,             "0",     55, kFlag,           false, kStationFull},
  {cfqcmt,       "cfqcmt",       kNone,  Check::kNone,      0, 0,    kRecord,             "0",     63, kFlag,           false, kStationPcba},
  {qmmi1,        "qmmi1",        kNone,  Check::kNone,      0, 0,    kRecord,             nullptr, 53, kFlag,           true,  kNoStation},
  {qmmi2,        "qmmi2",        kNone,  Check::kNone,      0, 0,    kRecord,             nullptr, 54, kFlag,           true,  kNoStation},
  {qmmi,         "qmmi",         kNone,  Check::kNone,      0, 0,    kRecord,             nullptr, 55, kFlag,           true,  kStationFull},
  {qfqcmt,       "qfqcmt",       kNone,  Check::kNone,      0, 0,    kRecord,             nullptr, 63, kFlag,           true,  kStationPcba},
  {qrunin,       "qrunin",       kNone,  Check::kNone,      0, 0,    kRecord,             nullptr, 58, kFlag,           true,  kNoStation},
  {wrunin,       "wrunin",       kChar2, Check::kNone,      0, 0,    kRecord,             nullptr, 58, kFlag,           false, kNoStation},
  {crunin,       "crunin",       kNone,  Check::kNone,      0, 0,    kRecord,             "0",     58, kFlag,           false, kNoStation},
  {qbt,          "qbt",          kNone,  Check::kNone,      0, 0,    kRecord,             nullptr, 60, kFlag,           true,  kNoStation},
  {qft,          "qft",          kNone,  Check::kNone,      0, 0,    kRecord,             nullptr, 61, kFlag,           true,  kNoStation},
  {query,        "query",        kNone,  Check::kNone,      0, 0,    kRecord,             nullptr, 0,  kKindReserved,   true,  kNoStation},
  {ctrl,         "ctrl",         kList2, Check::kNone,      0, 0,    kRecord,             nullptr, 0,  kKindReserved,   false, kNoStation},
  {phonesn,      "phonesn",      kArg3,  Check::kLength,    0, 24,   kRecord,             nullptr, 25, kKindSerial,     false, kNoStation},
  {factorysn,    "factorysn",    kArg3,  Check::kLength,    0, 25,   kRecord,             nullptr, 0,  kKindSerial,     false, kNoStation},
  {getphonesn,   "getphonesn",   kNone,  Check::kNone,      0, 0,    kRecord,             nullptr, 25, kKindSerial,     true,  kNoStation},
  {getfactorysn, "getfactorysn", kNone,  Check::kNone,      0, 0,    kRecord,             nullptr, 0,  kKindSerial,     true,  kNoStation},
  {imei1,        "imei1",        kArg3,  Check::kLength,    15, 15,  kRecord,             nullptr, 0,  kKindImei,       false, kNoStation},
  {getimei1,     "getimei1",     kNone,  Check::kNone,      0, 0,    kRecord,             nullptr, 0,  kKindImei,       true,  kNoStation},
  {imei2,        "imei2",        kArg3,  Check::kLength,    15, 15,  kRecord,             nullptr, 1,  kKindImei,       false, kNoStation},
  {getimei2,     "getimei2",     kNone,  Check::kNone,      0, 0,    kRecord,             nullptr, 1,  kKindImei,       true,  kNoStation},
  {meid,         "meid",         kArg3,  Check::kLength,    14, 14,  Action::kNothing,    nullptr, 0,  0,               false, kNoStation},
  {getmeid,      "getmeid",      kNone,  Check::kNone,      0, 0,    Action::kNothing,    nullptr, 0,  0,               true,  kNoStation},
  {btmac,        "btmac",        kArg3,  Check::kLength,    12, 12,  Action::kSetBtMac,   nullptr, 0,  0,               false, kNoStation},
  {getbtmac,     "getbtmac",     kNone,  Check::kNone,      0, 0,    Action::kGetBtMac,   nullptr, 0,  0,               true,  kNoStation},
  {wifimac,      "wifimac",      kArg3,  Check::kLength,    12, 12,  Action::kSetWifiMac, nullptr, 0,  0,               false, kNoStation},
  {getwifimac,   "getwifimac",   kNone,  Check::kNone,      0, 0,    Action::kGetWifiMac, nullptr, 0,  0,               true,  kNoStation},
  {factoryid,    "factoryid",    kArg3,  Check::kFactoryId, 0, 0,    kRecord,             nullptr, 0,  kKindFactoryId,  false, kNoStation},
  {getfactoryid, "getfactoryid", kNone,  Check::kNone,      0, 0,    kRecord,             nullptr, 0,  kKindFactoryId,  true,  kNoStation},
};
// clang-format on

consteval bool RowsInOrder() {
  for (int i = 0; i < unknownCommand; ++i)
    if (kCommandRows[i].command != i) return false;
  return true;
}
static_assert(RowsInOrder(), "kCommandRows must be indexed by comValue");

}  // namespace stationkit

void initCommand() {
  stationkit::LogDebug(stationkit::text::kLogInitStart);
  for (const stationkit::CommandRow& row : stationkit::kCommandRows)
    command_map[row.word] = row.command;
  stationkit::LogDebug(stationkit::text::kLogInitEnd);
}

comValue LookUpCommand(const std::string& word) {
  if (command_map.empty()) initCommand();
  auto found = command_map.find(word);
  return found == command_map.end() ? unknownCommand : found->second;
}
