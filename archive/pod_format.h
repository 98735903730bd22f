// The two archive layouts as they lie on disk. A plain archive (.POD) is an 84-byte
// header and 40-byte directory entries; an extended one (.EPD) is a 272-byte header
// that opens with the bytes "dtxe" and 80-byte entries that also carry each file's
// time stamp and checksum. Every field is little-endian and fixed-width; texts are
// 8-bit and zero-terminated inside their fields.
//
// The records here are plain values. Encode and Decode move them to and from bytes
// field by field, so the in-memory layout of a record never matters. Encode writes
// zeros after every terminator; Decode copies each text field whole, so a caller can
// tell an unterminated field by its last byte.

#ifndef ARCHIVE_POD_FORMAT_H_
#define ARCHIVE_POD_FORMAT_H_

#include <cstddef>
#include <cstdint>

#include "foundation/little_endian.h"

namespace teskar {

// The first four bytes of an extended archive, "dtxe" read as a little-endian value.
constexpr uint32_t EpdMagic = 0x65787464;

constexpr size_t kPodHeaderSize = 84;
constexpr size_t kPodEntrySize = 40;
constexpr size_t kEpdHeaderSize = 272;
constexpr size_t kEpdEntrySize = 80;

constexpr size_t kPodDescriptionField = 80;
constexpr size_t kPodNameField = 32;
constexpr size_t kEpdDescriptionField = 256;
constexpr size_t kEpdNameField = 64;

// Plain header, at offset 0.
struct PodFileHeader {
  uint32_t entryCount = 0;
  char description[kPodDescriptionField] = {};
};

// Plain directory entry, at 84 + 40 x i.
struct PodFileEntry {
  char name[kPodNameField] = {};  // may hold folders separated by '\'
  uint32_t size = 0;
  uint32_t offset = 0;  // from the start of the archive file
};

// Extended header, at offset 0.
struct EpdFileHeader {
  uint32_t magic = EpdMagic;
  char description[kEpdDescriptionField] = {};
  uint32_t entryCount = 0;
  uint32_t reserved = 0;
  int32_t dataChecksum = 0;  // DataChecksum of everything after the directory
};

// Extended directory entry, at 272 + 80 x i.
struct EpdFileEntry {
  char name[kEpdNameField] = {};
  uint32_t size = 0;
  uint32_t offset = 0;
  int32_t time = 0;      // last write, seconds since 1970-01-01 00:00 UTC
  int32_t checksum = 0;  // EntryChecksum of the entry's bytes
};

// Each Encode fills exactly the record's size in bytes at `out`; each Decode reads
// exactly that many from `in`.
void EncodePodFileHeader(const PodFileHeader& header, uint8_t out[kPodHeaderSize]);
void DecodePodFileHeader(const uint8_t in[kPodHeaderSize], PodFileHeader* header);
void EncodePodFileEntry(const PodFileEntry& entry, uint8_t out[kPodEntrySize]);
void DecodePodFileEntry(const uint8_t in[kPodEntrySize], PodFileEntry* entry);
void EncodeEpdFileHeader(const EpdFileHeader& header, uint8_t out[kEpdHeaderSize]);
void DecodeEpdFileHeader(const uint8_t in[kEpdHeaderSize], EpdFileHeader* header);
void EncodeEpdFileEntry(const EpdFileEntry& entry, uint8_t out[kEpdEntrySize]);
void DecodeEpdFileEntry(const uint8_t in[kEpdEntrySize], EpdFileEntry* entry);

// Copies `text` into a field of `width` bytes: at most width - 1 characters, then
// zeros to the end of the field. Null counts as the empty text.
void StoreText(char* field, size_t width, const char* text);

// Length of the text in a field of `width` bytes, or `width` when the field holds no
// terminator.
size_t FieldTextLength(const char* field, size_t width);

}  // namespace teskar

#endif  // ARCHIVE_POD_FORMAT_H_
