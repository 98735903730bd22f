// The order of the pass: the merge first, then the sizes of the index files that
// the builds will make (one read of the merged records for all of them), so that
// the whole directory is laid out before a byte is written. Then the copied entries
// and the data file are written, and each index as its build finishes, in the
// catalogue's order, at its own offset: an index that sorts before the data file
// (WAYKEY.DBI before WAYPOINT.DBD) needs no holding back. A failed write does not
// stop the builds, so that the run reports the same steps before it fails.

#include "import/archive_pass.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "archive/archive_writer.h"
#include "archive/pod_entry.h"
#include "foundation/safe_point.h"
#include "import/import_statement.h"
#include "navdb/db_definition.h"
#include "navdb/db_file_header.h"
#include "navdb/db_index_header.h"
#include "navdb/dex_importer.h"
#include "navdb/entry_writer.h"
#include "navdb/export_header.h"
#include "navdb/export_import.h"
#include "navdb/pending_build.h"
#include "navdb/table_names.h"
#include "navdb/table_rebuild.h"
#include "platform/file_probe.h"
#include "platform/files.h"
#include "platform/stream_io.h"
#include "platform/thread_budget.h"

namespace teskar {

namespace {

const RunResult kInterrupted = RunResult::Of(RunResult::kFailed, kInterruptedText);

// The pieces of `bytes` between the offsets `bounds` (ascending, from 0 to the
// entry's size, at most kWriterPiece apart), read where they lie.
EntryPieces PiecesOf(const TableBytes& bytes, const std::vector<int64_t>& bounds) {
  EntryPieces pieces;
  pieces.count = bounds.size() - 1;
  pieces.length = [&bounds](size_t k) { return static_cast<size_t>(bounds[k + 1] - bounds[k]); };
  pieces.fill = [&bytes, &bounds](size_t k, uint8_t* into, uint8_t* before) {
    const int64_t at = bounds[k];
    const size_t n = static_cast<size_t>(bounds[k + 1] - at);
    if (k > 0 && bytes.ReadAt(at - 1, before, 1) != 1) return false;
    return bytes.ReadAt(at, into, n) == n;
  };
  return pieces;
}

// Offsets of pieces of kWriterPiece bytes over `size` bytes.
std::vector<int64_t> EvenBounds(int64_t size) {
  std::vector<int64_t> bounds;
  for (int64_t at = 0; at < size; at += static_cast<int64_t>(kWriterPiece)) bounds.push_back(at);
  bounds.push_back(size);
  return bounds;
}

// Offsets of pieces over a data file: its header, whole records, then what follows
// them, so that every piece of records is formed in place.
std::vector<int64_t> DataBounds(int64_t size, int32_t recordSize, int64_t records) {
  std::vector<int64_t> bounds{0};
  if (size <= kDbFileHeaderSize || recordSize <= 0 ||
      static_cast<size_t>(recordSize) > kWriterPiece) {
    return EvenBounds(size);
  }
  bounds.push_back(kDbFileHeaderSize);
  const int64_t step =
      static_cast<int64_t>(kWriterPiece / static_cast<size_t>(recordSize)) * recordSize;
  const int64_t recordsEnd = std::min(size, kDbFileHeaderSize + records * recordSize);
  for (int64_t at = kDbFileHeaderSize + step; at < recordsEnd; at += step) bounds.push_back(at);
  if (recordsEnd > kDbFileHeaderSize) bounds.push_back(recordsEnd);
  for (int64_t at = recordsEnd + static_cast<int64_t>(kWriterPiece); at < size;
       at += static_cast<int64_t>(kWriterPiece)) {
    bounds.push_back(at);
  }
  if (bounds.back() != size) bounds.push_back(size);
  return bounds;
}

// The data file as the builds read it while it is written into the new archive on
// another thread: the merged table until then, the written entry from then on. Both
// hold the same bytes. A read that reaches the last record waits for the written
// entry, so that no build lays out its index (its largest arrays) before the merge's
// memory is let go: the builds then hold no more at once than when they start after
// the data file is written.
class MergedThenWritten : public TableBytes {
 public:
  // `last` is the offset of the last record's last byte.
  MergedThenWritten(const TableBytes* merged, int64_t last)
      : merged_(merged), size_(merged->Size()), last_(last) {}
  int64_t Size() const override { return size_; }
  size_t ReadAt(int64_t offset, void* into, size_t size) const override {
    std::unique_lock<std::mutex> lock(mutex_);
    if (offset + static_cast<int64_t>(size) > last_) {
      switched_.wait(lock, [this] { return next_ != nullptr; });
    }
    const TableBytes* from = next_ != nullptr ? next_ : merged_;
    const bool counted = next_ == nullptr;
    if (counted) ++reading_;
    lock.unlock();
    const size_t read = from->ReadAt(offset, into, size);
    if (counted) {
      lock.lock();
      if (--reading_ == 0) idle_.notify_all();
    }
    return read;
  }
  // Reads go to `next` from now on: the written entry, or the merged table itself
  // when the entry could not be written. Once this returns, a read that started
  // before it has ended.
  void Switch(const TableBytes* next) {
    std::unique_lock<std::mutex> lock(mutex_);
    next_ = next;
    switched_.notify_all();
    idle_.wait(lock, [this] { return reading_ == 0; });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable switched_;
  mutable std::condition_variable idle_;
  mutable int reading_ = 0;
  const TableBytes* merged_;
  const int64_t size_;
  const int64_t last_;
  const TableBytes* next_ = nullptr;
};

// The sizes of the index files counted as the merge takes the records, a count for
// each part of the merge, joined at the end.
class CountedSizes : public RecordsTaken {
 public:
  CountedSizes(const DbDefinition& definitionForIndex, int32_t recordSize,
               const std::vector<PendingBuild::IndexToSize>& indexes)
      : definition_(definitionForIndex), recordSize_(recordSize), indexes_(indexes) {}
  void Start(size_t parts) override {
    counts_.clear();
    for (size_t p = 0; p < parts; ++p) {
      counts_.push_back(
          std::make_unique<PendingBuild::SizeCount>(definition_, recordSize_, indexes_));
    }
  }
  void Taken(size_t part, const uint8_t* records, size_t count) override {
    counts_[part]->Add(records, count);
  }
  // REQUIRES: Start() was called.
  std::vector<int64_t> Sizes() {
    for (size_t p = 1; p < counts_.size(); ++p) counts_[0]->Join(*counts_[p]);
    counts_.resize(1);
    return counts_[0]->Sizes();
  }
  bool started() const { return !counts_.empty(); }

 private:
  const DbDefinition& definition_;
  const int32_t recordSize_;
  const std::vector<PendingBuild::IndexToSize>& indexes_;
  std::vector<std::unique_ptr<PendingBuild::SizeCount>> counts_;
};

// The index files the builds make, written to every entry of the new archive that
// stands for them; an index the old archive lacked goes nowhere.
class EntryIndexOutput : public IndexOutput {
 public:
  EntryIndexOutput(ArchiveWriter* writer, const std::map<std::string, std::vector<size_t>>* slots,
                   bool* failed)
      : writer_(writer), slots_(slots), failed_(failed) {}

  bool WriteIndex(const char* indexPath, const uint8_t* header,
                  const IndexPieces& entries) override {
    const auto found = slots_->find(FileOfName(indexPath));
    if (found == slots_->end() || *failed_) return true;
    EntryPieces pieces;
    pieces.count = 1 + entries.count();
    pieces.length = [&entries](size_t k) {
      return k == 0 ? static_cast<size_t>(kDbIndexHeaderSize) : entries.Length(k - 1);
    };
    pieces.fill = [&entries, header](size_t k, uint8_t* into, uint8_t* before) {
      if (k == 0) {
        memcpy(into, header, kDbIndexHeaderSize);
        return true;
      }
      entries.Form(k - 1, into);
      *before = k == 1 ? header[kDbIndexHeaderSize - 1] : entries.LastByte(k - 2);
      return true;
    };
    // The entries are gathered in the layout's order, which is slower than the write:
    // as many pieces in hand as a layout has threads (eight instead of four on all
    // processors of the bench's machine, 4% off a million waypoints).
    pieces.inFlight = platform::ThreadsFor(platform::ParallelWork::kLayout);
    // A failed write fails the run once the builds have made their reports; an
    // interrupt stops the builds at once.
    for (size_t slot : found->second) {
      if (!writer_->WriteEntry(slot, pieces)) {
        *failed_ = true;
        return !InterruptRequested();
      }
    }
    return true;
  }

 private:
  ArchiveWriter* writer_;
  const std::map<std::string, std::vector<size_t>>* slots_;
  bool* failed_;
};

}  // namespace

ArchivePass::ArchivePass(const TableKind& kind, Reporter* reporter)
    : kind_(kind), reporter_(reporter) {}

ArchivePass::~ArchivePass() = default;

std::optional<RunResult> ArchivePass::Open(const std::string& archivePath, const char* exportPath) {
  archivePath_ = archivePath;
  source_ = std::make_unique<PodArchive>(archivePath.c_str());
  if (!source_->IsMounted()) {
    // Only an archive that is in neither form ends quietly: one that is there but
    // cannot be read or mounted is damaged, and the user must hear of it. Without a
    // file handle left, the run cannot even tell, and says so too.
    if (!ArchiveExists(archivePath) && platform::CanOpenMoreFiles()) {
      return RunResult::Of(RunResult::kNothingToDo);
    }
    return RunResult::Failed(kCannotExtractText, kind_.displayName);
  }
  // A read-only archive is the user's way of keeping a table as it is.
  if (!platform::MayReplace(source_->FilePath())) {
    return RunResult::Failed(kCannotRebuildText, kind_.displayName);
  }
  source_->GetDescription(description_);
  entries_ = std::make_unique<TableEntries>(*source_);
  // The step is reported before the refusal, as when the run unpacked the files.
  const bool refused = EntriesRefused(*entries_, "", exportPath);
  char step[128];
  snprintf(step, sizeof step, "Extracting files from %s pod file...", kind_.displayName);
  reporter_->ReportStep(step);
  if (refused) return RunResult::Failed(kCannotExtractText, kind_.displayName);
  // The file as it was found: the upper-cased path could name another file where
  // the folders above it differ only by case.
  file_ = platform::FileHandle(source_->FilePath(), "rb");
  if (!file_) return RunResult::Failed(kCannotExtractText, kind_.displayName);
  platform::MakeUnbuffered(file_.get());
  if (InterruptRequested()) return kInterrupted;
  const int64_t dataEntry = entries_->EntryOf(kind_.dataFile);
  const int64_t definitionEntry = entries_->EntryOf(DefinitionPathBeside(kind_.dataFile));
  if (dataEntry < 0 || definitionEntry < 0) {
    return RunResult::Failed(kCannotExtractText, kind_.displayName);
  }
  PodEntry entry;
  source_->GetEntry(static_cast<uint32_t>(dataEntry), &entry);
  data_ = std::make_unique<FileBytes>(file_.get(), entry.Offset(), entry.Size());
  source_->GetEntry(static_cast<uint32_t>(definitionEntry), &entry);
  definition_ = std::make_unique<FileBytes>(file_.get(), entry.Offset(), entry.Size());
  return std::nullopt;
}

int32_t ArchivePass::ItemSize() const {
  uint8_t encoded[kDbFileHeaderSize];
  if (data_->ReadAt(0, encoded, sizeof encoded) != sizeof encoded) return 0;
  const DbFileHeader header = DbFileHeader::Decode(encoded);
  return header.FitsFile(data_->Size()) ? header.itemSize : 0;
}

RunResult ArchivePass::Import(const char* exportFile) {
  DexImporter importer;
  importer.SetReporter(reporter_);
  reporter_->ReportStep("Importing .DEX file into database records...");

  // The definition as the builds read it, and the index files they would make.
  DbDefinition forIndex;
  ReadDefinitionForIndex(*definition_, &forIndex);
  std::vector<PendingBuild::IndexToSize> wanted;
  for (int k = 0; k < kind_.indexCount; ++k) {
    const IndexFile& index = kind_.indexes[k];
    wanted.push_back({index.kind, index.field, index.secondField});
  }

  // The import, as DexImporter::ImportDex makes it on the files: a data file whose
  // header does not fit it is not opened, which fails the run when it repacks. The
  // sizes of the index files are counted as the merge takes the records.
  std::unique_ptr<MergedData> merged;
  std::unique_ptr<CountedSizes> counted;
  bool imported = false;
  {
    platform::FileHandle exported(exportFile, "rb");
    ExportHeader header;
    if (!exported) {
      // The caller read this file a moment ago; an export that is there but does
      // not open again is a fault.
      if (platform::FileSize(exportFile) >= 0) importer.NoteWriteFailure();
    } else if (ReadExportHeader(exported.get(), &header) && header.HasTerminatedName()) {
      const int32_t itemSize = ItemSize();
      if (itemSize == 0) {
        importer.NoteWriteFailure();
      } else {
        DbDefinition definition;
        ReadDefinition(*definition_, &definition);
        counted = std::make_unique<CountedSizes>(forIndex, itemSize, wanted);
        const ExportApplied applied =
            ApplyExportTo(exported.get(), header, *data_, definition, &merged, counted.get());
        if (applied == ExportApplied::kFailed) importer.NoteWriteFailure();
        imported = applied == ExportApplied::kApplied;
      }
    }
  }
  if (AtSafePoint()) return kInterrupted;
  const TableBytes& data = merged != nullptr ? static_cast<const TableBytes&>(*merged) : *data_;

  // The entries of the new archive: every entry of the old one, but the index files
  // whose builds refuse to make them.
  std::map<std::string, int64_t> indexSizes;
  if (imported) {
    // A table the merge left as it was is counted in a read of its own.
    const std::vector<int64_t> sizes = merged != nullptr && counted != nullptr && counted->started()
                                           ? counted->Sizes()
                                           : PendingBuild::IndexFileSizes(data, forIndex, wanted);
    for (int k = 0; k < kind_.indexCount; ++k) {
      indexSizes[FileOfName(kind_.indexes[k].path)] = sizes[static_cast<size_t>(k)];
    }
  }
  const std::string dataFile = FileOfName(kind_.dataFile);
  std::vector<ArchiveWriter::Planned> planned;
  bool fits = true;
  for (uint32_t i = 0; i < entries_->count(); ++i) {
    const std::string& file = entries_->File(i);
    int64_t size;
    if (file == dataFile) {
      size = data.Size();
    } else if (indexSizes.count(file) != 0) {
      size = indexSizes[file];
      if (size < 0) continue;
    } else {
      PodEntry entry;
      source_->GetEntry(static_cast<uint32_t>(entries_->EntryOf(file)), &entry);
      size = entry.Size();
    }
    if (size > UINT32_MAX) fits = false;
    planned.push_back({entries_->Name(i), static_cast<uint32_t>(size), i});
  }

  // The new archive beside the old one, under the name WriteEpd gives it.
  std::string base = archivePath_;
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos && base.find_first_of("\\/", dot) == std::string::npos) {
    base.resize(dot);
  }
  const std::string target = base + ".EPD";
  const std::string previous = platform::FileSize(target.c_str()) >= 0 ? target : base + ".POD";
  ArchiveWriter writer;
  bool failed = !fits || !writer.Begin(target, previous, description_, std::move(planned));

  // The copied entries and the data file, now; the indexes as they are built.
  std::map<std::string, std::vector<size_t>> indexSlots;
  std::vector<int64_t> dataBounds = EvenBounds(data.Size());
  int64_t recordsEnd = data.Size();
  if (merged != nullptr) {
    uint8_t encoded[kDbFileHeaderSize];
    data.ReadAt(0, encoded, sizeof encoded);
    const DbFileHeader header = DbFileHeader::Decode(encoded);
    dataBounds = DataBounds(data.Size(), header.itemSize, header.count);
    recordsEnd = kDbFileHeaderSize + int64_t{header.count} * header.itemSize;
  }
  // The data file as written into the new archive: the builds read it there, and
  // the merge's records are let go before they take their memory. Where processors
  // are to spare, it is written on a thread of its own while the first builds read
  // the merged table, unless the merge holds the whole stored table.
  std::unique_ptr<FileBytes> stored;
  size_t dataSlot = SIZE_MAX;
  for (size_t w = 0; !failed && w < writer.entries().size(); ++w) {
    const uint32_t i = static_cast<uint32_t>(writer.entries()[w].tag);
    const std::string& file = entries_->File(i);
    if (indexSizes.count(file) != 0) {
      indexSlots[file].push_back(w);
      continue;
    }
    if (file == dataFile) {
      if (dataSlot == SIZE_MAX) {
        dataSlot = w;
        stored = std::make_unique<FileBytes>(writer.file(), writer.entries()[w].offset,
                                             writer.entries()[w].size);
      } else {
        failed = !writer.WriteEntry(w, PiecesOf(data, dataBounds));
      }
      continue;
    }
    PodEntry entry;
    source_->GetEntry(static_cast<uint32_t>(entries_->EntryOf(file)), &entry);
    const FileBytes bytes(file_.get(), entry.Offset(), entry.Size());
    failed = !writer.WriteEntry(w, PiecesOf(bytes, EvenBounds(entry.Size())));
  }
  const bool beside = !failed && imported && dataSlot != SIZE_MAX && merged != nullptr &&
                      !merged->HoldsStoredRecords() &&
                      platform::ThreadsFor(platform::ParallelWork::kDataWriting, data.Size()) > 1;
  bool dataWritten = false;
  if (!failed && dataSlot != SIZE_MAX && !beside) {
    dataWritten = writer.WriteEntry(dataSlot, PiecesOf(data, dataBounds));
    failed = !dataWritten;
  }
  if (InterruptRequested()) return kInterrupted;

  if (imported && !AtSafePoint()) {
    EntryIndexOutput output(&writer, &indexSlots, &failed);
    if (beside) {
      MergedThenWritten reading(&data, recordsEnd - 1);
      std::thread dataWriter([&] {
        try {
          dataWritten = writer.WriteEntry(dataSlot, PiecesOf(data, dataBounds));
        } catch (...) {
          dataWritten = false;  // out of memory: the run fails as a failed write would
        }
        // After a failed write the builds go on reading the merge, so that the run
        // reports the same steps before it fails.
        reading.Switch(dataWritten ? stored.get() : &data);
        if (dataWritten) merged.reset();
      });
      // However the builds end, the data file's thread is waited for.
      struct JoinAtEnd {
        std::thread& thread;
        ~JoinAtEnd() {
          if (thread.joinable()) thread.join();
        }
      } joinAtEnd{dataWriter};
      RebuildTableIndexesInto(kind_, &importer, reading, forIndex, &output);
      dataWriter.join();
      failed = failed || !dataWritten;
    } else {
      const TableBytes& built = dataWritten ? static_cast<const TableBytes&>(*stored) : data;
      if (dataWritten) merged.reset();  // `data` is not read again
      RebuildTableIndexesInto(kind_, &importer, built, forIndex, &output);
    }
  }
  if (AtSafePoint()) return kInterrupted;

  char step[128];
  snprintf(step, sizeof step, "Rebuilding %s pod file...", kind_.displayName);
  reporter_->ReportStep(step);
  // Files that could not be formed in full would be packed as if they were sound:
  // the previous archive stays instead.
  // The old archive is read no more; Windows replaces no file that is open.
  bool written = !failed && !importer.WriteFailed();
  merged.reset();
  file_.Close();
  written = written && writer.Commit();
  if (!written) {
    writer.Abandon();
    if (InterruptRequested()) return kInterrupted;
    return RunResult::Failed(kCannotRebuildText, kind_.displayName);
  }
  // The new archive is in place: from here on an interrupt changes nothing, and the
  // run ends as it would have.
  return RunResult::Of(RunResult::kCompleted);
}

}  // namespace teskar
