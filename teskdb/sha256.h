// SHA-256 (FIPS 180-4), for the hashes by which a page's Content-Security-Policy
// allows its own inline script and style sheet and nothing else.

#ifndef TESKDB_SHA256_H_
#define TESKDB_SHA256_H_

#include <array>
#include <cstdint>
#include <string>

// The 32-byte digest of `text`.
std::array<uint8_t, 32> Sha256(const std::string& text);

#endif  // TESKDB_SHA256_H_
