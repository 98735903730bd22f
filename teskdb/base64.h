// Base64 (RFC 4648, with padding): how a page carries bytes, in its policy's hashes
// and in its density grid.

#ifndef TESKDB_BASE64_H_
#define TESKDB_BASE64_H_

#include <cstddef>
#include <cstdint>
#include <string>

// Appends the base64 form of `size` bytes to `out`.
void AppendBase64(const uint8_t* bytes, size_t size, std::string* out);

#endif  // TESKDB_BASE64_H_
