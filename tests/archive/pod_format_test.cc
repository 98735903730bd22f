// The fixed layouts: every field at its offset, little-endian, zeros after the
// terminators whatever the record held there, and each decode the inverse of its
// encode.

#include "archive/pod_format.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/test_files.h"

using namespace teskar;

namespace {

using testing_files::Bytes;
using testing_files::GetU32;

TEST(PodFormatTest, ExtendedHeaderFieldsAtTheirOffsets) {
  EpdFileHeader header;
  memset(header.description, 'x', sizeof header.description);  // noise after the text
  // strcpy overwrites only nine bytes, the text and its terminator; the rest of the field stays
  // 'x' and must not reach the encoded bytes.
  strcpy(header.description, "Airports");
  header.entryCount = 0x01020304;
  header.reserved = 0xA1B2C3D4;
  header.dataChecksum = -2;
  // The buffer starts as 0xEE, so a byte the encoder skips cannot pass for a written zero.
  Bytes b(kEpdHeaderSize, 0xEE);
  EncodeEpdFileHeader(header, b.data());
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "dtxe");
  EXPECT_EQ(GetU32(b, 0), EpdMagic);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[4])), "Airports");
  // The field covers bytes 4 to 259, and the eight letters of "Airports" end at 11, so the zeros
  // must begin at 12.
  for (size_t i = 4 + 8; i < 260; ++i) ASSERT_EQ(b[i], 0) << "description byte " << i;
  // Low byte first: 0x01020304 is stored as 04 03 02 01, which puts 04 at 260 and 01 at 263.
  EXPECT_EQ(b[260], 0x04);
  EXPECT_EQ(b[263], 0x01);
  EXPECT_EQ(GetU32(b, 264), 0xA1B2C3D4u);
  // The checksum is signed in the record; -2 is stored as its two's complement pattern and must
  // come back as -2 below.
  EXPECT_EQ(GetU32(b, 268), 0xFFFFFFFEu);

  EpdFileHeader back;
  DecodeEpdFileHeader(b.data(), &back);
  EXPECT_EQ(back.magic, EpdMagic);
  EXPECT_STREQ(back.description, "Airports");
  EXPECT_EQ(back.entryCount, header.entryCount);
  EXPECT_EQ(back.reserved, header.reserved);
  EXPECT_EQ(back.dataChecksum, -2);
}

TEST(PodFormatTest, ExtendedEntryFieldsAtTheirOffsets) {
  EpdFileEntry entry;
  memset(entry.name, 'y', sizeof entry.name);
  strcpy(entry.name, "DATABASE\\AIRPORT.DBD");
  entry.size = 1000;
  entry.offset = 0x10203040;
  entry.time = -1;
  entry.checksum = 0x7FFFFFFF;
  Bytes b(kEpdEntrySize, 0xEE);
  EncodeEpdFileEntry(entry, b.data());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[0])), "DATABASE\\AIRPORT.DBD");
  // The name takes 20 of its 64 bytes; the padding up to the size field at 64 must be zero
  // although the record held 'y' there.
  for (size_t i = 20; i < 64; ++i) ASSERT_EQ(b[i], 0) << "name byte " << i;
  EXPECT_EQ(GetU32(b, 64), 1000u);
  EXPECT_EQ(GetU32(b, 68), 0x10203040u);
  EXPECT_EQ(GetU32(b, 72), 0xFFFFFFFFu);
  EXPECT_EQ(GetU32(b, 76), 0x7FFFFFFFu);

  EpdFileEntry back;
  DecodeEpdFileEntry(b.data(), &back);
  EXPECT_STREQ(back.name, entry.name);
  EXPECT_EQ(back.size, entry.size);
  EXPECT_EQ(back.offset, entry.offset);
  EXPECT_EQ(back.time, -1);
  EXPECT_EQ(back.checksum, 0x7FFFFFFF);
}

// Unlike the extended header, this one has no magic: the count stands at 0 and the description
// fills bytes 4 to 83. An entry has a name field of 32 bytes, then size and offset, with no time
// or checksum.
TEST(PodFormatTest, PlainHeaderAndEntryFieldsAtTheirOffsets) {
  PodFileHeader header;
  header.entryCount = 7;
  strcpy(header.description, "Navaids");
  Bytes h(kPodHeaderSize, 0xEE);
  EncodePodFileHeader(header, h.data());
  EXPECT_EQ(GetU32(h, 0), 7u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&h[4])), "Navaids");
  for (size_t i = 4 + 7; i < 84; ++i) ASSERT_EQ(h[i], 0);

  PodFileEntry entry;
  strcpy(entry.name, "DATABASE\\NAVAID.DBI");
  entry.size = 0x00ABCDEF;
  entry.offset = 124;
  Bytes e(kPodEntrySize, 0xEE);
  EncodePodFileEntry(entry, e.data());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&e[0])), "DATABASE\\NAVAID.DBI");
  // "DATABASE\NAVAID.DBI" is 19 characters long, so zeros run from 19 to the end of the name
  // field.
  for (size_t i = 19; i < 32; ++i) ASSERT_EQ(e[i], 0);
  EXPECT_EQ(GetU32(e, 32), 0x00ABCDEFu);
  EXPECT_EQ(GetU32(e, 36), 124u);

  PodFileHeader headerBack;
  DecodePodFileHeader(h.data(), &headerBack);
  EXPECT_EQ(headerBack.entryCount, 7u);
  EXPECT_STREQ(headerBack.description, "Navaids");
  PodFileEntry entryBack;
  DecodePodFileEntry(e.data(), &entryBack);
  EXPECT_STREQ(entryBack.name, entry.name);
  EXPECT_EQ(entryBack.size, entry.size);
  EXPECT_EQ(entryBack.offset, entry.offset);
}

TEST(PodFormatTest, TextFieldsKeepRoomForTheirTerminator) {
  char field[8];
  memset(field, 'z', sizeof field);
  // Ten letters into eight bytes: seven are kept and the last byte is the terminator.
  StoreText(field, sizeof field, "ABCDEFGHIJ");
  EXPECT_STREQ(field, "ABCDEFG");
  // A null text counts as empty and clears the whole field, including what the previous call left.
  StoreText(field, sizeof field, nullptr);
  for (char c : field) EXPECT_EQ(c, 0);
  // No terminator here, so the length must stop at the field's size; strlen would read past the
  // array.
  char full[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(FieldTextLength(full, sizeof full), 4u);
  // The first zero ends the text, even with a 'd' still behind it.
  full[2] = '\0';
  EXPECT_EQ(FieldTextLength(full, sizeof full), 2u);
}

}  // namespace
