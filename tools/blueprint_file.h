#pragma once
// Reads the Android.bp files of this tree: module definitions whose
// properties are strings, lists of strings, booleans, integers or maps of
// those. Variables, "+" and the other Blueprint expressions are refused with
// an error naming the line, so a file that uses them fails loudly instead of
// being read wrongly (bpfmt checks the full syntax separately).
#include <map>
#include <string>
#include <vector>

namespace blueprint {

struct Value {
  enum class Kind { kString, kList, kBool, kInteger, kMap };
  Kind kind = Kind::kString;
  std::string text;                     // kString; kBool and kInteger as written
  std::vector<std::string> items;       // kList
  std::map<std::string, Value> fields;  // kMap
};

struct Module {
  std::string type;  // cc_binary, cc_library_shared, cc_defaults, ...
  int line = 0;
  std::map<std::string, Value> properties;

  // The module's name, or "" when it has none.
  std::string Name() const;
  // A list property, empty when absent.
  std::vector<std::string> List(const std::string& property) const;
  // A string or boolean property as written, "" when absent.
  std::string Text(const std::string& property) const;
};

// Parses `text`; on failure returns false and sets `error` ("line N: ...").
bool Parse(const std::string& text, std::vector<Module>* modules, std::string* error);

// Applies each module's `defaults`: lists of the defaults come first, other
// properties of the module itself win. Fails for an unknown defaults name.
bool ApplyDefaults(std::vector<Module>* modules, std::string* error);

}  // namespace blueprint
