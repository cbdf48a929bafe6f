#include "entry.h"

#include <stdio.h>
#include <string.h>

#include <vector>

#include "address_records.h"
#include "command_table.h"
#include "messages.h"
#include "product_info.h"
#include "report.h"
#include "station_files.h"
#include "value_checks.h"

namespace stationkit {

namespace {

constexpr char kGetCustomNv[] = "getcustornv";
constexpr char kGetPrefix[] = "get";

void LogArguments(int argc, const char* const* argv) {
  if (argc == 2) LogDebug(text::kLogArgs1, argv[1]);
  else if (argc == 3) LogDebug(text::kLogArgs2, argv[1], argv[2]);
  else if (argc == 4) LogDebug(text::kLogArgs3, argv[1], argv[2], argv[3]);
}

// The argument a row reads its value from, or nullptr when the command line
// does not carry it.
const char* ValueArgument(const CommandRow& row, const CommandLine& line) {
  switch (row.value_from) {
    case ValueFrom::kArgument2FirstCharacter:
    case ValueFrom::kArgument2List:
      return line.argument2;
    case ValueFrom::kArgument3:
      return line.argument3;
    case ValueFrom::kNothing:
      break;
  }
  return "";
}

// Echoes the list's characters and builds the text to write; false (after
// the message) when the list is refused.
bool PrepareCtrlText(const char* list, char* value, int* position) {
  std::vector<std::string> pieces;
  if (!SplitString(list, pieces, ",")) {
    PrintLine(text::kInputError);
    return false;
  }
  uint32_t items = CtrlItemCount(pieces);
  if (items > kCtrlMaxItems) {
    Print(text::kCtrlSizeError, static_cast<int32_t>(items), static_cast<int>(kCtrlMaxItems));
    return false;
  }
  BuildCtrlText(pieces, value);
  for (uint32_t i = 0; i < items; ++i) {
    putchar(value[i]);
    putchar(' ');
  }
  putchar('\n');
  *position = DecimalToInt(pieces[1].c_str());
  if (!CtrlPositionAccepted(*position, strlen(value))) {
    PrintLine(text::kCtrlIndexError);
    return false;
  }
  return true;
}

bool ValueAccepted(const CommandRow& row, const char* argument) {
  switch (row.check) {
    case Check::kLength:
      if (LengthAccepted(argument, row.min_length, row.max_length)) return true;
      PrintLine(text::kLengthError);
      return false;
    case Check::kFactoryId:
      if (!FactoryIdFits(argument)) {
        PrintLine(text::kLengthError);
        return false;
      }
      if (FactoryIdAccepted(argument)) return true;
      PrintLine(text::kFactoryIdError);
      return false;
    case Check::kNone:
      break;
  }
  return true;
}

// Deliberate: the record operations' results are not looked at; they print
// their own outcome, which is what stations read.
void Perform(const CommandRow& row, const char* value, int index) {
  switch (row.action) {
    case Action::kRecord:
      read_write_Nv(value, index, row.kind, row.read);
      break;
    case Action::kSetBtMac:
      setBtMac(value);
      break;
    case Action::kGetBtMac:
      getBtMac();
      break;
    case Action::kSetWifiMac:
      setWifiMac(value);
      break;
    case Action::kGetWifiMac:
      getWifiMac();
      break;
    case Action::kNothing:
      break;
  }
}

void RunCommand(const CommandLine& line) {
  comValue command = LookUpCommand(line.word);
  if (command == unknownCommand) {
    PrintLine(text::kInputError);
    return;
  }
  const CommandRow& row = kCommandRows[command];
  const char* argument = ValueArgument(row, line);
  if (argument == nullptr) {
    PrintLine(text::kInputError);
    return;
  }

  // Zero-filled: the record operations store characters up to the NUL.
  char value[kLongValueBytes] = {};
  int index = row.index;
  if (row.value_from == ValueFrom::kArgument2List) {
    if (!PrepareCtrlText(argument, value, &index)) return;
  } else {
    if (!ValueAccepted(row, argument)) return;
    if (row.fixed_value != nullptr) {
      strncpy(value, row.fixed_value, kValueBytes - 1);
    } else if (row.value_from == ValueFrom::kArgument2FirstCharacter) {
      value[0] = argument[0];
    } else {
      bool long_value = command == btmac || command == wifimac || command == meid;
      strncpy(value, argument, (long_value ? kLongValueBytes : kValueBytes) - 1);
    }
  }

  if (row.station != kNoStation) RemoveStationFiles(row.station);
  Perform(row, value, index);
}

}  // namespace

CommandLine ChooseCommand(int argc, const char* const* argv) {
  CommandLine line;
  int arguments = argc - 1;
  if (arguments < 1 || arguments > 3) return line;
  line.valid = true;
  if (arguments >= 2) line.argument2 = argv[2];
  if (arguments == 3) line.argument3 = argv[3];
  if (arguments == 1) {
    line.word = argv[1];
  } else if (arguments == 2) {
    line.word = strcmp(argv[1], kGetCustomNv) == 0 ? std::string(kGetPrefix) + argv[2] : argv[1];
  } else {
    line.word = argv[2];
  }
  return line;
}

// Deliberate: the exit status is 0 in every case; stations judge a run by
// "PASS", the value printed or the error line.
int RunStationKit(int argc, const char* const* argv) {
  LogArguments(argc, argv);
  CommandLine line = ChooseCommand(argc, argv);
  if (!line.valid) PrintLine(text::kInputError);
  else RunCommand(line);
  fflush(stdout);
  return 0;
}

}  // namespace stationkit
