// One read of a table's records shared by builds on several threads: every reader
// gets every record once, whenever it comes, and a piece that cannot be formed
// fails the readers instead of leaving one waiting for ever.

#include "navdb/record_pieces.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "navdb/table_bytes.h"

using namespace teskar;

namespace {

constexpr size_t kRecordSize = 8;
constexpr size_t kPerPiece = 16;
constexpr int64_t kRecords = 1000;  // 63 pieces, the last one short

// A table held in memory: record i holds the number i.
class MemoryBytes : public TableBytes {
 public:
  explicit MemoryBytes(int64_t records) : bytes_(static_cast<size_t>(records) * kRecordSize) {
    for (int64_t i = 0; i < records; ++i) {
      memcpy(bytes_.data() + static_cast<size_t>(i) * kRecordSize, &i, sizeof i);
    }
  }
  int64_t Size() const override { return static_cast<int64_t>(bytes_.size()); }
  size_t ReadAt(int64_t offset, void* into, size_t size) const override {
    if (offset >= Size()) return 0;
    const size_t n = std::min(size, bytes_.size() - static_cast<size_t>(offset));
    memcpy(into, bytes_.data() + offset, n);
    return n;
  }

 private:
  std::vector<uint8_t> bytes_;
};

// What one reader was handed: how many times each record, with its own number.
struct Seen {
  std::vector<std::atomic<int>> times = std::vector<std::atomic<int>>(kRecords);
  std::atomic<bool> wrong{false};

  RecordPieceFunction Form(const std::function<void(int64_t piece)>& before = nullptr) {
    return [this, before](const uint8_t* records, size_t count, int64_t piece, int64_t first) {
      if (before) before(piece);
      for (size_t k = 0; k < count; ++k) {
        int64_t value;
        memcpy(&value, records + k * kRecordSize, sizeof value);
        if (value != first + static_cast<int64_t>(k)) wrong = true;
        ++times[static_cast<size_t>(value)];
      }
    };
  }
  bool EveryRecordOnce() const {
    for (const std::atomic<int>& t : times) {
      if (t.load() != 1) return false;
    }
    return !wrong.load();
  }
};

// Readers that come together, one after another has begun (it waits at its third
// piece until the other is there), and one after another has ended.
TEST(SharedRecordReading, EveryReaderGetsEveryRecordOnceWheneverItComes) {
  enum class Comes { kTogether, kWhileTheFirstReads, kAfterTheFirstEnded };
  for (Comes comes : {Comes::kTogether, Comes::kWhileTheFirstReads, Comes::kAfterTheFirstEnded}) {
    const MemoryBytes bytes(kRecords);
    SharedRecordReading shared;
    Seen first;
    Seen second;
    std::atomic<bool> secondCame{false};
    const RecordPieceFunction firstForm = first.Form([&](int64_t piece) {
      if (comes == Comes::kWhileTheFirstReads && piece == 2) {
        while (!secondCame.load()) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    const RecordPieceFunction secondForm = second.Form();
    int64_t firstRead = 0;
    int64_t secondRead = 0;
    std::thread a(
        [&] { firstRead = shared.Read(bytes, 0, kRecords, kRecordSize, kPerPiece, firstForm); });
    if (comes == Comes::kAfterTheFirstEnded) a.join();
    std::thread b([&] {
      secondCame = true;
      secondRead = shared.Read(bytes, 0, kRecords, kRecordSize, kPerPiece, secondForm);
    });
    if (a.joinable()) a.join();
    b.join();
    EXPECT_EQ(firstRead, kRecords);
    EXPECT_EQ(secondRead, kRecords);
    EXPECT_TRUE(first.EveryRecordOnce()) << static_cast<int>(comes);
    EXPECT_TRUE(second.EveryRecordOnce()) << static_cast<int>(comes);
  }
}

// A table shorter than the records asked for: both readers learn where it ended.
TEST(SharedRecordReading, ATableThatEndsEarlyEndsForEveryReader) {
  const MemoryBytes bytes(700);
  SharedRecordReading shared;
  Seen first;
  Seen second;
  const RecordPieceFunction firstForm = first.Form();
  const RecordPieceFunction secondForm = second.Form();
  int64_t reads[2] = {0, 0};
  std::thread a(
      [&] { reads[0] = shared.Read(bytes, 0, kRecords, kRecordSize, kPerPiece, firstForm); });
  std::thread b(
      [&] { reads[1] = shared.Read(bytes, 0, kRecords, kRecordSize, kPerPiece, secondForm); });
  a.join();
  b.join();
  EXPECT_EQ(reads[0], 700);
  EXPECT_EQ(reads[1], 700);
  for (int64_t i = 0; i < 700; ++i) {
    EXPECT_EQ(first.times[static_cast<size_t>(i)].load(), 1) << i;
    EXPECT_EQ(second.times[static_cast<size_t>(i)].load(), 1) << i;
  }
}

// The first reader runs out of memory on a piece: it throws, and the other either
// throws too or was handed every record; neither waits for ever.
TEST(SharedRecordReading, APieceThatCannotBeFormedFailsWithoutAHang) {
  for (int64_t failing : {0, 5, 62}) {
    const MemoryBytes bytes(kRecords);
    SharedRecordReading shared;
    Seen first;
    Seen second;
    const RecordPieceFunction firstForm = first.Form([failing](int64_t piece) {
      if (piece == failing) throw std::bad_alloc();
    });
    const RecordPieceFunction secondForm = second.Form();
    bool firstThrew = false;
    bool secondThrew = false;
    std::thread a([&] {
      try {
        shared.Read(bytes, 0, kRecords, kRecordSize, kPerPiece, firstForm);
      } catch (const std::bad_alloc&) {
        firstThrew = true;
      }
    });
    std::thread b([&] {
      try {
        shared.Read(bytes, 0, kRecords, kRecordSize, kPerPiece, secondForm);
      } catch (const std::bad_alloc&) {
        secondThrew = true;
      }
    });
    a.join();
    b.join();
    EXPECT_TRUE(firstThrew) << "piece " << failing;
    EXPECT_TRUE(secondThrew || second.EveryRecordOnce()) << "piece " << failing;
  }
}

}  // namespace
