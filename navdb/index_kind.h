// The seven index builders, named by the kind of key they form. The table catalogue
// (table_kind.h) gives each index file its kind and its fields.

#ifndef NAVDB_INDEX_KIND_H_
#define NAVDB_INDEX_KIND_H_

namespace teskar {

enum class IndexKind {
  kField,      // one field; records whose field is empty get no entry
  kPair,       // two text fields joined
  kGrid,       // a latitude and a longitude reduced to a grid square
  kVor,        // one field, of the navaids whose flags at record offset 89 have 0x01
  kNdb,        // one field, of the navaids whose flags at record offset 89 have 0x08
  kFallback,   // the first field when it holds more than 2 characters, else the second
  kTypedGrid,  // as kGrid, of the records whose 32-bit value at offset 74 is 64
};

}  // namespace teskar

#endif  // NAVDB_INDEX_KIND_H_
