// Several files in one fuzz input: each part is a 32-bit little-endian length and
// that many bytes. A length beyond the input's end takes what is left, and missing
// parts are empty, so every input splits into parts and a mutation of a length only
// moves bytes from one file to the next. The seed builder writes the same form.

#ifndef FUZZ_HARNESS_BUNDLE_H_
#define FUZZ_HARNESS_BUNDLE_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz {

using Part = std::vector<uint8_t>;

// Splits `data` into exactly `count` parts.
std::vector<Part> SplitBundle(const uint8_t* data, size_t size, size_t count);

// The inverse: the bundle of `parts`.
std::vector<uint8_t> JoinBundle(const std::vector<Part>& parts);

}  // namespace fuzz

#endif  // FUZZ_HARNESS_BUNDLE_H_
