// Three bytes to four characters, '=' filling the last group.

#include "teskdb/base64.h"

void AppendBase64(const uint8_t* bytes, size_t size, std::string* out) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  out->reserve(out->size() + (size + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const uint32_t v = uint32_t{bytes[i]} << 16 | uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
    out->push_back(kDigits[v >> 18]);
    out->push_back(kDigits[v >> 12 & 63]);
    out->push_back(kDigits[v >> 6 & 63]);
    out->push_back(kDigits[v & 63]);
  }
  if (i < size) {
    uint32_t v = uint32_t{bytes[i]} << 16;
    if (i + 1 < size) v |= uint32_t{bytes[i + 1]} << 8;
    out->push_back(kDigits[v >> 18]);
    out->push_back(kDigits[v >> 12 & 63]);
    out->push_back(i + 1 < size ? kDigits[v >> 6 & 63] : '=');
    out->push_back('=');
  }
}
