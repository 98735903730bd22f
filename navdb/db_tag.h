// A four-character field tag ("anam", "rapt"), also used for the magic of data and
// index files ("indx"). Taken byte for byte from text: no case folding, no trimming.

#ifndef NAVDB_DB_TAG_H_
#define NAVDB_DB_TAG_H_

#include <cstring>

namespace teskar {

struct DbTag {
  char text[5] = {0, 0, 0, 0, 0};  // four characters and a zero, so it reads as text

  DbTag() = default;
  // The first four bytes of `s` as they stand; bytes past a shorter text's end are 0.
  explicit DbTag(const char* s) {
    for (int i = 0; i < 4 && s != nullptr && s[i] != '\0'; ++i) text[i] = s[i];
  }
  bool operator==(const DbTag& other) const { return memcmp(text, other.text, 4) == 0; }
  bool operator!=(const DbTag& other) const { return !(*this == other); }
};

}  // namespace teskar

#endif  // NAVDB_DB_TAG_H_
