// One JSON object written as text, member by member, for the --format json outputs
// of tables, fields, verify and diff. Members stand in the order they are added;
// texts are UTF-8 with JSON's escapes (record_writer.h's AppendJsonString).

#ifndef TESKDB_JSON_OBJECT_H_
#define TESKDB_JSON_OBJECT_H_

#include <cstdint>
#include <string>
#include <string_view>

class JsonObject {
 public:
  JsonObject& Text(std::string_view name, std::string_view value);
  JsonObject& Number(std::string_view name, int64_t value);
  // A number when `value` is all digits (with a leading '-'), null when it is "-",
  // otherwise a text: the fields of the tab-separated lines as JSON values.
  JsonObject& Field(std::string_view name, std::string_view value);
  // `json` as it stands: an array or object written already.
  JsonObject& Raw(std::string_view name, std::string_view json);
  JsonObject& Null(std::string_view name);
  // The object, with its braces.
  std::string str() const { return text_ + "}"; }

 private:
  void Name(std::string_view name);
  std::string text_ = "{";
};

#endif  // TESKDB_JSON_OBJECT_H_
