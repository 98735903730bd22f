/*
 * Builds the object by appending to one string that already holds the opening brace. Each member
 * starts through Name, and the closing brace is added only to the copy str() returns, so members
 * can still follow a call to it.
 */
#include "teskdb/json_object.h"

#include <cctype>

#include "teskdb/record_writer.h"

void JsonObject::Name(std::string_view name) {
  // A length of 1 means only the brace is there, so the first member gets no comma.
  if (text_.size() > 1) text_ += ',';
  AppendJsonString(std::string(name), &text_);
  text_ += ':';
}

JsonObject& JsonObject::Text(std::string_view name, std::string_view value) {
  Name(name);
  AppendJsonString(std::string(value), &text_);
  return *this;
}

JsonObject& JsonObject::Number(std::string_view name, int64_t value) {
  Name(name);
  text_ += std::to_string(value);
  return *this;
}

JsonObject& JsonObject::Field(std::string_view name, std::string_view value) {
  if (value == "-") return Null(name);
  size_t digits = value.size() > 1 && value[0] == '-' ? 1 : 0;
  // At most 18 digits, which always fit a signed 64-bit integer. JSON forbids leading zeros, so
  // "007" stays a text, while "0" and "-5" become numbers.
  bool number = digits < value.size() && value.size() - digits <= 18 &&
                !(value[digits] == '0' && value.size() > digits + 1);
  for (size_t i = digits; number && i < value.size(); ++i) {
    number = isdigit(static_cast<unsigned char>(value[i])) != 0;
  }
  if (!number) return Text(name, value);
  Name(name);
  text_ += value;
  return *this;
}

JsonObject& JsonObject::Raw(std::string_view name, std::string_view json) {
  Name(name);
  // Nothing is escaped or checked here, so json must already be one valid value.
  text_ += json;
  return *this;
}

JsonObject& JsonObject::Null(std::string_view name) {
  Name(name);
  text_ += "null";
  return *this;
}
