// A field's bytes as a value teskdb writes, and a value from input back as bytes.
//
//   text   the bytes up to the first zero byte, as UTF-8 from Windows-1252; written
//          back zero-padded, and refused when longer than the field
//   int    decimal, signed; uint decimal, unsigned: refused when it does not fit
//   float  the shortest decimal form that reads back to the same bits ("." as the
//          decimal point, an exponent where that is shorter); a value that is not
//          finite is written as hex
//   hex    "0x" and two digits per byte, in file order; accepted for every kind, the
//          bytes it gives followed by zero bytes up to the field's width
//
// An empty value stands for zero bytes. A text that itself reads as hex ("0x41") is
// written as the field's hex, so that it reads back as the same bytes.

#ifndef TESKDB_FIELD_VALUE_H_
#define TESKDB_FIELD_VALUE_H_

#include <cstdint>
#include <string>

#include "teskdb/columns.h"

struct ValueText {
  std::string text;
  bool number = false;  // a number (a JSON number); otherwise a text or hex (a string)
};

// The value of `column` in `record`.
void DecodeField(const Column& column, const uint8_t* record, ValueText* value);

// One value of an input record as the input gives it: a CSV cell is always a string;
// a JSON member may also be a number, whose text is kept for floats.
struct InputValue {
  enum class Type { kString, kInteger, kUnsigned, kFloat, kOther };
  Type type = Type::kString;
  std::string text;  // the string, or the number as written
  int64_t integer = 0;
  uint64_t unsignedValue = 0;
};

// Stores `value` into the bytes of `column` in `record`. False, with `error` saying
// why (without the column's name), when it does not fit the field or is malformed;
// the record may then be changed.
bool EncodeField(const Column& column, const InputValue& value, uint8_t* record,
                 std::string* error);

#endif  // TESKDB_FIELD_VALUE_H_
