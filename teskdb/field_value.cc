// Numbers are formatted and parsed with std::to_chars and std::from_chars: they do
// not depend on the locale, and the float forms are the shortest that read back to
// the same bits.

#include "teskdb/field_value.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "foundation/little_endian.h"
#include "teskdb/shown_text.h"
#include "teskdb/windows1252.h"

namespace {

// Converts record fields between stored bytes, with numbers in little-endian order, and text.
// DecodeField picks a form by the column's kind and falls back to hex for texts and floats that
// the plain form could not carry. EncodeField settles empty and hex strings first, whatever the
// kind, then hands the rest to a helper for that kind. The helpers check before they write, so a
// value they refuse leaves the field as it was. Offsets and widths are used as the Column gives
// them, so the column must lie inside the record.
const char kHexDigits[] = "0123456789abcdef";

// Works from the highest byte down, so the bytes 34 12 give 0x1234 whatever the host's byte order.
// REQUIRES: width is at most 8.
uint64_t ReadUnsigned(const uint8_t* bytes, int width) {
  uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

// Drops the bytes of value above width without notice, so callers check the range first. The cut
// is also what stores negative numbers: -2 arrives as 0xFFFFFFFFFFFFFFFE and a 2-byte field gets
// FE FF.
void WriteUnsigned(uint64_t value, int width, uint8_t* bytes) {
  for (int i = 0; i < width; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

void AppendHex(const uint8_t* bytes, int width, std::string* out) {
  *out += "0x";
  for (int i = 0; i < width; ++i) {
    *out += kHexDigits[bytes[i] >> 4];
    *out += kHexDigits[bytes[i] & 15];
  }
}

template <typename T>
void AppendShortest(T value, std::string* out) {
  // Holds the shortest form of any float or double, so r.ec needs no check. to_chars writes no
  // terminator; the text ends at r.ptr.
  char text[64];
  std::to_chars_result r = std::to_chars(text, text + sizeof text, value);
  out->append(text, r.ptr);
}

// Tests the form alone: a bare "0x" and an odd number of digits pass too. EncodeField and
// DecodeField must share this test, so that a stored text which would be read back as hex is not
// written plainly.
bool LooksLikeHex(const std::string& text) {
  if (text.size() < 2 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
  for (size_t i = 2; i < text.size(); ++i) {
    if (!isxdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Numbers may stand between blanks in hand-made input; the digits themselves may not.
std::string Trimmed(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

std::string Quoted(const std::string& text) { return "\"" + ShownText(text) + "\""; }

// A number written with a decimal point or an exponent ("1.5e3", "1e30") as plain
// digits with its sign ("1500"), when its value is whole. False when it is not a
// number or not whole. A value of more than kMostDigits digits stands as
// kMostDigits + 1 nines: it fits no field, and an exponent of any size costs nothing.
constexpr size_t kMostDigits = 24;

bool WholeDigits(const std::string& given, std::string* digits) {
  const std::string text = Trimmed(given);
  size_t at = 0;
  std::string sign;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
    if (text[at] == '-') sign = "-";
    ++at;
  }
  std::string mantissa;
  int64_t pointShift = 0;  // digits after the decimal point
  bool point = false, any = false;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (isdigit(static_cast<unsigned char>(c))) {
      any = true;
      // Leading zeros are dropped, but those after the point still count in pointShift: "0.05e2"
      // gives mantissa "5", pointShift 2 and exponent 2, hence shift 0 and the result "5".
      if (!(mantissa.empty() && c == '0')) mantissa += c;
      if (point) ++pointShift;
      if (mantissa.size() > 4096) return false;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!any) return false;
  int64_t exponent = 0;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
    if (at == text.size()) return false;
    for (; at < text.size(); ++at) {
      if (!isdigit(static_cast<unsigned char>(text[at]))) return false;
      // Further digits are checked but no longer added, so exponent stays below 1000000 and cannot
      // overflow.
      if (exponent < 100000) exponent = exponent * 10 + (text[at] - '0');
    }
    if (negative) exponent = -exponent;
  }
  if (at != text.size()) return false;
  // The value is mantissa * 10^(exponent - pointShift).
  int64_t shift = exponent - pointShift;
  if (mantissa.empty()) {
    *digits = "0";
    return true;
  }
  // Trailing zeros can absorb a negative shift: "1500e-2" becomes "15" with shift 0, while "15e-1"
  // has none to give and is refused as a fraction.
  while (shift < 0 && !mantissa.empty() && mantissa.back() == '0') {
    mantissa.pop_back();
    ++shift;
  }
  if (shift < 0) return false;  // a fraction is left
  // "1e30" would take 31 digits, so it becomes 25 nines. That exceeds 64 bits, and EncodeInteger
  // then reports a number that does not fit rather than a malformed one.
  if (static_cast<int64_t>(mantissa.size()) + shift > static_cast<int64_t>(kMostDigits)) {
    *digits = sign + std::string(kMostDigits + 1, '9');
    return true;
  }
  *digits = sign + mantissa + std::string(static_cast<size_t>(shift), '0');
  return true;
}

// REQUIRES: LooksLikeHex(text). Bytes are stored in the order written, not as a number: "0x0010"
// in a 2-byte uint stores 00 10, which reads back as 4096.
bool EncodeHex(const std::string& text, int width, uint8_t* bytes, std::string* error) {
  const size_t digits = text.size() - 2;
  if (digits % 2 != 0) {
    *error = Quoted(text) + " is not hex: it wants two digits per byte";
    return false;
  }
  if (digits / 2 > static_cast<size_t>(width)) {
    *error = Quoted(text) + " holds " + std::to_string(digits / 2) + " bytes; the field holds " +
             std::to_string(width);
    return false;
  }
  memset(bytes, 0, static_cast<size_t>(width));
  for (size_t i = 0; i < digits / 2; ++i) {
    bytes[i] = static_cast<uint8_t>(HexValue(text[2 + 2 * i]) * 16 + HexValue(text[3 + 2 * i]));
  }
  return true;
}

bool EncodeText(const InputValue& value, int width, uint8_t* bytes, std::string* error) {
  std::string stored;
  if (!AppendWindows1252FromUtf8(value.text, &stored, error)) return false;
  // Measured after the conversion, since an accented letter of two bytes in UTF-8 can take one in
  // Windows-1252. A text exactly as long as the field is accepted and has no zero byte after it.
  if (stored.size() > static_cast<size_t>(width)) {
    *error = "a text of " + std::to_string(stored.size()) + " bytes does not fit the " +
             std::to_string(width) + "-byte field";
    return false;
  }
  memset(bytes, 0, static_cast<size_t>(width));
  memcpy(bytes, stored.data(), stored.size());
  return true;
}

// Gives a phrase for error messages, such as "2-byte signed integer", not the limits themselves.
std::string IntegerRange(bool isSigned, int width) {
  return std::to_string(width) + "-byte " + (isSigned ? "signed" : "unsigned") + " integer";
}

// Brings the input to a sign and a 64-bit magnitude, so that one range check serves all input
// types and covers both INT64_MIN and UINT64_MAX.
bool EncodeInteger(const InputValue& value, bool isSigned, int width, uint8_t* bytes,
                   std::string* error) {
  const int bits = 8 * width;
  // 64 bits are handled apart because the shifts below would overflow at that width. For one byte
  // the limits are -128 to 127 signed and 0 to 255 unsigned.
  const int64_t low = isSigned ? (bits == 64 ? INT64_MIN : -(int64_t{1} << (bits - 1))) : 0;
  const int64_t high = bits == 64 ? INT64_MAX : (int64_t{1} << (bits - (isSigned ? 1 : 0))) - 1;
  const uint64_t highUnsigned = bits == 64 ? UINT64_MAX : (uint64_t{1} << bits) - 1;
  bool negative = false;
  uint64_t magnitude = 0;
  if (value.type == InputValue::Type::kInteger) {
    negative = value.integer < 0;
    // Negating as unsigned is defined even for INT64_MIN, whose magnitude does not fit int64_t.
    magnitude =
        negative ? 0 - static_cast<uint64_t>(value.integer) : static_cast<uint64_t>(value.integer);
  } else if (value.type == InputValue::Type::kUnsigned) {
    magnitude = value.unsignedValue;
  } else if (value.type == InputValue::Type::kString || value.type == InputValue::Type::kFloat) {
    std::string text = Trimmed(value.text);
    // A decimal point or an exponent: read as its whole value, if it has one.
    if (text.find_first_of(".eE") != std::string::npos) {
      std::string digits;
      if (!WholeDigits(text, &digits)) {
        *error = Quoted(value.text) + " is not a whole number";
        return false;
      }
      text = digits;
    }
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && (*begin == '-' || *begin == '+')) {
      negative = *begin == '-';
      ++begin;
    }
    std::from_chars_result r = std::from_chars(begin, end, magnitude);
    // A number with too many digits still leaves r.ptr at the end, so this test catches malformed
    // text only and the next one reports the overflow.
    if (begin == end || r.ptr != end || !isdigit(static_cast<unsigned char>(*begin))) {
      *error = Quoted(value.text) + " is not a whole number";
      return false;
    }
    if (r.ec == std::errc::result_out_of_range) {
      *error = ShownText(Trimmed(value.text)) + " does not fit a " + IntegerRange(isSigned, width);
      return false;
    }
  } else {
    *error = "the value is not a whole number";
    return false;
  }
  const std::string shown =
      value.type == InputValue::Type::kString || value.type == InputValue::Type::kFloat
          ? ShownText(Trimmed(value.text))
      : value.type == InputValue::Type::kInteger ? std::to_string(value.integer)
                                                 : std::to_string(value.unsignedValue);
  uint64_t stored;
  // "-0" takes the other branch and so is accepted by unsigned fields too. For a signed byte the
  // limit below is 127 + 1; adding 1 to low before negating avoids overflow at INT64_MIN.
  if (negative && magnitude != 0) {
    // low is at least INT64_MIN, whose magnitude is 2^63.
    if (!isSigned || magnitude > static_cast<uint64_t>(-(low + 1)) + 1) {
      *error = shown + " does not fit a " + IntegerRange(isSigned, width);
      return false;
    }
    stored = 0 - magnitude;
  } else {
    if (magnitude > (isSigned ? static_cast<uint64_t>(high) : highUnsigned)) {
      *error = shown + " does not fit a " + IntegerRange(isSigned, width);
      return false;
    }
    stored = magnitude;
  }
  WriteUnsigned(stored, width, bytes);
  return true;
}

template <typename T>
bool ParseFloat(const std::string& given, T* out, std::string* error) {
  std::string text = Trimmed(given);
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (begin != end && *begin == '+') ++begin;
  T value{};
  std::from_chars_result r = std::from_chars(begin, end, value, std::chars_format::general);
  // Out of range passes this test, so that a well-formed "1e999" gets the message about size
  // below.
  if (begin == end || r.ptr != end ||
      (r.ec != std::errc() && r.ec != std::errc::result_out_of_range)) {
    *error = Quoted(given) + " is not a number";
    return false;
  }
  if (r.ec == std::errc::result_out_of_range) {
    // Too large, or so small that it would read as zero.
    *error = ShownText(text) + " does not fit a " + std::to_string(sizeof(T)) + "-byte float";
    return false;
  }
  // from_chars also reads "inf" and "nan" without an error.
  if (!std::isfinite(value)) {
    *error = ShownText(text) + " is not finite (give such a value in hex)";
    return false;
  }
  *out = value;
  return true;
}

bool EncodeFloat(const InputValue& value, int width, uint8_t* bytes, std::string* error) {
  std::string text;
  switch (value.type) {
    case InputValue::Type::kString:
    case InputValue::Type::kFloat:
      text = value.text;
      break;
    case InputValue::Type::kInteger:
      // Going through decimal text lets ParseFloat round once, straight to the field's precision.
      // Such rounding is not an error: 16777217 in a 4-byte float is stored as 16777216.
      text = std::to_string(value.integer);
      break;
    case InputValue::Type::kUnsigned:
      text = std::to_string(value.unsignedValue);
      break;
    default:
      *error = "the value is not a number";
      return false;
  }
  // REQUIRES: a float column is 4 or 8 bytes wide. Any other width takes the 8-byte branch, here
  // and in DecodeField.
  if (width == 4) {
    float f;
    if (!ParseFloat(text, &f, error)) return false;
    uint32_t bits;
    memcpy(&bits, &f, sizeof bits);
    WriteUnsigned(bits, 4, bytes);
  } else {
    double d;
    if (!ParseFloat(text, &d, error)) return false;
    uint64_t bits;
    memcpy(&bits, &d, sizeof bits);
    WriteUnsigned(bits, 8, bytes);
  }
  return true;
}

}  // namespace

void DecodeField(const Column& column, const uint8_t* record, ValueText* value) {
  const uint8_t* bytes = record + column.offset;
  const int width = column.width;
  value->text.clear();
  value->number = false;
  switch (column.kind) {
    case ValueKind::kText: {
      // Bounded by the width because a text that fills its field has no terminator.
      const size_t length =
          strnlen(reinterpret_cast<const char*>(bytes), static_cast<size_t>(width));
      AppendUtf8FromWindows1252(bytes, length, &value->text);
      // Written plainly, the stored characters 0x41 would come back as the single byte 41. The hex
      // covers the whole field, including bytes after the terminator.
      if (LooksLikeHex(value->text)) {
        value->text.clear();
        AppendHex(bytes, width, &value->text);
      }
      return;
    }
    case ValueKind::kInt: {
      uint64_t raw = ReadUnsigned(bytes, width);
      // Moves the field's sign bit up to bit 63 and shifts back: the bytes FE FF give raw 0xFFFE
      // and the result -2.
      const int bits = 8 * width;
      // Sign-extend from the field's width.
      int64_t signedValue = bits == 64 ? static_cast<int64_t>(raw)
                                       : static_cast<int64_t>(raw << (64 - bits)) >> (64 - bits);
      value->text = std::to_string(signedValue);
      value->number = true;
      return;
    }
    case ValueKind::kUint:
      value->text = std::to_string(ReadUnsigned(bytes, width));
      value->number = true;
      return;
    case ValueKind::kFloat: {
      if (width == 4) {
        uint32_t bits = static_cast<uint32_t>(ReadUnsigned(bytes, 4));
        float f;
        memcpy(&f, &bits, sizeof f);
        // Infinity and NaN fall through to AppendHex below with number still false, so they count
        // as strings.
        if (std::isfinite(f)) {
          AppendShortest(f, &value->text);
          value->number = true;
          return;
        }
      } else {
        uint64_t bits = ReadUnsigned(bytes, 8);
        double d;
        memcpy(&d, &bits, sizeof d);
        if (std::isfinite(d)) {
          AppendShortest(d, &value->text);
          value->number = true;
          return;
        }
      }
      AppendHex(bytes, width, &value->text);
      return;
    }
    case ValueKind::kHex:
      AppendHex(bytes, width, &value->text);
      return;
  }
}

bool EncodeField(const Column& column, const InputValue& value, uint8_t* record,
                 std::string* error) {
  uint8_t* bytes = record + column.offset;
  const int width = column.width;
  if (value.type == InputValue::Type::kOther) {
    *error = "the value is neither a text nor a number";
    return false;
  }
  // Must come before the switch: otherwise the number parsers would refuse an empty string, and
  // "0x41" would enter a text field as four characters. Blanks are not trimmed here, so " 0x41" is
  // not taken for hex.
  if (value.type == InputValue::Type::kString) {
    if (value.text.empty()) {
      memset(bytes, 0, static_cast<size_t>(width));
      return true;
    }
    if (LooksLikeHex(value.text)) return EncodeHex(value.text, width, bytes, error);
  }
  switch (column.kind) {
    case ValueKind::kText:
      if (value.type != InputValue::Type::kString) {
        // A number given for a text: its digits are the text.
        InputValue asText;
        // A kFloat value keeps its text as written, so "1.50" is stored with its last zero.
        asText.text = value.type == InputValue::Type::kInteger ? std::to_string(value.integer)
                      : value.type == InputValue::Type::kUnsigned
                          ? std::to_string(value.unsignedValue)
                          : value.text;
        return EncodeText(asText, width, bytes, error);
      }
      return EncodeText(value, width, bytes, error);
    case ValueKind::kInt:
      return EncodeInteger(value, true, width, bytes, error);
    case ValueKind::kUint:
      return EncodeInteger(value, false, width, bytes, error);
    case ValueKind::kFloat:
      return EncodeFloat(value, width, bytes, error);
    case ValueKind::kHex:
      *error = Quoted(value.text) + " is not hex (0x and two digits per byte)";
      return false;
  }
  return false;
}
