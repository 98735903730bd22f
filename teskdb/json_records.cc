/*
 * Turns the parser's events into one callback per object of the outer array. depth_ counts the
 * arrays and objects now open and decides what each event means: members are gathered at depth 2
 * and handed on when their object closes. A handler that returns false stops the parse, with the
 * reason left in the caller's error string.
 */
#include "teskdb/json_records.h"

#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::json;

// The events of the whole file, in order: an array at depth 1 whose elements are
// objects at depth 2; anything deeper is one member's value and is skipped over.
class RecordEvents : public nlohmann::json_sax<json> {
 public:
  // Keeps a reference to the callback, so the callback must outlive this object.
  RecordEvents(const std::function<void(int64_t, const std::vector<JsonMember>&)>& record,
               std::string* error)
      : record_(record), error_(error) {}

  bool null() override { return Value(InputValue::Type::kOther, "null"); }
  bool boolean(bool) override { return Value(InputValue::Type::kOther, "a truth value"); }
  // The parser sends negative whole numbers here and the others to number_unsigned(): -5 arrives
  // here, 5 there.
  bool number_integer(number_integer_t v) override {
    InputValue value;
    value.type = InputValue::Type::kInteger;
    value.integer = v;
    value.text = std::to_string(v);
    return Member(std::move(value));
  }
  bool number_unsigned(number_unsigned_t v) override {
    InputValue value;
    value.type = InputValue::Type::kUnsigned;
    value.unsignedValue = v;
    value.text = std::to_string(v);
    return Member(std::move(value));
  }
  // Passes on the number as written, not the parsed double, so 0.10 keeps its last zero.
  bool number_float(number_float_t, const string_t& text) override {
    return Value(InputValue::Type::kFloat, text);
  }
  bool string(string_t& text) override { return Value(InputValue::Type::kString, text); }
  bool binary(binary_t&) override { return Value(InputValue::Type::kOther, "binary"); }

  // In [{"A":1,"B":{"C":2}}] the outer object opens at depth 2 as record 1 and the inner one at
  // depth 3, where B is added once as kOther. C is then ignored by key() and Member().
  bool start_object(std::size_t) override {
    ++depth_;
    if (depth_ == 1) return Fail("the JSON input must be one array of objects");
    if (depth_ == 2) {
      members_.clear();
      ++number_;
    } else if (depth_ == 3) {
      InputValue value;
      value.type = InputValue::Type::kOther;
      members_.emplace_back(key_, value);
    }
    return true;
  }
  bool key(string_t& name) override {
    if (depth_ == 2) key_ = name;
    return true;
  }
  bool end_object() override {
    // Tested before depth_ drops, while it still counts the object being closed.
    if (depth_ == 2) record_(number_, members_);
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    ++depth_;
    // number_ counts the objects begun so far, so in [{},[]] it is 1 here and the message names
    // element 2.
    if (depth_ == 2)
      return Fail("element " + std::to_string(number_ + 1) + " of the array is not an object");
    if (depth_ == 3) {
      InputValue value;
      value.type = InputValue::Type::kOther;
      members_.emplace_back(key_, value);
    }
    return true;
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    std::string what = e.what();
    // nlohmann's texts begin with their own tag, "[json.exception.parse_error.101] ".
    size_t tag = what.find("] ");
    if (tag != std::string::npos) what.erase(0, tag + 2);
    return Fail("not valid JSON: " + what);
  }

 private:
  bool Value(InputValue::Type type, const std::string& text) {
    InputValue value;
    value.type = type;
    value.text = text;
    return Member(std::move(value));
  }
  bool Member(InputValue value) {
    if (depth_ == 0) return Fail("the JSON input must be one array of objects");
    if (depth_ == 1) {
      return Fail("element " + std::to_string(number_ + 1) + " of the array is not an object");
    }
    // Deeper values are dropped, as their member was added when its array or object opened.
    if (depth_ == 2) members_.emplace_back(key_, std::move(value));
    return true;
  }
  // Keeps the first reason given.
  bool Fail(const std::string& text) {
    if (error_->empty()) *error_ = text;
    return false;
  }

  const std::function<void(int64_t, const std::vector<JsonMember>&)>& record_;
  std::string* error_;
  int depth_ = 0;
  int64_t number_ = 0;
  std::string key_;
  std::vector<JsonMember> members_;
};

}  // namespace

bool ReadJsonRecords(FILE* file,
                     const std::function<void(int64_t, const std::vector<JsonMember>&)>& record,
                     std::string* error) {
  error->clear();
  RecordEvents events(record, error);
  // An empty array succeeds without a single call to the callback.
  bool ok = json::sax_parse(file, &events);
  if (!ok && error->empty()) *error = "not valid JSON";
  return ok && error->empty();
}
