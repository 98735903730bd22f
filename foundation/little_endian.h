// Fixed-width little-endian fields, read and written byte by byte: every file layout
// of the system goes through these, never through a struct cast onto bytes, so the
// layouts mean the same on any host.

#ifndef FOUNDATION_LITTLE_ENDIAN_H_
#define FOUNDATION_LITTLE_ENDIAN_H_

#include <cstdint>

namespace teskar {

inline uint32_t LoadU32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
         uint32_t{bytes[3]} << 24;
}

inline void StoreU32(uint8_t* bytes, uint32_t value) {
  bytes[0] = static_cast<uint8_t>(value);
  bytes[1] = static_cast<uint8_t>(value >> 8);
  bytes[2] = static_cast<uint8_t>(value >> 16);
  bytes[3] = static_cast<uint8_t>(value >> 24);
}

inline int32_t LoadI32(const uint8_t* bytes) { return static_cast<int32_t>(LoadU32(bytes)); }

inline void StoreI32(uint8_t* bytes, int32_t value) {
  StoreU32(bytes, static_cast<uint32_t>(value));
}

}  // namespace teskar

#endif  // FOUNDATION_LITTLE_ENDIAN_H_
