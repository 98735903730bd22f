// The fuzz inputs that carry several files. See bundle.h.

#include "fuzz/harness/bundle.h"

namespace fuzz {

// Splits and joins parts stored as a four-byte length, then the bytes. Splitting accepts arbitrary
// input: it returns exactly `count` parts, empty where the data ran out.
std::vector<Part> SplitBundle(const uint8_t* data, size_t size, size_t count) {
  std::vector<Part> parts(count);
  size_t at = 0;
  for (size_t i = 0; i < count && at < size; ++i) {
    uint32_t length = 0;
    for (int b = 0; b < 4 && at < size; ++b, ++at) length |= uint32_t{data[at]} << (8 * b);
    // A length beyond the end is cut: 100 with 6 bytes left takes 6.
    size_t take = length < size - at ? length : size - at;
    parts[i].assign(data + at, data + at + take);
    at += take;
  }
  return parts;
}

std::vector<uint8_t> JoinBundle(const std::vector<Part>& parts) {
  std::vector<uint8_t> out;
  for (const Part& part : parts) {
    uint32_t length = static_cast<uint32_t>(part.size());
    // Lowest byte first, as SplitBundle reads it: 258 becomes 2, 1, 0, 0.
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(length >> (8 * b)));
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

}  // namespace fuzz
