// Field-by-field moves between the archive records and their bytes on disk.

#include "archive/pod_format.h"

#include <cstring>

namespace teskar {

namespace {

// A text field as stored: its text up to the terminator, zeros after it. A field
// without a terminator is stored whole.
void PutField(uint8_t* out, const char* field, size_t width) {
  // Bytes a record holds after its terminator must not reach the file: a 5-byte field "AB", zero,
  // "xy" is stored as "AB" and three zeros.
  size_t length = FieldTextLength(field, width);
  memcpy(out, field, length);
  memset(out + length, 0, width - length);
}

// The copy may lack a terminator, so measure it with FieldTextLength before using it as a C
// string.
void GetField(const uint8_t* in, char* field, size_t width) { memcpy(field, in, width); }

}  // namespace

size_t FieldTextLength(const char* field, size_t width) {
  // The search stops after `width` bytes, so an unterminated field is not read past its end, as
  // strlen would.
  const void* end = memchr(field, '\0', width);
  return end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - field) : width;
}

void StoreText(char* field, size_t width, const char* text) {
  size_t length = 0;
  if (text != nullptr) {
    while (length + 1 < width && text[length] != '\0') ++length;
    memcpy(field, text, length);
  }
  // The loop stops at width - 1, so at least one zero follows: 40 characters into a 32-byte field
  // keep 31.
  memset(field + length, 0, width - length);
}

void EncodePodFileHeader(const PodFileHeader& header, uint8_t out[kPodHeaderSize]) {
  StoreU32(out, header.entryCount);
  PutField(out + 4, header.description, kPodDescriptionField);
}

void DecodePodFileHeader(const uint8_t in[kPodHeaderSize], PodFileHeader* header) {
  // The count is taken as found; nothing here bounds it by the file's size.
  header->entryCount = LoadU32(in);
  GetField(in + 4, header->description, kPodDescriptionField);
}

void EncodePodFileEntry(const PodFileEntry& entry, uint8_t out[kPodEntrySize]) {
  PutField(out, entry.name, kPodNameField);
  StoreU32(out + 32, entry.size);
  StoreU32(out + 36, entry.offset);
}

void DecodePodFileEntry(const uint8_t in[kPodEntrySize], PodFileEntry* entry) {
  GetField(in, entry->name, kPodNameField);
  entry->size = LoadU32(in + 32);
  entry->offset = LoadU32(in + 36);
}

void EncodeEpdFileHeader(const EpdFileHeader& header, uint8_t out[kEpdHeaderSize]) {
  StoreU32(out, header.magic);
  PutField(out + 4, header.description, kEpdDescriptionField);
  // The description starts after the 4-byte magic, so the count lies at 4 + 256 = 260.
  StoreU32(out + 260, header.entryCount);
  StoreU32(out + 264, header.reserved);
  StoreI32(out + 268, header.dataChecksum);
}

void DecodeEpdFileHeader(const uint8_t in[kEpdHeaderSize], EpdFileHeader* header) {
  // A wrong magic is not rejected here; the caller has to compare it with EpdMagic.
  header->magic = LoadU32(in);
  GetField(in + 4, header->description, kEpdDescriptionField);
  header->entryCount = LoadU32(in + 260);
  header->reserved = LoadU32(in + 264);
  header->dataChecksum = LoadI32(in + 268);
}

void EncodeEpdFileEntry(const EpdFileEntry& entry, uint8_t out[kEpdEntrySize]) {
  PutField(out, entry.name, kEpdNameField);
  StoreU32(out + 64, entry.size);
  StoreU32(out + 68, entry.offset);
  StoreI32(out + 72, entry.time);
  StoreI32(out + 76, entry.checksum);
}

void DecodeEpdFileEntry(const uint8_t in[kEpdEntrySize], EpdFileEntry* entry) {
  GetField(in, entry->name, kEpdNameField);
  entry->size = LoadU32(in + 64);
  // Size and offset are unchecked, and their 32-bit sum can wrap: 0xFFFFFFF0 + 0x20 gives 0x10.
  entry->offset = LoadU32(in + 68);
  entry->time = LoadI32(in + 72);
  entry->checksum = LoadI32(in + 76);
}

}  // namespace teskar
