// Bytes below 0x80 and from 0xA0 up are their own code points; the 32 bytes from 0x80
// to 0x9F follow the table below.

#include "teskdb/windows1252.h"

#include <cstdio>

namespace {

// Indexed by byte minus 0x80, and searched by value for the way back, where the position found
// gives the byte. The values must stay distinct, or the search would return the first of two equal
// ones.
const uint16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

// Three bytes are the longest form made, enough for code points up to 0xFFFF; the largest the
// table supplies is 0x2122. U+20AC becomes E2 82 AC.
void AppendCodePoint(uint32_t c, std::string* out) {
  if (c < 0x80) {
    *out += static_cast<char>(c);
  } else if (c < 0x800) {
    *out += static_cast<char>(0xC0 | (c >> 6));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out += static_cast<char>(0xE0 | (c >> 12));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The byte for code point `c`, or -1 when the code page has none.
int ByteFor(uint32_t c) {
  // Must come before the range test below, which would accept zero as an ordinary character.
  if (c == 0) return -1;
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  // Code points 0x80 to 0x9F also end up here: U+0081 is in the table and gives 0x81, while U+0080
  // is not and gives -1.
  for (int i = 0; i < 32; ++i) {
    if (kHighControls[i] == c) return 0x80 + i;
  }
  return -1;
}

std::string CodePointName(uint32_t c) {
  char text[16];
  snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
  return text;
}

}  // namespace

void AppendUtf8FromWindows1252(const uint8_t* bytes, size_t size, std::string* out) {
  for (size_t i = 0; i < size; ++i) {
    uint8_t b = bytes[i];
    if (b < 0x80) {
      *out += static_cast<char>(b);
    } else {
      AppendCodePoint(b < 0xA0 ? kHighControls[b - 0x80] : b, out);
    }
  }
}

// Converts one character per pass. On failure `out` keeps the characters converted before the
// fault, so a caller must not take its content as complete.
bool AppendWindows1252FromUtf8(std::string_view utf8, std::string* out, std::string* error) {
  size_t i = 0;
  while (i < utf8.size()) {
    uint8_t lead = static_cast<uint8_t>(utf8[i]);
    uint32_t c;
    size_t length;
    if (lead < 0x80) {
      c = lead;
      length = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      // Leads 0xC0 and 0xC1 are left out because they could only start overlong forms; the check
      // after the loop therefore needs no case for length 2.
      c = lead & 0x1F;
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      c = lead & 0x0F;
      length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      c = lead & 0x07;
      length = 4;
    } else {
      *error = "not valid UTF-8";
      return false;
    }
    // Keeps the continuation loop from reading past the end of a text cut off inside a character.
    if (i + length > utf8.size()) {
      *error = "not valid UTF-8";
      return false;
    }
    for (size_t k = 1; k < length; ++k) {
      uint8_t next = static_cast<uint8_t>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) {
        *error = "not valid UTF-8";
        return false;
      }
      // For E2 82 AC, `c` goes from 0x2 to 0x82 to 0x20AC.
      c = (c << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
        (c >= 0xD800 && c <= 0xDFFF)) {
      *error = "not valid UTF-8";
      return false;
    }
    int b = ByteFor(c);
    if (b < 0) {
      *error = c == 0 ? "the zero character cannot be stored in a text"
                      : "the character " + CodePointName(c) + " has no Windows-1252 form";
      return false;
    }
    *out += static_cast<char>(b);
    i += length;
  }
  return true;
}
