// A table's data file read into memory once, for the index builds of one rebuild:
// the builds all read the same unchanging file, so each would otherwise read it
// whole again. While a HeldDataFile is alive, builds on this thread that name the
// same data file take its header and records from memory instead of the file;
// nothing else about a build changes (its definition is still read from disk).
//
// The hold is only an optimisation: when the file cannot be opened or read, or its
// header marks it as damaged, nothing is held and every build reads the file itself
// as it would without a hold, meeting and reporting the same faults.

#ifndef NAVDB_HELD_DATA_FILE_H_
#define NAVDB_HELD_DATA_FILE_H_

#include <cstdint>
#include <string>
#include <vector>

class HeldDataFile {
 public:
  // Reads `dataPath`: its header and the whole records its header counts that the
  // file holds, in large pieces. Memory: about the size of those records.
  explicit HeldDataFile(const char* dataPath);
  ~HeldDataFile();
  HeldDataFile(const HeldDataFile&) = delete;
  HeldDataFile& operator=(const HeldDataFile&) = delete;

  // The hold of this thread for a data file named exactly `dataPath`, or null when
  // there is none or it holds nothing.
  static const HeldDataFile* Find(const char* dataPath);

  // The file's size as it was when read.
  int64_t fileSize() const { return fileSize_; }
  // The header's bytes (kDbFileHeaderSize of them) followed by the records held.
  const uint8_t* bytes() const { return bytes_.data(); }
  // How many whole records of `recordSize` bytes follow the header in memory.
  int64_t RecordsHeld(int32_t recordSize) const;

 private:
  std::string path_;
  bool held_ = false;
  int64_t fileSize_ = -1;
  std::vector<uint8_t> bytes_;
  const HeldDataFile* previous_;
};

#endif  // NAVDB_HELD_DATA_FILE_H_
