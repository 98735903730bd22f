// The export import's work on the data file. The table's own procedure (look each
// exported record up, then replace it in place or insert it, moving the records
// behind it) is quadratic on disk. Here the export is read once into memory, and the
// table is streamed once through the merge of table_merge.h, which gives the
// procedure's result. The records are written once: to a new file that then
// replaces the data file, or over the data file itself when it is a scratch copy
// (see RewriteInPlace). A table that turns out not to be strictly ascending is read
// whole instead, and every binary search of the procedure is replayed.
//
// The bytes are those the procedure gives, and the modified time is that of the last
// change. A file in which nothing changed is not touched at all. Any failure before
// the replacement leaves a durable data file as it was.

#include "navdb/export_import.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "archive/pod_open.h"
#include "foundation/ordered_pipeline.h"
#include "foundation/safe_point.h"
#include "foundation/uninitialized.h"
#include "navdb/db_table.h"
#include "navdb/table_merge.h"
#include "platform/file_handle.h"
#include "platform/files.h"
#include "platform/stream_io.h"
#include "platform/thread_budget.h"

namespace teskar {

namespace {

constexpr size_t kPiece = platform::kStreamPiece;

// The new data file, written beside the old one in one sequential pass, a piece at a
// time. The header is written last, when the count is known.
class TableRewrite {
 public:
  TableRewrite(const std::string& path, int32_t recordSize)
      : path_(path), recordSize_(static_cast<size_t>(recordSize)), piece_(kPiece) {}
  ~TableRewrite() { Abandon(); }

  bool Open() {
    file_ = platform::FileHandle(path_.c_str(), "wb");
    platform::MakeUnbuffered(file_.get());
    if (!file_) return false;
    const uint8_t room[kDbFileHeaderSize] = {};
    return Write(room, sizeof room);
  }
  bool Add(const uint8_t* record) {
    ++count_;
    return Write(record, recordSize_);
  }
  // Adds `n` records that lie back to back at `records`.
  bool AddRecords(const uint8_t* records, size_t n) {
    count_ += static_cast<int64_t>(n);
    for (size_t left = n * recordSize_; left > 0 && ok_;) {
      const size_t room = piece_.size() - fill_;
      const size_t take = left < room ? left : room;
      memcpy(piece_.data() + fill_, records, take);
      fill_ += take;
      records += take;
      left -= take;
      if (fill_ == piece_.size()) FlushPiece();
    }
    return ok_;
  }
  int64_t count() const { return count_; }

  // Copies what `old` holds beyond the new record area (bytes past a table's
  // records stay where they lie, as the procedure on disk leaves them), writes
  // `header`, and (when `durable`) puts the file on disk. On failure the file is
  // removed.
  bool Finish(const DbFileHeader& header, FILE* old, int64_t oldLength, bool durable) {
    int64_t at = kDbFileHeaderSize + count_ * static_cast<int64_t>(recordSize_);
    bool ok = ok_;
    std::vector<uint8_t> tail;
    while (ok && at < oldLength) {
      size_t n = oldLength - at < int64_t{kPiece} ? static_cast<size_t>(oldLength - at) : kPiece;
      tail.resize(n);
      ok = platform::ReadFileAt(old, at, tail.data(), n) == n && Write(tail.data(), n);
      at += static_cast<int64_t>(n);
    }
    uint8_t bytes[kDbFileHeaderSize];
    header.Encode(bytes);
    ok = ok && FlushPiece() && platform::WriteAt(file_.get(), 0, bytes, sizeof bytes) &&
         (!durable || platform::FlushFile(file_.get()));
    ok = file_.Close() && ok;
    if (!ok) platform::RemoveFile(path_.c_str());
    return ok;
  }

  // Closes and removes the file, when it is still open.
  void Abandon() {
    if (!file_) return;
    file_.Close();
    platform::RemoveFile(path_.c_str());
  }

 private:
  bool Write(const uint8_t* data, size_t size) {
    if (!ok_) return false;
    if (fill_ + size > piece_.size() && !FlushPiece()) return false;
    if (size > piece_.size()) return ok_ = platform::WriteFile(file_.get(), data, size);
    memcpy(piece_.data() + fill_, data, size);
    fill_ += size;
    return true;
  }
  // Every full piece is a safe point: an interrupted import fails as a write would.
  bool FlushPiece() {
    if (ok_ && fill_ > 0)
      ok_ = !AtSafePoint() && platform::WriteFile(file_.get(), piece_.data(), fill_);
    fill_ = 0;
    return ok_;
  }

  std::string path_;
  size_t recordSize_;
  platform::FileHandle file_;
  std::vector<uint8_t> piece_;
  size_t fill_ = 0;
  int64_t count_ = 0;
  bool ok_ = true;
};

// How many records of `size` bytes a piece holds: at least one.
int64_t RecordsPerPiece(size_t size) {
  return static_cast<int64_t>(kPiece / size > 0 ? kPiece / size : 1);
}

// How many pieces `count` records of `size` bytes take.
int64_t PiecesOf(int64_t count, size_t size) {
  const int64_t perPiece = RecordsPerPiece(size);
  return count > 0 ? (count + perPiece - 1) / perPiece : 0;
}

// Reads up to `wanted` records of `size` bytes that follow the export header; the
// records present in a short file are kept. A large export is read in pieces on pool
// threads, each into its own part of the records: copying it out of the system's
// cache on one thread would hold up the merge that waits for it.
// The records are not cleared first: every byte kept is read.
UninitializedVector<uint8_t> ReadExportedRecords(FILE* file, int64_t wanted, int32_t size) {
  UninitializedVector<uint8_t> records(static_cast<size_t>(wanted * size));
  const size_t pieces = (records.size() + kPiece - 1) / kPiece;
  const unsigned threads =
      platform::ThreadsFor(platform::ParallelWork::kCopying, static_cast<int64_t>(pieces));
  size_t got = 0;
  if (threads <= 1) {
    got = records.empty() ? 0 : fread(records.data(), 1, records.size(), file);
  } else {
    // What each piece read; the records end where the first piece falls short.
    std::vector<size_t> read(pieces, 0);
    platform::TheThreadPool().Run(static_cast<unsigned>(pieces), threads, [&](unsigned k) {
      const size_t at = size_t{k} * kPiece;
      const size_t n = std::min(kPiece, records.size() - at);
      read[k] = platform::ReadFileAt(file, kExportHeaderSize + static_cast<int64_t>(at),
                                     records.data() + at, n);
    });
    for (size_t k = 0; k < pieces; ++k) {
      got += read[k];
      if (read[k] < std::min(kPiece, records.size() - k * kPiece)) break;
    }
  }
  records.resize(got - got % static_cast<size_t>(size));
  return records;
}

enum class Merged { kChanged, kUnchanged, kNotAscending, kFailed };

// Merges the `n` stored records of `size` bytes at `piece` (numbered from `done` in
// the table) through `merge` into `sink`, as StreamMerge describes; `out` is room
// for the records Next() hands back. kChanged when they all went through.
template <class Sink>
Merged MergePiece(AscendingMerge* merge, const uint8_t* piece, size_t n, size_t size, uint32_t done,
                  Sink* sink, std::vector<const uint8_t*>* out) {
  for (size_t i = 0; i < n;) {
    const uint8_t* record = piece + i * size;
    const uint32_t index = done + static_cast<uint32_t>(i);
    // Most stored records stay as they are: those go on in spans.
    const size_t kept = merge->PassThrough(record, n - i);
    if (kept > 0) {
      if (!sink->Stored(index, record, kept)) return Merged::kFailed;
      i += kept;
      continue;
    }
    out->clear();
    if (!merge->Next(record, out)) return Merged::kNotAscending;
    for (const uint8_t* taken : *out) {
      if (!(taken == record ? sink->Stored(index, record, 1) : sink->Exported(taken))) {
        return Merged::kFailed;
      }
    }
    ++i;
  }
  return Merged::kChanged;
}

// The common case: the stored records are streamed from `data` through the one-pass
// merge, and what stands in the new table goes to `sink` in order. Spans of stored
// records taken as they are go to sink->Stored(first record, bytes, count), exported
// records to sink->Exported(record); either returns false on a failure.
// Gives up (kNotAscending) at the first stored record that is not greater as text
// than the one before it.
// The stored records lie back to back from `recordsAt` on (after the header, in a
// data file); `observer`, when given, is told each exported record's outcome.
template <class Sink>
Merged StreamMerge(const TableBytes& data, const DbFileHeader& header, const uint8_t* exported,
                   int64_t exportedCount, const MergeKey& key, Sink* sink,
                   int64_t recordsAt = kDbFileHeaderSize, MergeObserver* observer = nullptr) {
  const size_t size = static_cast<size_t>(header.itemSize);
  AscendingMerge merge(exported, exportedCount, header.itemSize, key, observer);
  const size_t perPiece = static_cast<size_t>(RecordsPerPiece(size));
  const int64_t count = header.count > 0 ? header.count : 0;
  const int64_t pieces = PiecesOf(count, size);
  // The pieces are read a few ahead on pool threads while this thread merges them in
  // order: copying them out of the system's cache would otherwise cost as much as
  // the merge itself. Every step of the merge and every call to `sink` stays here.
  const size_t ahead = platform::ThreadsFor(platform::ParallelWork::kCopying, pieces);
  std::vector<UninitializedVector<uint8_t>> buffers(ahead);
  std::vector<uint8_t> whole(ahead, 0);  // the piece in each buffer was read in full
  auto records = [&](size_t k) {
    return static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(perPiece),
                                                 count - static_cast<int64_t>(k * perPiece)));
  };
  Merged stopped = Merged::kFailed;  // why the pipeline stopped, when it did
  std::vector<const uint8_t*> out;
  PipelineSteps steps;
  steps.produce = [&](size_t k) {
    UninitializedVector<uint8_t>& piece = buffers[k % ahead];
    const size_t bytes = records(k) * size;
    piece.resize(bytes);
    const int64_t at = recordsAt + static_cast<int64_t>(k * perPiece * size);
    whole[k % ahead] = data.ReadAt(at, piece.data(), bytes) == bytes ? 1 : 0;
  };
  steps.consume = [&](size_t k) {
    if (AtSafePoint() || whole[k % ahead] == 0) return false;
    const Merged merged = MergePiece(&merge, buffers[k % ahead].data(), records(k), size,
                                     static_cast<uint32_t>(k * perPiece), sink, &out);
    if (merged == Merged::kChanged) return true;
    stopped = merged;
    return false;
  };
  if (!RunInOrder(&platform::TheThreadPool(), static_cast<size_t>(pieces), ahead, steps)) {
    return stopped;
  }
  out.clear();
  merge.Finish(&out);
  for (const uint8_t* taken : out) {
    if (!sink->Exported(taken)) return Merged::kFailed;
  }
  return merge.changed() ? Merged::kChanged : Merged::kUnchanged;
}

// The threads that read and merge the parts of a table of `pieces` pieces: as many as
// a layout gets, since nothing else runs beside the merge; one where the records
// are read on one thread.
unsigned MergeThreads(int64_t pieces) {
  if (platform::ThreadsFor(platform::ParallelWork::kRecordReading, pieces) <= 1) return 1;
  return std::max(platform::ThreadsFor(platform::ParallelWork::kRecordReading),
                  platform::ThreadsFor(platform::ParallelWork::kLayout));
}

// How many parts StreamMergeInParts takes a table of `count` records of `size` bytes
// in: several per thread, so that a part held up on a busy processor holds up no
// other; 1 where one thread does it all.
size_t MergeParts(int64_t count, size_t size) {
  const int64_t pieces = PiecesOf(count, size);
  const unsigned threads = MergeThreads(pieces);
  if (threads <= 1 || pieces < 2) return 1;
  return static_cast<size_t>(std::min<int64_t>(pieces, int64_t{threads} * 4));
}

// StreamMerge split by stored records into `parts` parts (MergeParts) merged at once
// on pool threads, each reading its own pieces. `sinksFor(most)` gives the parts'
// sinks, once the merge knows `most`, the most exported records each part can take
// (the exported records after the last stored one go to the last part). Part p's
// records go to its sink in order; the parts one after the other hold what
// StreamMerge gives. Found out of order anywhere, the whole merge gives up
// (kNotAscending), as StreamMerge does, before or after a failure elsewhere. What
// the parts share is allocated here, on the calling thread, so that the pool threads
// keep none of it once the merge is done.
template <class SinksFor>
Merged StreamMergeInParts(const TableBytes& data, const DbFileHeader& header,
                          const uint8_t* exported, int64_t exportedCount, const MergeKey& key,
                          size_t parts, const SinksFor& sinksFor) {
  if (parts <= 1) {
    auto& sinks = sinksFor(std::vector<size_t>{static_cast<size_t>(exportedCount)});
    return StreamMerge(data, header, exported, exportedCount, key, &sinks.front());
  }
  const size_t size = static_cast<size_t>(header.itemSize);
  const int64_t perPiece = RecordsPerPiece(size);
  const int64_t count = header.count > 0 ? header.count : 0;
  auto firstOf = [&](size_t p) {
    return count * static_cast<int64_t>(p) / static_cast<int64_t>(parts);
  };
  // Each part starts where the merge stands after the record before it.
  std::vector<AscendingMerge> merges;
  {
    const AscendingMerge whole(exported, exportedCount, header.itemSize, key);
    std::vector<uint8_t> before(size);
    for (size_t p = 0; p < parts; ++p) {
      const int64_t first = firstOf(p);
      if (first > 0 && data.ReadAt(kDbFileHeaderSize + (first - 1) * static_cast<int64_t>(size),
                                   before.data(), size) != size) {
        return Merged::kFailed;
      }
      merges.push_back(whole.PartAfter(first > 0 ? before.data() : nullptr));
      // Parts that start out of order are a table out of order.
      if (p > 0 && merges[p].placed() < merges[p - 1].placed()) return Merged::kNotAscending;
    }
  }
  std::vector<size_t> most(parts);
  for (size_t p = 0; p < parts; ++p) {
    const size_t next = p + 1 < parts ? merges[p + 1].placed() : merges[p].exportedCount();
    most[p] = next - merges[p].placed();
  }
  auto& sinks = sinksFor(most);
  // A piece for each thread at work.
  const unsigned threads = MergeThreads(PiecesOf(count, size));
  std::vector<UninitializedVector<uint8_t>> pieces(threads);
  for (UninitializedVector<uint8_t>& piece : pieces) {
    piece.resize(static_cast<size_t>(perPiece) * size);
  }
  std::mutex piecesMutex;
  std::vector<UninitializedVector<uint8_t>*> idle;
  for (UninitializedVector<uint8_t>& piece : pieces) idle.push_back(&piece);

  std::atomic<bool> failed{false};
  std::atomic<bool> notAscending{false};
  std::vector<uint8_t> changed(parts, 0);
  std::vector<std::vector<const uint8_t*>> outs(parts);
  auto part = [&](unsigned p) {
    UninitializedVector<uint8_t>* piece;
    {
      std::lock_guard<std::mutex> lock(piecesMutex);
      piece = idle.back();
      idle.pop_back();
    }
    struct GiveBack {
      std::mutex& mutex;
      std::vector<UninitializedVector<uint8_t>*>& idle;
      UninitializedVector<uint8_t>* piece;
      ~GiveBack() {
        std::lock_guard<std::mutex> lock(mutex);
        idle.push_back(piece);
      }
    } giveBack{piecesMutex, idle, piece};
    AscendingMerge& merging = merges[p];
    auto* sink = &sinks[p];
    std::vector<const uint8_t*>& out = outs[p];
    const int64_t end = firstOf(p + 1);
    for (int64_t at = firstOf(p); at < end; at += perPiece) {
      if (failed || notAscending) return;
      if (AtSafePoint()) {
        failed = true;
        return;
      }
      const size_t n = static_cast<size_t>(std::min(perPiece, end - at));
      if (data.ReadAt(kDbFileHeaderSize + at * static_cast<int64_t>(size), piece->data(),
                      n * size) != n * size) {
        failed = true;
        return;
      }
      const Merged merged =
          MergePiece(&merging, piece->data(), n, size, static_cast<uint32_t>(at), sink, &out);
      // A part that takes more than it could is in a table out of order.
      if (merged == Merged::kNotAscending || sink->Outgrown()) notAscending = true;
      if (merged != Merged::kChanged) {
        failed = failed || merged == Merged::kFailed;
        return;
      }
    }
    if (p + 1 == parts) {
      out.clear();
      merging.Finish(&out);
      for (const uint8_t* taken : out) {
        if (!sink->Exported(taken)) {
          failed = true;
          return;
        }
      }
    }
    changed[p] = merging.changed() ? 1 : 0;
  };
  platform::TheThreadPool().Run(static_cast<unsigned>(parts), threads, part);
  if (notAscending) return Merged::kNotAscending;
  if (failed) return Merged::kFailed;
  const bool any = std::any_of(changed.begin(), changed.end(), [](uint8_t c) { return c != 0; });
  return any ? Merged::kChanged : Merged::kUnchanged;
}

// The merge that only tells outcomes: nothing is kept.
struct NoSink {
  bool Stored(uint32_t, const uint8_t*, size_t) { return true; }
  bool Exported(const uint8_t*) { return true; }
};

// The merge written straight into a new file.
struct RewriteSink {
  TableRewrite* rewrite;
  bool Stored(uint32_t, const uint8_t* records, size_t count) {
    return rewrite->AddRecords(records, count);
  }
  bool Exported(const uint8_t* record) { return rewrite->Add(record); }
};

// When the table is a scratch copy (not durable), its own file is rewritten where it
// lies instead of through a new file that replaces it. Writing over pages the
// system already holds costs a fraction of filling a new file's pages and freeing
// the old one's. A first pass streams the stored records through the merge and
// notes the new table as a list of spans: stored records taken as they are, and
// exported records. A second pass writes the new table from its end backwards, a
// piece at a time. A stored record only ever moves towards the end (records are
// inserted or replaced, never removed), so the stored records that the pieces still
// to come need lie in front of every piece written. Each piece's stored records are
// one span of the old file, read with one read. A failure after the first write
// leaves the file damaged; the caller then has to drop its copy (it is told through
// writeFailed).
// Eight bytes each: a large merge holds one for every exported record and every run
// of stored records between them. Room for them is not cleared: every span is
// written before it is read.
struct Span {
  static constexpr uint32_t kExported = 0x80000000u;
  // The first stored record; or kExported and the exported record's number (both
  // numbers fit 31 bits: the table's count does).
  uint32_t first;
  uint32_t count;  // stored records taken, or 1
  bool exported() const { return (first & kExported) != 0; }
  uint32_t number() const { return first & ~kExported; }
  // Takes in `more` stored records from `next` on, when they follow this span's own;
  // false, changing nothing, otherwise.
  bool Joins(uint32_t next, size_t more) {
    if (exported() || first + this->count != next) return false;
    this->count += static_cast<uint32_t>(more);
    return true;
  }
};

using SpanList = UninitializedVector<Span>;

// The span of the exported record `record`, of those of `size` bytes at `exported`.
Span ExportedSpan(const uint8_t* exported, size_t size, const uint8_t* record) {
  return Span{
      Span::kExported | static_cast<uint32_t>(static_cast<size_t>(record - exported) / size), 1};
}

// The merge noted as spans, adjacent spans of stored records joined; the exported
// records are those of `size` bytes at `exported`.
struct PlanSink {
  SpanList* plan;
  const uint8_t* exported;
  size_t size;
  bool Stored(uint32_t first, const uint8_t*, size_t count) {
    if (plan->empty() || !plan->back().Joins(first, count)) {
      plan->push_back(Span{first, static_cast<uint32_t>(count)});
    }
    return true;
  }
  bool Exported(const uint8_t* record) {
    plan->push_back(ExportedSpan(exported, size, record));
    return true;
  }
};

// The merge of one part noted as spans in a slice of room for `room` of them, which
// the merge cannot outgrow: adjacent spans of stored records joined, as PlanSink
// joins them.
struct SliceSink {
  Span* spans;
  size_t room;
  const uint8_t* exported;
  size_t size;
  size_t used = 0;
  bool outgrown = false;
  bool Stored(uint32_t first, const uint8_t*, size_t count) {
    if (used > 0 && spans[used - 1].Joins(first, count)) return true;
    if (used == room) return !(outgrown = true);
    spans[used++] = Span{first, static_cast<uint32_t>(count)};
    return true;
  }
  bool Exported(const uint8_t* record) {
    if (used == room) return !(outgrown = true);
    spans[used++] = ExportedSpan(exported, size, record);
    return true;
  }
};

// A sink of part `part` that also hands what it notes to `taken`, when given.
template <class Plan>
struct TakenSink {
  Plan plan;
  RecordsTaken* taken;
  size_t part;
  bool Stored(uint32_t first, const uint8_t* records, size_t count) {
    if (taken != nullptr) taken->Taken(part, records, count);
    return plan.Stored(first, records, count);
  }
  bool Exported(const uint8_t* record) {
    if (taken != nullptr) taken->Taken(part, record, 1);
    return plan.Exported(record);
  }
  // The plan had no room left: only a table out of order outgrows its part's room.
  bool Outgrown() const { return plan.outgrown; }
};

// Moves the slices' spans together, in order, as one PlanSink would have noted them;
// `plan` holds the slices.
void JoinSlices(const std::vector<TakenSink<SliceSink>>& slices, SpanList* plan) {
  size_t used = 0;
  for (const TakenSink<SliceSink>& slice : slices) {
    const SliceSink& part = slice.plan;
    size_t k = 0;
    if (used > 0 && part.used > 0 && !part.spans[0].exported() &&
        (*plan)[used - 1].Joins(part.spans[0].first, part.spans[0].count)) {
      k = 1;
    }
    // The slices lie in order: each moves towards the front, or stays.
    Span* to = plan->data() + used;
    if (to != part.spans + k) memmove(to, part.spans + k, (part.used - k) * sizeof(Span));
    used += part.used - k;
  }
  plan->resize(used);
}

// Writes the planned table over the data file, from its end backwards; the number
// of records written, or -1 on a failed read or write. The exported records lie at
// `exported`.
int64_t WriteInPlace(FILE* data, int32_t itemSize, const SpanList& plan, const uint8_t* exported) {
  const size_t size = static_cast<size_t>(itemSize);
  const int64_t perPiece = RecordsPerPiece(size);
  int64_t total = 0;
  for (const Span& s : plan) total += s.count;
  std::vector<uint8_t> piece(static_cast<size_t>(perPiece) * size);
  std::vector<uint8_t> stored(piece.size());
  // The span being taken apart, from its end: plan[next - 1] has `left` records not
  // yet placed.
  size_t next = plan.size();
  uint32_t left = next > 0 ? plan[next - 1].count : 0;
  // Where a span's records go in the piece.
  struct Placement {
    int64_t to;  // first output record
    uint32_t count;
    uint32_t first;  // stored record, when `record` is null
    const uint8_t* record;
  };
  std::vector<Placement> placements;
  for (int64_t end = total; end > 0;) {
    if (AtSafePoint()) return -1;
    const int64_t begin = std::max<int64_t>(0, end - perPiece);
    // The spans of the plan that fall in [begin, end), last first, and the stored
    // records among them: one span of the old file.
    placements.clear();
    uint32_t lowStored = UINT32_MAX;
    uint32_t highStored = 0;
    for (int64_t at = end; at > begin;) {
      while (left == 0) left = plan[--next - 1].count;
      const Span& s = plan[next - 1];
      const uint32_t take = static_cast<uint32_t>(std::min<int64_t>(left, at - begin));
      Placement part{at - take, take, 0,
                     s.exported() ? exported + size_t{s.number()} * size : nullptr};
      if (!s.exported()) {
        part.first = s.first + (left - take);
        lowStored = std::min(lowStored, part.first);
        highStored = std::max(highStored, part.first + take);
      }
      placements.push_back(part);
      left -= take;
      at -= take;
    }
    if (lowStored < highStored) {
      const size_t bytes = size_t{highStored - lowStored} * size;
      const int64_t from = kDbFileHeaderSize + int64_t{lowStored} * itemSize;
      if (platform::ReadFileAt(data, from, stored.data(), bytes) != bytes) return -1;
    }
    for (const Placement& part : placements) {
      uint8_t* to = piece.data() + static_cast<size_t>(part.to - begin) * size;
      if (part.record != nullptr) {
        memcpy(to, part.record, size);
      } else {
        memcpy(to, stored.data() + size_t{part.first - lowStored} * size, part.count * size);
      }
    }
    const size_t bytes = static_cast<size_t>(end - begin) * size;
    if (!platform::WriteAt(data, kDbFileHeaderSize + begin * itemSize, piece.data(), bytes)) {
      return -1;
    }
    end = begin;
  }
  return total;
}

// Any other table: read whole, every binary search replayed in memory.
Merged MergeInMemory(FILE* data, const DbFileHeader& header, const uint8_t* exported,
                     int64_t exportedCount, const MergeKey& key, TableRewrite* rewrite) {
  std::vector<uint8_t> stored(static_cast<size_t>(int64_t{header.count} * header.itemSize));
  if (platform::ReadFileAt(data, kDbFileHeaderSize, stored.data(), stored.size()) !=
      stored.size()) {
    return Merged::kFailed;
  }
  MergedTable merged =
      MergeProbing(stored.data(), header.count, exported, exportedCount, header.itemSize, key);
  if (!merged.changed) return Merged::kUnchanged;
  if (!rewrite->Open()) return Merged::kFailed;
  for (const uint8_t* record : merged.records) {
    if (!rewrite->Add(record)) return Merged::kFailed;
  }
  return Merged::kChanged;
}

// The sort key of the table in the database folder whose data file is `dataName`,
// from its own definition, looked up at `lookupOffset` in records of `size` bytes.
// Without the table's own definition its sort key is unknown: the one-at-a-time
// procedure would then compare keys of no width, find every key "equal" and
// overwrite stored records. False, importing nothing, then and when the key field
// reaches outside the record; a definition that is there but would not open, unlike
// a missing one, also sets `*writeFailed`.
bool TableKey(const std::string& dataName, int32_t lookupOffset, int32_t size, MergeKey* key,
              bool* writeFailed) {
  const std::string definitionName = DbTable::DefinitionFileName(dataName);
  platform::FileHandle definitionFile(PodOpen("database", definitionName.c_str(), "rt"));
  if (!definitionFile) {
    if (platform::FileSize(("database\\" + definitionName).c_str()) >= 0) *writeFailed = true;
    return false;
  }
  DbDefinition tableDefinition;
  ReadDefinition(definitionFile.get(), &tableDefinition);
  definitionFile.Close();
  key->lookupOffset = lookupOffset;
  key->fieldOffset = tableDefinition.fields[0].offset;
  key->width = tableDefinition.fields[0].width;
  auto inside = [size](int32_t offset, int32_t width) {
    return offset >= 0 && width >= 0 && int64_t{offset} + width <= size;
  };
  return key->width > 0 && inside(key->lookupOffset, key->width) &&
         inside(key->fieldOffset, key->width);
}

// The whole records of `size` bytes that the export holds, at most as many as its
// header counts. False when the table would grow past what its count can tell.
bool ReadExport(FILE* exportFile, const ExportHeader& exported, int32_t storedCount, int32_t size,
                UninitializedVector<uint8_t>* records) {
  int64_t wanted = exported.recordCount < 0 ? 0 : exported.recordCount;
  const int64_t exportLength = platform::FileSize(exportFile);
  const int64_t held =
      exportLength < kExportHeaderSize ? 0 : (exportLength - kExportHeaderSize) / size;
  if (wanted > held) wanted = held;
  if (int64_t{storedCount} + wanted > INT32_MAX) return false;
  if (wanted > 0 && platform::SeekTo(exportFile, kExportHeaderSize)) {
    *records = ReadExportedRecords(exportFile, wanted, size);
  }
  return true;
}

// The scratch copy `data` rewritten where it lies. kNotAscending, with nothing
// written yet, when the table must be replayed instead.
Merged RewriteInPlace(platform::FileHandle* data, DbFileHeader header, const uint8_t* records,
                      int64_t count, const MergeKey& key) {
  SpanList plan;
  PlanSink sink{&plan, records, static_cast<size_t>(header.itemSize)};
  const Merged planned =
      StreamMerge(FileBytes(data->get(), 0, INT64_MAX), header, records, count, key, &sink);
  if (planned != Merged::kChanged) return planned;
  const int64_t written = WriteInPlace(data->get(), header.itemSize, plan, records);
  header.count = static_cast<int32_t>(written);
  header.modified = static_cast<int32_t>(time(nullptr));
  uint8_t encoded[kDbFileHeaderSize];
  header.Encode(encoded);
  const bool ok = written >= 0 && platform::WriteAt(data->get(), 0, encoded, sizeof encoded);
  const bool closed = data->Close();
  return ok && closed ? Merged::kChanged : Merged::kFailed;
}

// The new table written beside `data` (of `length` bytes), at `tablePath`.NEW, and
// put in its place; `data` is closed before. Streamed through the merge when
// `stream` (the key is looked up where the table sorts on, and the table was not
// already found out of order) and the table is strictly ascending, else replayed
// in memory.
Merged RewriteBeside(platform::FileHandle* data, DbFileHeader header, int64_t length,
                     const uint8_t* records, int64_t count, const MergeKey& key, bool stream,
                     const std::string& tablePath, bool durable) {
  const std::string newPath = tablePath + ".NEW";
  auto rewrite = std::make_unique<TableRewrite>(newPath, header.itemSize);
  Merged merged = Merged::kNotAscending;
  if (stream) {
    RewriteSink sink{rewrite.get()};
    merged = rewrite->Open() ? StreamMerge(FileBytes(data->get(), 0, INT64_MAX), header, records,
                                           count, key, &sink)
                             : Merged::kFailed;
  }
  if (merged == Merged::kNotAscending) {
    rewrite = std::make_unique<TableRewrite>(newPath, header.itemSize);  // the old one is removed
    merged = MergeInMemory(data->get(), header, records, count, key, rewrite.get());
  }
  if (merged != Merged::kChanged) return merged;  // the new file is removed
  header.count = static_cast<int32_t>(rewrite->count());
  header.modified = static_cast<int32_t>(time(nullptr));
  const bool written = rewrite->Finish(header, data->get(), length, durable);
  data->Close();
  if (!written) return Merged::kFailed;
  if (!platform::ReplaceFile(newPath.c_str(), tablePath.c_str(), durable)) {
    platform::RemoveFile(newPath.c_str());
    return Merged::kFailed;
  }
  return Merged::kChanged;
}

}  // namespace

bool ApplyExport(FILE* exportFile, const ExportHeader& exported, const std::string& tableName,
                 int32_t lookupOffset, bool durable, bool* writeFailed) {
  // The records go where a table opened by this name for update would put them: its
  // data file, sorted on its own definition's first field. The key is looked up at
  // the offset of the first field of the definition loaded by the caller.
  const std::string dataName = DbTable::DataFileName(tableName.c_str());
  const std::string tablePath = "database\\" + dataName;
  platform::FileHandle data(tablePath.c_str(), "r+b");
  platform::MakeUnbuffered(data.get());
  if (!data) {
    // No table to change: nothing changes. A table that is there but would not open
    // for update is a fault, not an empty import.
    if (platform::FileSize(tablePath.c_str()) >= 0) *writeFailed = true;
    return true;
  }
  int64_t length = -1;
  DbFileHeader header;
  if (!ReadDataFileHeader(data.get(), &header, &length) || exported.recordSize != header.itemSize) {
    return true;  // records of another size change nothing
  }
  const int32_t size = header.itemSize;
  MergeKey key;
  if (!TableKey(dataName, lookupOffset, size, &key, writeFailed)) return false;
  UninitializedVector<uint8_t> records;
  if (!ReadExport(exportFile, exported, header.count, size, &records)) return false;
  const int64_t count = static_cast<int64_t>(records.size() / static_cast<size_t>(size));
  if (count == 0) return true;

  const bool sortedByLookup = key.lookupOffset == key.fieldOffset;
  const bool inPlace = !durable && sortedByLookup;
  Merged merged = Merged::kNotAscending;
  if (inPlace) merged = RewriteInPlace(&data, header, records.data(), count, key);
  if (merged == Merged::kNotAscending) {
    merged = RewriteBeside(&data, header, length, records.data(), count, key,
                           sortedByLookup && !inPlace, tablePath, durable);
  }
  if (merged == Merged::kFailed) *writeFailed = true;
  return merged != Merged::kFailed;
}

// What a MergedData holds: the new header, the merge as spans and where the stored
// records lie.
struct MergedData::Plan {
  const TableBytes* stored = nullptr;  // the stored data file
  int64_t storedLength = 0;
  std::vector<uint8_t> held;  // the stored records read whole, on the replayed path
  UninitializedVector<uint8_t> exported;
  SpanList spans;
  std::vector<uint32_t> spanEnd;  // records up to the end of each span
  uint8_t header[kDbFileHeaderSize] = {};
  size_t recordSize = 0;
  int64_t count = 0;  // records of the new table
};

MergedData::MergedData(std::unique_ptr<Plan> plan) : plan_(std::move(plan)) {}
MergedData::~MergedData() = default;

int64_t MergedData::Size() const {
  const int64_t records =
      kDbFileHeaderSize + plan_->count * static_cast<int64_t>(plan_->recordSize);
  return std::max(records, plan_->storedLength);
}

bool MergedData::HoldsStoredRecords() const { return !plan_->held.empty(); }

bool MergedData::FormRecords(int64_t first, int64_t count, uint8_t* out) const {
  const Plan& p = *plan_;
  const size_t size = p.recordSize;
  size_t span = static_cast<size_t>(std::upper_bound(p.spanEnd.begin(), p.spanEnd.end(), first) -
                                    p.spanEnd.begin());
  // The stored records these spans take lie in one stretch of the stored file, in
  // order: read it at once.
  uint32_t low = UINT32_MAX;
  uint32_t high = 0;
  int64_t at = first;
  for (size_t i = span; at < first + count; ++i) {
    const Span& s = p.spans[i];
    const int64_t begin = p.spanEnd[i] - s.count;
    const int64_t from = std::max(at, begin);
    const int64_t to = std::min<int64_t>(first + count, p.spanEnd[i]);
    if (!s.exported()) {
      low = std::min(low, s.first + static_cast<uint32_t>(from - begin));
      high = std::max(high, s.first + static_cast<uint32_t>(to - begin));
    }
    at = to;
  }
  // The stretch is read into the end of `out`. Every stored record stands in the new
  // table, itself or through the exported record that replaces it, so each one lies
  // at or after its own place there, and moving the records to the front in order
  // overwrites none still to be moved: no copy of the stretch is made.
  const uint8_t* stored = nullptr;
  if (low < high) {
    if (!p.held.empty()) {
      stored = p.held.data() + size_t{low} * size;
    } else {
      const size_t bytes = size_t{high - low} * size;
      uint8_t* tail = out + static_cast<size_t>(count) * size - bytes;
      if (p.stored->ReadAt(kDbFileHeaderSize + int64_t{low} * static_cast<int64_t>(size), tail,
                           bytes) != bytes) {
        return false;
      }
      stored = tail;
    }
  }
  at = first;
  for (size_t i = span; at < first + count; ++i) {
    const Span& s = p.spans[i];
    const int64_t begin = p.spanEnd[i] - s.count;
    const int64_t from = std::max(at, begin);
    const int64_t to = std::min<int64_t>(first + count, p.spanEnd[i]);
    uint8_t* into = out + static_cast<size_t>(from - first) * size;
    if (s.exported()) {
      memcpy(into, p.exported.data() + size_t{s.number()} * size, size);
    } else {
      const uint32_t index = s.first + static_cast<uint32_t>(from - begin);
      const uint8_t* source = stored + size_t{index - low} * size;
      if (source != into) memmove(into, source, static_cast<size_t>(to - from) * size);
    }
    at = to;
  }
  return true;
}

size_t MergedData::ReadAt(int64_t offset, void* into, size_t size) const {
  const Plan& p = *plan_;
  const int64_t length = Size();
  if (size == 0 || offset < 0 || offset >= length) return 0;
  if (static_cast<uint64_t>(length - offset) < size) size = static_cast<size_t>(length - offset);
  uint8_t* out = static_cast<uint8_t*>(into);
  const int64_t end = offset + static_cast<int64_t>(size);
  const int64_t recordSize = static_cast<int64_t>(p.recordSize);
  const int64_t recordsEnd = kDbFileHeaderSize + p.count * recordSize;
  int64_t at = offset;
  if (at < kDbFileHeaderSize) {
    const int64_t n = std::min<int64_t>(end, kDbFileHeaderSize) - at;
    memcpy(out, p.header + at, static_cast<size_t>(n));
    at += n;
  }
  if (at < end && at < recordsEnd) {
    const int64_t to = std::min(end, recordsEnd);
    const int64_t first = (at - kDbFileHeaderSize) / recordSize;
    const int64_t last = (to - kDbFileHeaderSize + recordSize - 1) / recordSize;
    const int64_t skip = at - (kDbFileHeaderSize + first * recordSize);
    uint8_t* target = out + (at - offset);
    if (skip == 0 && (to - kDbFileHeaderSize) % recordSize == 0) {
      // Whole records, as the builds read them: formed in place.
      if (!FormRecords(first, last - first, target)) return static_cast<size_t>(at - offset);
    } else {
      std::vector<uint8_t> whole(static_cast<size_t>((last - first) * recordSize));
      if (!FormRecords(first, last - first, whole.data())) return static_cast<size_t>(at - offset);
      memcpy(target, whole.data() + skip, static_cast<size_t>(to - at));
    }
    at = to;
  }
  if (at < end) {
    // Past the new record area: the stored file's bytes, where they lie.
    const size_t n = static_cast<size_t>(end - at);
    const size_t got = p.stored->ReadAt(at, out + (at - offset), n);
    at += static_cast<int64_t>(got);
  }
  return static_cast<size_t>(at - offset);
}

ExportApplied ApplyExportTo(FILE* exportFile, const ExportHeader& exported,
                            const TableBytes& stored, const DbDefinition& definition,
                            std::unique_ptr<MergedData>* merged, RecordsTaken* taken) {
  merged->reset();
  uint8_t encoded[kDbFileHeaderSize];
  if (stored.ReadAt(0, encoded, sizeof encoded) != sizeof encoded) return ExportApplied::kFailed;
  DbFileHeader header = DbFileHeader::Decode(encoded);
  const int64_t length = stored.Size();
  if (exported.recordSize != header.itemSize) return ExportApplied::kApplied;
  const int32_t size = header.itemSize;
  // The key as TableKey takes it, from the same definition: looked up where the
  // table sorts.
  MergeKey key;
  key.lookupOffset = definition.fields[0].offset;
  key.fieldOffset = definition.fields[0].offset;
  key.width = definition.fields[0].width;
  auto inside = [size](int32_t offset, int32_t width) {
    return offset >= 0 && width >= 0 && int64_t{offset} + width <= size;
  };
  if (!(key.width > 0 && inside(key.fieldOffset, key.width))) return ExportApplied::kNotImported;
  auto plan = std::make_unique<MergedData::Plan>();
  if (!ReadExport(exportFile, exported, header.count, size, &plan->exported)) {
    return ExportApplied::kNotImported;
  }
  const int64_t count = static_cast<int64_t>(plan->exported.size() / static_cast<size_t>(size));
  if (count == 0) return ExportApplied::kApplied;

  plan->stored = &stored;
  plan->storedLength = length;
  plan->recordSize = static_cast<size_t>(size);
  const uint8_t* records = plan->exported.data();
  // The merge in parts, each noted in its own slice of the plan, the slices joined
  // afterwards. A part takes at most two spans per exported record it can take and
  // one more.
  const size_t parts = MergeParts(header.count, static_cast<size_t>(size));
  if (taken != nullptr) taken->Start(parts);
  std::vector<TakenSink<SliceSink>> slices;
  auto sinksFor = [&](const std::vector<size_t>& most) -> std::vector<TakenSink<SliceSink>>& {
    size_t room = 0;
    for (size_t m : most) room += 2 * m + 1;
    plan->spans.resize(room);
    slices.clear();
    size_t at = 0;
    for (size_t p = 0; p < most.size(); ++p) {
      slices.push_back(TakenSink<SliceSink>{
          SliceSink{plan->spans.data() + at, 2 * most[p] + 1, records, plan->recordSize}, taken,
          p});
      at += 2 * most[p] + 1;
    }
    return slices;
  };
  Merged result = StreamMergeInParts(stored, header, records, count, key, parts, sinksFor);
  if (result == Merged::kChanged) JoinSlices(slices, &plan->spans);
  if (result == Merged::kNotAscending) {
    // Replayed on the stored records read whole, which are then held.
    plan->spans.clear();
    if (taken != nullptr) taken->Start(1);  // told again from the start
    TakenSink<PlanSink> sink{PlanSink{&plan->spans, records, plan->recordSize}, taken, 0};
    plan->held.resize(static_cast<size_t>(int64_t{header.count} * size));
    if (!plan->held.empty() && stored.ReadAt(kDbFileHeaderSize, plan->held.data(),
                                             plan->held.size()) != plan->held.size()) {
      return ExportApplied::kFailed;
    }
    MergedTable table = MergeProbing(plan->held.data(), header.count, records, count, size, key);
    result = table.changed ? Merged::kChanged : Merged::kUnchanged;
    const uint8_t* heldBegin = plan->held.data();
    const uint8_t* heldEnd = heldBegin + plan->held.size();
    for (const uint8_t* record : table.records) {
      if (record >= heldBegin && record < heldEnd && !plan->held.empty()) {
        sink.Stored(static_cast<uint32_t>((record - heldBegin) / size), record, 1);
      } else {
        sink.Exported(record);
      }
    }
  }
  if (result == Merged::kFailed) return ExportApplied::kFailed;
  if (result == Merged::kUnchanged) return ExportApplied::kApplied;
  plan->spanEnd.reserve(plan->spans.size());
  int64_t total = 0;
  for (const Span& s : plan->spans)
    plan->spanEnd.push_back(static_cast<uint32_t>(total += s.count));
  plan->count = total;
  header.count = static_cast<int32_t>(total);
  header.modified = static_cast<int32_t>(time(nullptr));
  header.Encode(plan->header);
  *merged = std::make_unique<MergedData>(std::move(plan));
  return ExportApplied::kApplied;
}

MergeTold TellMerge(FILE* file, int64_t recordsAt, const DbFileHeader& header,
                    const uint8_t* exported, int64_t exportedCount, const MergeKey& key,
                    MergeObserver* observer) {
  if (exportedCount == 0) return MergeTold::kTold;
  if (key.lookupOffset == key.fieldOffset) {
    // The one-pass merge, as the import takes it. On a table found out of order it
    // gives up part way: what it told so far is withdrawn, and the probing merge
    // tells every record again, as the import then decides them.
    NoSink sink;
    const Merged merged = StreamMerge(FileBytes(file, 0, INT64_MAX), header, exported,
                                      exportedCount, key, &sink, recordsAt, observer);
    if (merged == Merged::kFailed) return MergeTold::kFailed;
    if (merged != Merged::kNotAscending) return MergeTold::kTold;
    observer->Restart();
  }
  std::vector<uint8_t> stored(static_cast<size_t>(int64_t{header.count} * header.itemSize));
  if (!stored.empty() &&
      platform::ReadFileAt(file, recordsAt, stored.data(), stored.size()) != stored.size()) {
    return MergeTold::kFailed;
  }
  MergeProbing(stored.data(), header.count, exported, exportedCount, header.itemSize, key,
               observer);
  return MergeTold::kTold;
}

}  // namespace teskar
