/*
 * Makes arbitrary bytes readable in a message: valid UTF-8 is kept, control characters and invalid
 * bytes become escapes, and long text is cut short. ShownText walks the text by the lengths
 * SequenceLength finds. A backslash is not escaped, so the result cannot be turned back into the
 * input.
 */
#include "teskdb/shown_text.h"

#include <cstdint>

namespace {

const char kHexDigits[] = "0123456789abcdef";

void AppendByteEscape(uint8_t byte, std::string* out) {
  *out += "\\x";
  *out += kHexDigits[byte >> 4];
  *out += kHexDigits[byte & 15];
}

// The length of the valid UTF-8 sequence at the start of `text`, or 0.
size_t SequenceLength(std::string_view text) {
  // The text must not be empty; the caller's loop sees to that.
  const uint8_t lead = static_cast<uint8_t>(text[0]);
  size_t length;
  uint32_t code;
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 are left out, as they could only begin overlong forms.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    const uint8_t next = static_cast<uint8_t>(text[i]);
    if ((next & 0xC0) != 0x80) return 0;
    // Each following byte adds six bits: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
    code = (code << 6) | (next & 0x3F);
  }
  // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
  if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
      (code >= 0xD800 && code <= 0xDFFF)) {
    return 0;
  }
  return length;
}

}  // namespace

std::string ShownText(std::string_view text) {
  std::string out;
  size_t characters = 0;
  size_t at = 0;
  while (at < text.size()) {
    // An escape counts as one character, and text of exactly the limit gets no dots.
    if (characters == kShownCharacters) {
      out += "...";
      break;
    }
    ++characters;
    const uint8_t byte = static_cast<uint8_t>(text[at]);
    const size_t length = SequenceLength(text.substr(at));
    if (length == 0) {
      AppendByteEscape(byte, &out);
      // Only one byte is passed over, so a valid sequence right after a bad byte is still found.
      ++at;
    } else if (length == 1) {
      if (byte == '\t') {
        out += "\\t";
      } else if (byte == '\n') {
        out += "\\n";
      } else if (byte == '\r') {
        out += "\\r";
      } else if (byte < 0x20 || byte == 0x7F) {
        AppendByteEscape(byte, &out);
      } else {
        out += static_cast<char>(byte);
      }
      ++at;
    } else if (length == 2 && byte == 0xC2 && static_cast<uint8_t>(text[at + 1]) < 0xA0) {
      out += "\\u00";
      const uint8_t code = static_cast<uint8_t>(text[at + 1]);
      out += kHexDigits[code >> 4];
      out += kHexDigits[code & 15];
      at += 2;
    } else {
      out.append(text.substr(at, length));
      at += length;
    }
  }
  return out;
}
