// Folding exported records into a table's records in memory, with exactly the result
// that the table's one-record-at-a-time procedure gives on disk. For each exported
// record in file order, the procedure binary-searches the key over the field's whole
// width, and a hit replaces that record. Else it binary-searches comparing as text:
// a hit means "already there" and nothing happens, otherwise the record is inserted
// where the search ended.
//
// The outcome depends on the exact probes when the table is not strictly ascending,
// holds keys equal as text, or looks its key up at another offset than it sorts on.
// MergeExport then runs the procedure itself (O(k log^2 n)). A table strictly
// ascending as text, with the key looked up where it sorts (the usual case), is
// merged in one pass instead (O(n + k log k)).

#ifndef NAVDB_TABLE_MERGE_H_
#define NAVDB_TABLE_MERGE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/uninitialized.h"

namespace teskar {

struct MergeKey {
  int32_t lookupOffset = 0;  // where the exported record's key is looked up from
  int32_t fieldOffset = 0;   // the table's first field, which records sort on
  int32_t width = 0;         // that field's width
};

// What the merge does with one exported record, as the procedure decides it.
enum class MergeOutcome {
  kInserted,  // no record has its key, even as text: it goes in
  kReplaced,  // a record has its key bytes over the whole width: it takes its place
  kIgnored,   // a record equals its key as text only: nothing happens
};

// Receives the outcome of each exported record from the merge itself, so that a
// statement of what an import will do is the import's own decision. Exported records
// are told in no particular order, each once.
class MergeObserver {
 public:
  virtual ~MergeObserver() = default;
  // `exported` is the record's number in the export (from 0); for kReplaced,
  // `replaced` is the record it takes the place of (a stored record, or an exported
  // one that came in before it), valid during the call only; otherwise null.
  virtual void Told(int64_t exported, MergeOutcome outcome, const uint8_t* replaced) = 0;
  // Withdraws everything told so far: the merge starts over, on another code path.
  virtual void Restart() {}
};

struct MergedTable {
  // The table's records afterwards, in file order, each pointing into the stored or
  // the exported records.
  std::vector<const uint8_t*> records;
  // Some record was replaced or inserted (replacing a record by identical bytes
  // counts): the header's modified time must be set.
  bool changed = false;
};

// `stored` holds `storedCount` records and `exported` `exportedCount` records, all of
// `recordSize` bytes.
// REQUIRES: both key ranges lie inside the record; storedCount + exportedCount fits
// in 31 bits.
// `observer`, when given, is told each exported record's outcome.
MergedTable MergeExport(const uint8_t* stored, int64_t storedCount, const uint8_t* exported,
                        int64_t exportedCount, int32_t recordSize, const MergeKey& key,
                        MergeObserver* observer = nullptr);

// The one-pass merge as a stream, for stored records read piece by piece: each
// stored record is passed in order, and the records that go before it or take its
// place come back. The exported records are grouped by text key up front: keys of
// up to 16 bytes by a radix sort of their numbers (O(k)), wider ones by a comparison
// sort of a compact copy of them (O(k log k)). Each stored record then costs one or
// two comparisons of keys.
class AscendingMerge {
 public:
  // `exported` (and `observer`, when given) must stay valid for the object's life.
  // REQUIRES: the key lies inside the record; lookupOffset == fieldOffset.
  AscendingMerge(const uint8_t* exported, int64_t exportedCount, int32_t recordSize,
                 const MergeKey& key, MergeObserver* observer = nullptr);

  // Appends to `out` the records that stand in the table from here up to and
  // including the place of `stored` (which is `stored` itself or the exported record
  // that replaces it). Returns false, appending nothing, when `stored` is not
  // greater as text than the stored record before it: the stored records are then
  // not strictly ascending and the merge must be abandoned.
  bool Next(const uint8_t* stored, std::vector<const uint8_t*>* out);
  // How many of the `count` stored records at `records`, back to back, stand in the
  // table as they are, one after the other. Those are the records before the first
  // one that is not greater as text than the one before it, or that an exported
  // record goes before or replaces. They are taken as Next() would take them,
  // without being appended anywhere; the caller copies them on. May answer 0 where
  // it cannot tell cheaply; Next() then decides.
  size_t PassThrough(const uint8_t* records, size_t count);
  // Appends the exported records that go after the last stored record.
  void Finish(std::vector<const uint8_t*>* out);
  bool changed() const { return changed_; }

  // A merge of the stored records that follow `before` (a stored record, or null for
  // the table's start), sharing this one's sorted export: it stands where this merge
  // would stand once it had taken `before`, with changed() false. So a table can be
  // merged in parts at once, one part per run of stored records, the parts' outputs
  // one after the other giving the merge's: each part calls Finish() only when it
  // ends the table. A table not strictly ascending is found out by the part whose
  // records break the order (the first record of a part is checked against
  // `before`). Copies nothing of the export. REQUIRES: no observer.
  AscendingMerge PartAfter(const uint8_t* before) const;
  // How many of the exported records, in key order, this merge has taken so far
  // (placed, or found to change nothing), of exportedCount() in all. A part takes
  // those between its own placed() at the start and the next part's.
  size_t placed() const { return next_; }
  size_t exportedCount() const { return orderCount_; }

 private:
  friend std::vector<uint32_t> TextKeyOrder(const uint8_t*, int64_t, int32_t, const MergeKey&);

  // The sorted export, shared by the parts of one merge.
  struct Sorted {
    // Keys of at most 16 bytes: entries of stride_ words, each a key as text as two
    // numbers (TextKeyNumbers) and its record number.
    UninitializedVector<uint64_t> numbers;
    // Other keys: each cut at its first zero byte and zero-filled (byte order on these
    // is text order on the keys), and the records by key.
    std::vector<uint8_t> textKeys;
    UninitializedVector<uint32_t> order;
  };

  // Sorts keys wider than 16 bytes (or of no width) by comparison, on copies of them
  // as text.
  void SortTextKeys(Sorted* sorted, size_t count, unsigned threads);

  const uint8_t* Record(uint32_t i) const { return exported_ + int64_t{i} * recordSize_; }
  const uint8_t* TextKey(uint32_t i) const { return textKeys_ + size_t{i} * width_; }
  // Entry `i` of the sorted export: its record number, and for keys numbered its
  // key's numbers.
  uint32_t Order(size_t i) const {
    return numbered_ ? static_cast<uint32_t>(numbers_[i * stride_ + stride_ - 1]) : order_[i];
  }
  uint64_t High(size_t i) const { return numbers_[i * stride_]; }
  uint64_t Low(size_t i) const { return numbers_[i * stride_ + 1] & lowMask_; }
  // Resolves the group starting at next_: the record that stays when `owner` is the
  // record the group's key belongs to; advances next_ past the group.
  const uint8_t* TakeGroup(const uint8_t* owner);
  // Tells the observer what becomes of `candidate` in a group whose record so far
  // is `stays`.
  void Tell(const uint8_t* candidate, const uint8_t* owner, const uint8_t* stays, bool replaces);

  const uint8_t* exported_;
  int32_t recordSize_;
  int32_t at_;
  size_t width_;
  std::shared_ptr<const Sorted> sorted_;
  // The exported records by text key, file order within: as numbers (numbers_), or
  // as text keys (textKeys_) and records (order_).
  const uint8_t* textKeys_ = nullptr;
  const uint32_t* order_ = nullptr;
  size_t orderCount_ = 0;
  size_t next_ = 0;  // first entry of the sorted export not yet placed
  std::vector<uint8_t> previous_;
  bool hasPrevious_ = false;
  // Keys of at most 16 bytes as two numbers each (TextKeyNumbers): the exported keys
  // in the sorted entries, and the previous stored key. Each stored record then costs
  // two comparisons of numbers instead of two of texts.
  bool numbered_ = false;
  bool wideLoads_ = false;      // 16 bytes can be read at every key (inside the record)
  uint64_t masks_[2] = {0, 0};  // keep a key's own bytes of those 16
  const uint64_t* numbers_ = nullptr;
  size_t stride_ = 3;
  uint64_t lowMask_ = ~uint64_t{0};  // keeps a key's own bytes of an entry's second word
  uint64_t previousHigh_ = 0;
  uint64_t previousLow_ = 0;
  bool changed_ = false;
  MergeObserver* observer_ = nullptr;
};

// The parts of MergeExport, for the tests that hold them against each other.

// True when every stored record's first field is greater, as text, than the one
// before it.
bool StrictlyAscendingAsText(const uint8_t* stored, int64_t storedCount, int32_t recordSize,
                             const MergeKey& key);
// The one-pass merge. REQUIRES: StrictlyAscendingAsText, lookupOffset == fieldOffset.
MergedTable MergeAscending(const uint8_t* stored, int64_t storedCount, const uint8_t* exported,
                           int64_t exportedCount, int32_t recordSize, const MergeKey& key,
                           MergeObserver* observer = nullptr);
// The exported records in the order the one-pass merge takes them: by key as text,
// file order among keys equal as text.
std::vector<uint32_t> TextKeyOrder(const uint8_t* exported, int64_t exportedCount,
                                   int32_t recordSize, const MergeKey& key);
// The procedure probe by probe, on a RecordSequence.
MergedTable MergeProbing(const uint8_t* stored, int64_t storedCount, const uint8_t* exported,
                         int64_t exportedCount, int32_t recordSize, const MergeKey& key,
                         MergeObserver* observer = nullptr);

}  // namespace teskar

#endif  // NAVDB_TABLE_MERGE_H_
