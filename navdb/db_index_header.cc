// Field-by-field coding of the index header and its entries.

#include "navdb/db_index_header.h"

#include <cstring>

#include "foundation/little_endian.h"

namespace teskar {

DbIndexHeader DbIndexHeader::ForNewIndex(const DbTag& keyTag, char keyType, int32_t keyWidth,
                                         int32_t modified) {
  DbIndexHeader header;
  header.file.magic = DbTag(kDbIndexMagic);
  header.file.version = kDbIndexVersion;
  header.file.modified = modified;
  header.file.count = 0;
  // Added as unsigned, because a signed sum would overflow for a width near INT32_MAX, which is
  // undefined. A width of 5 gives entries of 9 bytes.
  header.file.itemSize = static_cast<int32_t>(static_cast<uint32_t>(keyWidth) + 4u);
  header.keyTag = keyTag;
  header.keyType = keyType;
  header.keyWidth = keyWidth;
  return header;
}

DbIndexHeader DbIndexHeader::Decode(const uint8_t* bytes) {
  DbIndexHeader header;
  header.file = DbFileHeader::Decode(bytes);
  memcpy(header.keyTag.text, bytes + 56, 4);
  // The file holds four tag characters, so the terminator is supplied here. Byte 60 goes to tagEnd
  // as read, which lets Encode write it back even when it is not zero.
  header.keyTag.text[4] = 0;
  header.tagEnd = bytes[60];
  header.keyType = static_cast<char>(bytes[61]);
  header.reserved[0] = bytes[62];
  header.reserved[1] = bytes[63];
  header.keyWidth = LoadI32(bytes + 64);
  return header;
}

void DbIndexHeader::Encode(uint8_t* bytes) const {
  file.Encode(bytes);
  memcpy(bytes + 56, keyTag.text, 4);
  bytes[60] = tagEnd;
  bytes[61] = static_cast<uint8_t>(keyType);
  bytes[62] = reserved[0];
  bytes[63] = reserved[1];
  StoreI32(bytes + 64, keyWidth);
}

void DbIndexEntry::Encode(const uint8_t* key, int keyWidth, int32_t position, uint8_t* out) {
  // A width of zero or less means no key bytes, and the position then starts the entry. With a
  // width of 5 it takes bytes 5 to 8. Position must apply the same rule to find it.
  if (keyWidth > 0) memcpy(out, key, static_cast<size_t>(keyWidth));
  StoreI32(out + (keyWidth > 0 ? keyWidth : 0), position);
}

int32_t DbIndexEntry::Position(const uint8_t* entry, int keyWidth) {
  return LoadI32(entry + (keyWidth > 0 ? keyWidth : 0));
}

}  // namespace teskar
