// Reading and writing one field of a fixed-size record by its tag, in the layouts of
// table_layouts.h: texts zero-padded to the field's width, doubles and integers
// little-endian. Writers never leave a field without its terminator: a text as long
// as the field or longer is cut to width - 1 bytes, so no key ends up joined to the
// bytes that follow it.

#ifndef SAMPLE_RECORD_FIELDS_H_
#define SAMPLE_RECORD_FIELDS_H_

#include <cstdint>
#include <string>

#include "sample/table_layouts.h"

class RecordWriter {
 public:
  // Writes into `record`, which must hold layout.recordSize bytes.
  RecordWriter(const TableLayout& layout, uint8_t* record) : layout_(layout), record_(record) {}

  void Text(const char* tag, const std::string& text);
  void Double(const char* tag, double value);
  void Int32(const char* tag, int32_t value);
  void Byte(const char* tag, uint8_t value);

 private:
  const TableLayout& layout_;
  uint8_t* record_;
};

class RecordReader {
 public:
  RecordReader(const TableLayout& layout, const uint8_t* record)
      : layout_(layout), record_(record) {}

  // The text up to its terminator or the field's end.
  std::string Text(const char* tag) const;
  double Double(const char* tag) const;
  int32_t Int32(const char* tag) const;
  uint8_t Byte(const char* tag) const;

 private:
  const TableLayout& layout_;
  const uint8_t* record_;
};

// Little-endian helpers, shared with the writers of whole files.
void PutLittle32(uint8_t* p, uint32_t value);
uint32_t GetLittle32(const uint8_t* p);
void PutLittleDouble(uint8_t* p, double value);
double GetLittleDouble(const uint8_t* p);

#endif  // SAMPLE_RECORD_FIELDS_H_
