// Field access by tag. Doubles go through their bit pattern so that the bytes are
// the same on every host.

#include "sample/record_fields.h"

#include <cstring>

#include "sample/generator_end.h"

// Moves values between C++ types and the bytes of a record. The writer and reader methods look a
// tag up through Sized, which yields the field's offset and checks the width of numbers, and then
// use the little-endian helpers or copy text. The helpers build values by shifting, so the host's
// own byte order does not matter.
void PutLittle32(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value >> 16);
  p[3] = static_cast<uint8_t>(value >> 24);
}

uint32_t GetLittle32(const uint8_t* p) {
  // Each byte is widened before its shift; as a plain int, a high byte of 0x80 or more would be
  // shifted into the sign bit.
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void PutLittleDouble(uint8_t* p, double value) {
  uint64_t bits;
  memcpy(&bits, &value, sizeof bits);
  // 1.0 has the bits 0x3FF0000000000000, so p[6] becomes F0, p[7] becomes 3F and the rest 0.
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(bits >> (8 * i));
}

double GetLittleDouble(const uint8_t* p) {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= uint64_t{p[i]} << (8 * i);
  double value;
  memcpy(&value, &bits, sizeof value);
  return value;
}

namespace {

// A width of 0 accepts a field of any width, as texts need; any other mismatch ends the program
// before neighbouring fields are touched.
const SampleField& Sized(const TableLayout& layout, const char* tag, int width) {
  const SampleField& field = layout.Field(tag);
  if (width > 0 && field.width != width) {
    FatalError("A sample field is written with a width its layout does not give it.");
  }
  return field;
}

}  // namespace

void RecordWriter::Text(const char* tag, const std::string& text) {
  const SampleField& field = Sized(layout_, tag, 0);
  uint8_t* p = record_ + field.offset;
  // Clearing the whole field first supplies the terminator and removes what a longer earlier text
  // left behind.
  memset(p, 0, field.width);
  // In a field of 8 bytes, a text of 7 is kept whole and one of 8 is cut to 7.
  size_t n = text.size() < static_cast<size_t>(field.width) ? text.size() : field.width - 1;
  // A zero byte inside the text would end it early; it never comes from the data.
  memcpy(p, text.data(), n);
}

void RecordWriter::Double(const char* tag, double value) {
  PutLittleDouble(record_ + Sized(layout_, tag, 8).offset, value);
}

void RecordWriter::Int32(const char* tag, int32_t value) {
  PutLittle32(record_ + Sized(layout_, tag, 4).offset, static_cast<uint32_t>(value));
}

void RecordWriter::Byte(const char* tag, uint8_t value) {
  record_[Sized(layout_, tag, 1).offset] = value;
}

std::string RecordReader::Text(const char* tag) const {
  const SampleField& field = Sized(layout_, tag, 0);
  const char* p = reinterpret_cast<const char*>(record_ + field.offset);
  size_t n = 0;
  while (n < static_cast<size_t>(field.width) && p[n] != '\0') ++n;
  return std::string(p, n);
}

double RecordReader::Double(const char* tag) const {
  return GetLittleDouble(record_ + Sized(layout_, tag, 8).offset);
}

int32_t RecordReader::Int32(const char* tag) const {
  return static_cast<int32_t>(GetLittle32(record_ + Sized(layout_, tag, 4).offset));
}

uint8_t RecordReader::Byte(const char* tag) const { return record_[Sized(layout_, tag, 1).offset]; }
