// Sorting goes through a permutation of record numbers so that each record is moved
// once, whatever its size.

#include "sample/table_records.h"

#include <algorithm>
#include <cstring>

#include "sample/generator_end.h"

using namespace teskar;

// The pointer goes into bytes_, so AddCopy and SortByKey end its life just as the next Add does.
uint8_t* TableRecords::Add() {
  bytes_.resize(bytes_.size() + layout_->recordSize, 0);
  return bytes_.data() + bytes_.size() - layout_->recordSize;
}

// `record` must not point into this same table, because the insertion may move the bytes it is
// reading.
void TableRecords::AddCopy(const uint8_t* record) {
  bytes_.insert(bytes_.end(), record, record + layout_->recordSize);
}

std::string TableRecords::KeyAt(int64_t i) const {
  const SampleField& key = layout_->Key();
  const char* p = reinterpret_cast<const char*>(At(i) + key.offset);
  // A key that fills its field has no zero after it, so the length is bounded by the width.
  return std::string(p, strnlen(p, key.width));
}

void TableRecords::SortByKey() {
  const SampleField& key = layout_->Key();
  const int size = layout_->recordSize;
  const int64_t n = count();
  std::vector<uint32_t> order(n);
  for (int64_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(i);
  const uint8_t* base = bytes_.data() + key.offset;
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    // The record numbers are widened before the multiplication, which would otherwise wrap at 32
    // bits in a large table.
    return memcmp(base + int64_t{a} * size, base + int64_t{b} * size, key.width) < 0;
  });
  std::vector<uint8_t> sorted(bytes_.size());
  for (int64_t i = 0; i < n; ++i) {
    memcpy(sorted.data() + i * size, bytes_.data() + int64_t{order[i]} * size, size);
  }
  bytes_.swap(sorted);
  // Equal keys are neighbours after the sort, so comparing each record with the one before finds
  // every duplicate.
  for (int64_t i = 1; i < n; ++i) {
    if (memcmp(At(i - 1) + key.offset, At(i) + key.offset, key.width) == 0) {
      std::string text =
          "Two sample " + std::string(layout_->name) + " records share the key " + KeyAt(i) + ".";
      FatalError(text.c_str());
    }
  }
}

bool TableRecords::HasKey(const std::string& text) const {
  const SampleField& key = layout_->Key();
  std::vector<uint8_t> padded(key.width, 0);
  // A text longer than the key field is cut to its width and looked up by that beginning.
  memcpy(padded.data(), text.data(), std::min<size_t>(text.size(), key.width));
  int64_t lo = 0, hi = count() - 1;
  while (lo <= hi) {
    int64_t mid = lo + (hi - lo) / 2;
    int c = memcmp(padded.data(), At(mid) + key.offset, key.width);
    if (c == 0) return true;
    if (c < 0) {
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  return false;
}
