// Records read one after the other from a file, in large pieces, so that memory does
// not grow with the table: the records of a data file inside an archive, of an
// unpacked data file, or of an export.

#ifndef TESKDB_RECORD_STREAM_H_
#define TESKDB_RECORD_STREAM_H_

#include <cstdint>
#include <cstdio>
#include <vector>

class RecordStream {
 public:
  // The `count` records of `size` bytes that lie back to back from byte `offset` of
  // the open `file`, which must stay open as long as the object.
  // REQUIRES: size > 0, count >= 0.
  RecordStream(FILE* file, int64_t offset, int64_t count, int32_t size);

  // The next record, or null after the last one. Ends the command (status 2) when
  // the file cannot be read, and (130) when the user asks to stop.
  const uint8_t* Next();
  // The number of the record Next() returned last, counting from 1.
  int64_t number() const { return number_; }

 private:
  FILE* file_;
  int64_t offset_;
  int64_t count_;
  size_t size_;
  std::vector<uint8_t> piece_;
  size_t inPiece_ = 0;  // records in the piece
  size_t next_ = 0;     // the piece's next record
  int64_t number_ = 0;
};

#endif  // TESKDB_RECORD_STREAM_H_
