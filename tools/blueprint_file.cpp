/*
 * Parses Android.bp text with a hand-written recursive-descent Parser that reads a borrowed string
 * and tracks position and line. It also provides the Module accessors and the defaults merge. File
 * reads each module as a type followed by braced properties, and Properties and Parse call each
 * other to handle nested maps. Every failure goes through Fail, which records the current line and
 * returns false so each caller unwinds at once. ApplyDefaults runs afterwards on the parsed
 * vector.
 */
#include "blueprint_file.h"

#include <ctype.h>

namespace blueprint {
namespace {

class Parser {
 public:
  // text_ is a reference, so the string must outlive the Parser.
  explicit Parser(const std::string& text) : text_(text) {}

  bool File(std::vector<Module>* modules) {
    SkipBlank();
    while (position_ < text_.size()) {
      Module module;
      // The line where the type word starts, since leading blanks and comments are already
      // skipped.
      module.line = line_;
      if (!Identifier(&module.type)) return Fail("expected a module type");
      SkipBlank();
      // A name followed by "=" or "+" is a variable assignment such as "x = ..." or "x += ...",
      // which is refused rather than read.
      if (Peek() == '=' || Peek() == '+') return Fail("variables are not used in these files");
      if (!Expect('{')) return false;
      if (!Properties(&module.properties, '}')) return false;
      modules->push_back(std::move(module));
      SkipBlank();
    }
    return true;
  }

  const std::string& error() const { return error_; }

 private:
  char Peek() const { return position_ < text_.size() ? text_[position_] : '\0'; }

  void Advance() {
    // Every step past a character must go through Advance, not position_, or the line numbers that
    // Fail reports drift.
    if (text_[position_] == '\n') ++line_;
    ++position_;
  }

  // Blanks and both kinds of comments.
  void SkipBlank() {
    while (position_ < text_.size()) {
      if (isspace(static_cast<unsigned char>(Peek()))) {
        Advance();
      } else if (text_.compare(position_, 2, "//") == 0) {
        while (position_ < text_.size() && Peek() != '\n') Advance();
      } else if (text_.compare(position_, 2, "/*") == 0) {
        size_t end = text_.find("*/", position_ + 2);
        // An unclosed block comment swallows the rest of the text instead of failing.
        size_t stop = end == std::string::npos ? text_.size() : end + 2;
        while (position_ < stop) Advance();
      } else {
        return;
      }
    }
  }

  bool Fail(const std::string& what) {
    error_ = "line " + std::to_string(line_) + ": " + what;
    return false;
  }

  bool Expect(char wanted) {
    SkipBlank();
    if (Peek() != wanted) return Fail(std::string("expected '") + wanted + "'");
    Advance();
    return true;
  }

  bool Identifier(std::string* name) {
    SkipBlank();
    size_t start = position_;
    while (isalnum(static_cast<unsigned char>(Peek())) || Peek() == '_') Advance();
    *name = text_.substr(start, position_ - start);
    // Letters, digits and underscores are consumed, but an empty word or one starting with a
    // digit, such as "9x", is rejected.
    return !name->empty() && !isdigit(static_cast<unsigned char>((*name)[0]));
  }

  bool String(std::string* value) {
    SkipBlank();
    if (Peek() != '"') return Fail("expected a string");
    Advance();
    value->clear();
    while (position_ < text_.size() && Peek() != '"') {
      char c = Peek();
      if (c == '\n') return Fail("line break inside a string");
      if (c == '\\') {
        Advance();
        // A backslash at the very end leaves the loop, and the check below then reports an
        // unterminated string.
        if (position_ >= text_.size()) break;
        switch (Peek()) {
          case 'n': c = '\n'; break;
          case 't': c = '\t'; break;
          case '"':
          case '\\': c = Peek(); break;
          default: return Fail(std::string("unsupported escape \\") + Peek());
        }
      }
      value->push_back(c);
      Advance();
    }
    if (Peek() != '"') return Fail("unterminated string");
    Advance();
    return true;
  }

  // name: value pairs up to `close`, separated by commas.
  bool Properties(std::map<std::string, Value>* properties, char close) {
    SkipBlank();
    // A trailing comma is allowed: after "," the loop sees close, so "{ name: \"a\", }" parses. If
    // the text ends first, Peek gives '\0' and the name read fails.
    while (Peek() != close) {
      std::string name;
      if (!Identifier(&name)) return Fail("expected a property name");
      if (!Expect(':')) return false;
      Value value;
      if (!Parse(&value)) return false;
      // A name given twice fails instead of overwriting the first value.
      if (!properties->emplace(name, std::move(value)).second)
        return Fail("property " + name + " given twice");
      SkipBlank();
      if (Peek() == ',') {
        Advance();
        SkipBlank();
      } else if (Peek() != close) {
        return Fail(std::string("expected ',' or '") + close + "'");
      }
    }
    // Consumes the close character itself.
    Advance();
    return true;
  }

  bool Parse(Value* value) {
    SkipBlank();
    char c = Peek();
    bool ok = true;
    if (c == '"') {
      value->kind = Value::Kind::kString;
      ok = String(&value->text);
    } else if (c == '[') {
      value->kind = Value::Kind::kList;
      Advance();
      SkipBlank();
      // List items may only be strings. "[]" and a trailing comma are accepted, in the same way as
      // in Properties.
      while (ok && Peek() != ']') {
        std::string item;
        ok = String(&item);
        value->items.push_back(item);
        SkipBlank();
        if (ok && Peek() == ',') {
          Advance();
          SkipBlank();
        } else if (ok && Peek() != ']') {
          ok = Fail("expected ',' or ']' in a list of strings");
        }
      }
      if (ok) Advance();
    } else if (c == '{') {
      value->kind = Value::Kind::kMap;
      Advance();
      ok = Properties(&value->fields, '}');
    } else if (isdigit(static_cast<unsigned char>(c)) || c == '-') {
      // Kept as written text, not converted to a number.
      value->kind = Value::Kind::kInteger;
      size_t start = position_;
      Advance();
      while (isdigit(static_cast<unsigned char>(Peek()))) Advance();
      value->text = text_.substr(start, position_ - start);
    } else {
      std::string word;
      if (!Identifier(&word)) return Fail("expected a value");
      // Any bare word other than true or false would be a variable reference.
      if (word != "true" && word != "false") return Fail("variables are not used in these files");
      value->kind = Value::Kind::kBool;
      value->text = word;
    }
    if (!ok) return false;
    SkipBlank();
    // A "+" after a value would be concatenation.
    if (Peek() == '+') return Fail("'+' is not used in these files");
    return true;
  }

  const std::string& text_;
  size_t position_ = 0;
  int line_ = 1;
  std::string error_;
};

}  // namespace

std::string Module::Name() const { return Text("name"); }

std::vector<std::string> Module::List(const std::string& property) const {
  auto found = properties.find(property);
  if (found == properties.end() || found->second.kind != Value::Kind::kList) return {};
  return found->second.items;
}

std::string Module::Text(const std::string& property) const {
  auto found = properties.find(property);
  // Absent, list and map properties all give "". String, boolean and integer properties give their
  // text.
  if (found == properties.end()) return "";
  if (found->second.kind == Value::Kind::kList || found->second.kind == Value::Kind::kMap)
    return "";
  return found->second.text;
}

bool Parse(const std::string& text, std::vector<Module>* modules, std::string* error) {
  Parser parser(text);
  // On failure, modules still holds every module parsed before the error.
  if (parser.File(modules)) return true;
  *error = parser.error();
  return false;
}

bool ApplyDefaults(std::vector<Module>* modules, std::string* error) {
  std::map<std::string, Module> defaults;
  // The map holds copies taken before any merging, so defaults named by a cc_defaults module are
  // not passed on further. A later cc_defaults with the same name replaces an earlier one.
  for (const Module& module : *modules)
    if (module.type == "cc_defaults") defaults[module.Name()] = module;
  for (Module& module : *modules) {
    for (const std::string& name : module.List("defaults")) {
      auto found = defaults.find(name);
      if (found == defaults.end()) {
        *error = "module " + module.Name() + ": unknown defaults " + name;
        return false;
      }
      for (const auto& [property, value] : found->second.properties) {
        // The module keeps its own name.
        if (property == "name") continue;
        auto own = module.properties.find(property);
        if (own == module.properties.end()) {
          module.properties.emplace(property, value);
        } else if (own->second.kind == Value::Kind::kList && value.kind == Value::Kind::kList) {
          // The defaults' items go in front of the module's own. With defaults a (srcs [x]) then b
          // (srcs [y]) and own [z], the result is [x,z] and then [y,x,z]. For any other pair of
          // kinds, the module's own value stays.
          own->second.items.insert(own->second.items.begin(), value.items.begin(),
                                   value.items.end());
        }
      }
    }
  }
  return true;
}

}  // namespace blueprint
