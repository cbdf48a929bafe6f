#pragma once
// The command words, their numbers and what each one does.
#include <stddef.h>

#include <string>

// Numbered in table order; the names are the words themselves.
enum comValue {
  cmmi1,
  cmmi2,
  cmmi,
  cfqcmt,
  qmmi1,
  qmmi2,
  qmmi,
  qfqcmt,
  qrunin,
  wrunin,
  crunin,
  qbt,
  qft,
  query,
  ctrl,
  phonesn,
  factorysn,
  getphonesn,
  getfactorysn,
  imei1,
  getimei1,
  imei2,
  getimei2,
  meid,
  getmeid,
  btmac,
  getbtmac,
  wifimac,
  getwifimac,
  factoryid,
  getfactoryid,
  unknownCommand,  // a word that is not in the table
};
static_assert(getfactoryid == 30 && unknownCommand == 31);

// Fills the command map with the 31 words.
void initCommand();
// The word's number, filling the map first when it is empty; unknownCommand
// for anything else (the comparison is exact and case-sensitive).
comValue LookUpCommand(const std::string& word);

namespace stationkit {

enum class ValueFrom {
  kNothing,
  kArgument2FirstCharacter,
  kArgument2List,  // the "ctrl" list
  kArgument3,
};

enum class Check {
  kNone,
  kLength,     // value length within [min_length, max_length]
  kFactoryId,  // decimal 0 to 255
};

enum class Action {
  kRecord,  // a product-information record access
  kSetBtMac,
  kGetBtMac,
  kSetWifiMac,
  kGetWifiMac,
  kNothing,
};

// Product-information access kinds.
inline constexpr int kKindFlag = 3;
inline constexpr int kKindReserved = 4;
inline constexpr int kKindSerial = 5;
inline constexpr int kKindImei = 6;
inline constexpr int kKindFactoryId = 7;

inline constexpr int kNoStation = -1;

struct CommandRow {
  comValue command;
  const char* word;
  ValueFrom value_from;
  Check check;
  size_t min_length;
  size_t max_length;
  Action action;
  const char* fixed_value;  // stored instead of an argument ("0" for the clearing words)
  int index;
  int kind;
  bool read;
  int station;  // row of the station file table whose files go first, or kNoStation
};

// Indexed by comValue.
extern const CommandRow kCommandRows[unknownCommand];

}  // namespace stationkit
