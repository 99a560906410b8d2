/*
 * Reads a benchmark's JSON truth file into a Truth. The whole file is read into a string, a small
 * recursive-descent Parser turns it into a tree of Value nodes, and ReadSections copies the
 * "sections" and "sections_alt" arrays out of the root object. Any other field in the file is
 * parsed, then dropped.
 */
#include "bench/prepare/TruthFile.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace {

// A JSON value: enough of the format for the truth files (objects, arrays,
// strings with simple escapes, numbers, true, false, null).
struct Value {
  // A default Value is kNull; true and false are both kBool, with number set to 1 or 0.
  enum Kind { kNull, kNumber, kString, kArray, kObject, kBool } kind = kNull;
  double number = 0;
  std::string text;
  std::vector<Value> items;
  std::map<std::string, Value> fields;

  // The pointer is into fields, or nullptr when the name is absent, and stays valid only while
  // this Value lives.
  const Value* Field(const std::string& name) const {
    const auto it = fields.find(name);
    return it == fields.end() ? nullptr : &it->second;
  }
};

class Parser {
 public:
  explicit Parser(const std::string& s) : s_(s) {}

  bool Parse(Value& v) {
    if (!ParseValue(v)) return false;
    Skip();
    // The parse succeeds only when nothing but whitespace follows the first value, so "{} x"
    // fails.
    return i_ == s_.size();
  }

 private:
  void Skip() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }
  // Eat skips leading whitespace itself, so callers need not call Skip first.
  bool Eat(char c) {
    Skip();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  bool ParseString(std::string& out) {
    if (!Eat('"')) return false;
    while (i_ < s_.size() && s_[i_] != '"') {
      if (s_[i_] == '\\' && i_ + 1 < s_.size()) {
        ++i_;
        // Escaped characters other than these only occur in titles, which
        // are not used: they are kept as the letter that follows.
        const char c = s_[i_];
        out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
        if (c == 'u') i_ += 4;
        ++i_;
        continue;
      }
      out += s_[i_++];
    }
    return Eat('"');
  }
  bool ParseValue(Value& v) {
    Skip();
    if (i_ >= s_.size()) return false;
    const char c = s_[i_];
    if (c == '{') {
      ++i_;
      v.kind = Value::kObject;
      if (Eat('}')) return true;
      do {
        std::string name;
        // A name given twice parses again into the same fields entry.
        if (!ParseString(name) || !Eat(':') || !ParseValue(v.fields[name])) return false;
      } while (Eat(','));
      return Eat('}');
    }
    if (c == '[') {
      ++i_;
      v.kind = Value::kArray;
      if (Eat(']')) return true;
      do {
        v.items.emplace_back();
        if (!ParseValue(v.items.back())) return false;
      } while (Eat(','));
      return Eat(']');
    }
    if (c == '"') {
      v.kind = Value::kString;
      return ParseString(v.text);
    }
    for (const char* word : {"true", "false", "null"})
      if (s_.compare(i_, std::string(word).size(), word) == 0) {
        v.kind = word[0] == 'n' ? Value::kNull : Value::kBool;
        v.number = word[0] == 't';
        i_ += std::string(word).size();
        return true;
      }
    char* end = nullptr;
    // strtod also takes C's wider number syntax, such as a leading plus sign; when it reads no
    // characters, the value fails.
    v.number = std::strtod(s_.c_str() + i_, &end);
    if (end == s_.c_str() + i_) return false;
    v.kind = Value::kNumber;
    i_ = static_cast<std::size_t>(end - s_.c_str());
    return true;
  }

  // The Parser keeps a reference to the text, so the string must outlive it.
  const std::string& s_;
  std::size_t i_ = 0;
};

// An absent list counts as empty and succeeds; a non-array, or any item without a numeric measure
// and a string label, fails the whole read.
bool ReadSections(const Value* list, std::vector<TruthSection>& out) {
  if (list == nullptr) return true;
  if (list->kind != Value::kArray) return false;
  for (const Value& item : list->items) {
    const Value* measure = item.Field("measure");
    const Value* label = item.Field("label");
    if (measure == nullptr || label == nullptr || measure->kind != Value::kNumber ||
        label->kind != Value::kString)
      return false;
    // The cast truncates toward zero, so a measure of 4.7 becomes 4.
    out.push_back({static_cast<int>(measure->number), label->text});
  }
  return true;
}

}  // namespace

int ReadTruth(const std::string& path, Truth& truth, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  Value root;
  if (!Parser(s).Parse(root) || root.kind != Value::kObject) {
    error = path + ": not a JSON object";
    return 1;
  }
  // The reset is needed because ReadSections appends, so entries from an earlier use of truth
  // would otherwise remain.
  truth = Truth{};
  const Value* total = root.Field("total_measures");
  const Value* pickup = root.Field("pickup_beats");
  if (total == nullptr || total->kind != Value::kNumber ||
      !ReadSections(root.Field("sections"), truth.sections) ||
      !ReadSections(root.Field("sections_alt"), truth.alternative) || truth.sections.empty()) {
    error = path + ": no sections or total_measures";
    return 1;
  }
  truth.totalMeasures = static_cast<int>(total->number);
  // pickup_beats and division_scale are optional and keep their defaults of 0 and 1 when absent or
  // not numbers.
  if (pickup != nullptr && pickup->kind == Value::kNumber) truth.pickupBeats = pickup->number;
  const Value* scale = root.Field("division_scale");
  if (scale != nullptr && scale->kind == Value::kNumber)
    truth.divisionScale = static_cast<int>(scale->number);
  return 0;
}
