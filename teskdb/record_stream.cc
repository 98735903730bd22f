/*
 * Hands out fixed-size records from a buffer that Next refills whenever its records are used up.
 */
#include "teskdb/record_stream.h"

#include <algorithm>

#include "platform/files.h"
#include "teskdb/command_end.h"

using namespace teskar;

namespace {

constexpr size_t kPieceBytes = 1 << 20;

}  // namespace

RecordStream::RecordStream(FILE* file, int64_t offset, int64_t count, int32_t size)
    : file_(file), offset_(offset), count_(count), size_(static_cast<size_t>(size)) {
  // The buffer holds whole records: at 100 bytes each, 10485 of them, or 1048500 bytes. A record
  // larger than a piece gets a buffer of its own size.
  piece_.resize(std::max<size_t>(size_, kPieceBytes / size_ * size_));
}

const uint8_t* RecordStream::Next() {
  if (number_ >= count_) return nullptr;
  // Both start at 0, so the first call reads too. A refill overwrites the buffer, so a returned
  // pointer holds only until the next call.
  if (next_ == inPiece_) {
    StopIfInterrupted();
    const int64_t left = count_ - number_;
    inPiece_ = static_cast<size_t>(std::min<int64_t>(left, piece_.size() / size_));
    const size_t bytes = inPiece_ * size_;
    const int64_t at = offset_ + number_ * static_cast<int64_t>(size_);
    if (platform::ReadFileAt(file_, at, piece_.data(), bytes) != bytes) {
      EndCommand(kExitError, "cannot read the records");
    }
    next_ = 0;
  }
  ++number_;
  return piece_.data() + (next_++) * size_;
}
