// The list of strings: the names of an archive's entries, the words of a text. It
// owns its strings unless built with the borrowed-items flag. DStringTextFilter
// orders strings by their bytes taken as unsigned values, which is not the order of
// DString::Compare (signed bytes): 'A' < 'B' < 'a', and 0xE9 after 'z'.

#ifndef FOUNDATION_DSTRING_LIST_H_
#define FOUNDATION_DSTRING_LIST_H_

#include <cstdint>

#include "foundation/dlist.h"
#include "foundation/dstring.h"

namespace teskar {

class DStringList : public DList<DString> {
 public:
  explicit DStringList(bool borrowedItems = false) : DList<DString>(borrowedItems) {}
  DStringList(DStringList&& source) noexcept
      : DList<DString>(static_cast<DList<DString>&&>(source)) {}

  // Position of the first string equal to `value` (case-sensitive), 0 when none.
  virtual uint16_t IndexOfValue(const DString& value) const;
  // A new owning list: copies of this list's strings, then copies of the other's
  // strings that equal none already in the new list, in the other's order.
  virtual DStringList UnionByValue(const DStringList& other) const;
};

// Compares two DString items by text, bytes unsigned, case-sensitive, a prefix
// first. A null item compares as the empty text.
class DStringTextFilter : public DListFilter {
 public:
  int Compare(void* a, void* b) override;
};

// Sorts the list by text. The list's filter is the same afterwards as before.
void SortByText(DStringList* list);

}  // namespace teskar

#endif  // FOUNDATION_DSTRING_LIST_H_
