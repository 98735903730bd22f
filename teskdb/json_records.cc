#include "teskdb/json_records.h"

#include <algorithm>
#include <istream>
#include <nlohmann/json.hpp>
#include <streambuf>

#include "teskdb/command_end.h"
#include "teskdb/csv_reader.h"
#include "teskdb/shown_text.h"

namespace {

using json = nlohmann::json;

// The most members a record may have: ten times the fields a definition can declare.
constexpr size_t kMostMembers = 1000;

// The file as a stream buffer that hands out no line longer than kLongestLine: it
// stops at the first byte past the bound, as if the file ended there, and says so.
class BoundedInput : public std::streambuf {
 public:
  explicit BoundedInput(FILE* file) : file_(file), piece_(1 << 16) {}

  bool tooLong() const { return tooLong_; }
  bool failed() const { return failed_; }
  // The line of the next byte to be read, from 1. Counts on from where it counted
  // last, so asking once per record costs nothing beside the parse.
  int64_t Line() const {
    if (counted_ < gptr()) {
      lines_ += std::count(counted_, static_cast<const char*>(gptr()), '\n');
      counted_ = gptr();
    }
    return lines_;
  }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    Line();
    if (stopped_) return traits_type::eof();
    StopIfInterrupted();
    size_t n = fread(piece_.data(), 1, piece_.size(), file_);
    if (n == 0) {
      failed_ = ferror(file_) != 0;
      setg(piece_.data(), piece_.data(), piece_.data());
      counted_ = piece_.data();
      return traits_type::eof();
    }
    for (size_t i = 0; i < n; ++i) {
      if (piece_[i] == '\n') {
        lineBytes_ = 0;
      } else if (++lineBytes_ > kLongestLine) {
        tooLong_ = true;
        stopped_ = true;
        n = i;
        break;
      }
    }
    setg(piece_.data(), piece_.data(), piece_.data() + n);
    counted_ = piece_.data();
    if (n == 0) return traits_type::eof();
    return traits_type::to_int_type(*gptr());
  }

 private:
  FILE* file_;
  std::vector<char> piece_;
  mutable int64_t lines_ = 1;              // lines ended before counted_, plus 1
  mutable const char* counted_ = nullptr;  // within the piece
  size_t lineBytes_ = 0;
  bool tooLong_ = false;
  bool stopped_ = false;
  bool failed_ = false;
};

// The events of the input, in order. In an array, the elements at depth 1 are
// records (objects at depth 2); on a line of JSON Lines the object at depth 1 is
// the record. Anything deeper is one member's value and is skipped over.
class RecordEvents : public nlohmann::json_sax<json> {
 public:
  RecordEvents(bool lines, const JsonRecordSink& record, const BoundedInput& input,
               std::string* error)
      : recordDepth_(lines ? 1 : 2), record_(record), input_(input), error_(error) {}

  // Starts a line of JSON Lines, numbered `line`.
  void BeginLine(int64_t line) {
    line_ = line;
    depth_ = 0;
  }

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

  bool start_object(std::size_t) override {
    ++depth_;
    if (depth_ < recordDepth_) return Fail(Shape());
    if (depth_ == recordDepth_) {
      members_.clear();
      ++place_.number;
      place_.line = Line();
    } else if (depth_ == recordDepth_ + 1) {
      InputValue value;
      value.type = InputValue::Type::kOther;
      return AddMember(std::move(value));
    }
    return true;
  }
  bool key(string_t& name) override {
    if (name.size() > kLongestName) {
      return Fail("line " + std::to_string(Line()) + ": a member name longer than " +
                  std::to_string(kLongestName) + " bytes");
    }
    if (depth_ == recordDepth_) key_ = name;
    return true;
  }
  bool end_object() override {
    if (depth_ == recordDepth_) record_(place_, members_);
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    ++depth_;
    if (depth_ < recordDepth_) return true;
    if (depth_ == recordDepth_) return Fail(NotAnObject());
    if (depth_ == recordDepth_ + 1) {
      InputValue value;
      value.type = InputValue::Type::kOther;
      return AddMember(std::move(value));
    }
    return true;
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    if (input_.tooLong()) {
      return Fail("line " + std::to_string(Line()) + ": a line longer than 1 MiB (1048576 bytes)");
    }
    std::string what = e.what();
    // nlohmann's texts begin with their own tag, "[json.exception.parse_error.101] ".
    size_t tag = what.find("] ");
    if (tag != std::string::npos) what.erase(0, tag + 2);
    return Fail("line " + std::to_string(Line()) + ": not valid JSON: " + ShownText(what));
  }

 private:
  int64_t Line() const { return recordDepth_ == 1 ? line_ : input_.Line(); }
  std::string Shape() const {
    return recordDepth_ == 1 ? "line " + std::to_string(line_) + ": not a JSON object"
                             : "the JSON input must be one array of objects";
  }
  std::string NotAnObject() const {
    return recordDepth_ == 1
               ? Shape()
               : "element " + std::to_string(place_.number + 1) + " of the array is not an object";
  }
  bool Value(InputValue::Type type, const std::string& text) {
    InputValue value;
    value.type = type;
    value.text = text;
    return Member(std::move(value));
  }
  bool Member(InputValue value) {
    if (depth_ < recordDepth_ - 1 || (recordDepth_ == 1 && depth_ == 0)) return Fail(Shape());
    if (depth_ == recordDepth_ - 1) return Fail(NotAnObject());
    if (depth_ == recordDepth_) return AddMember(std::move(value));
    return true;
  }
  // Adds a member to the record being read. A record spread over many short lines
  // is bounded too.
  bool AddMember(InputValue value) {
    if (members_.size() == kMostMembers) {
      return Fail("line " + std::to_string(Line()) + ": a record of more than " +
                  std::to_string(kMostMembers) + " members");
    }
    members_.emplace_back(key_, std::move(value));
    return true;
  }
  bool Fail(const std::string& text) {
    if (error_->empty()) *error_ = text;
    return false;
  }

  const int recordDepth_;
  const JsonRecordSink& record_;
  const BoundedInput& input_;
  std::string* error_;
  int depth_ = 0;
  int64_t line_ = 0;
  JsonPlace place_;
  std::string key_;
  std::vector<JsonMember> members_;
};

// The next line of `input` (without its line end) into `text`; false at the end.
bool NextLine(BoundedInput* input, std::string* text) {
  text->clear();
  int c = input->sbumpc();
  if (c == EOF) return false;
  while (c != EOF && c != '\n') {
    *text += static_cast<char>(c);
    c = input->sbumpc();
  }
  if (!text->empty() && text->back() == '\r') text->pop_back();
  return true;
}

}  // namespace

bool ReadJsonRecords(FILE* file, bool lines, const JsonRecordSink& record, std::string* error) {
  error->clear();
  BoundedInput input(file);
  RecordEvents events(lines, record, input, error);
  bool ok = true;
  if (!lines) {
    std::istream stream(&input);
    ok = json::sax_parse(stream, &events);
  } else {
    std::string text;
    for (int64_t line = 1; ok && NextLine(&input, &text); ++line) {
      if (input.tooLong()) {
        *error = "line " + std::to_string(line) + ": a line longer than 1 MiB (1048576 bytes)";
        return false;
      }
      if (text.find_first_not_of(" \t") == std::string::npos) continue;
      events.BeginLine(line);
      ok = json::sax_parse(text, &events);
    }
  }
  if (input.failed() && error->empty()) *error = "cannot be read";
  if (!ok && error->empty()) *error = "not valid JSON";
  return ok && error->empty();
}
