// The string list. UnionByValue indexes the texts already taken in a hash set, so
// the union does not compare every pair of strings.

#include "foundation/dstring_list.h"

#include <cstring>
#include <new>
#include <string_view>
#include <unordered_set>

namespace teskar {

namespace {

// Appends a copy of `text` to `list`; false when the copy or the slot cannot be had.
bool AppendCopy(DStringList* list, const DString& text) {
  DString* copy = new (std::nothrow) DString(text);
  if (copy == nullptr) return false;
  if (list->Append(copy)) return true;
  delete copy;
  return false;
}

std::string_view TextOf(const DString& text) {
  return std::string_view(text.CStr(), static_cast<size_t>(text.GetLength()));
}

}  // namespace

uint16_t DStringList::IndexOfValue(const DString& value) const {
  for (uint32_t p = 1; p <= Count(); ++p) {
    const DString* item = At(static_cast<uint16_t>(p));
    if (item != nullptr && item->IsEqual(value)) return static_cast<uint16_t>(p);
  }
  return 0;
}

DStringList DStringList::UnionByValue(const DStringList& other) const {
  // Two strings are equal exactly when their lengths and bytes are (a string holds
  // no zero byte), so their texts serve as keys. The keys point into the result's
  // own strings, which live as long as the set.
  DStringList result;
  std::unordered_set<std::string_view> taken;
  taken.reserve(static_cast<size_t>(Count()) + other.Count());
  for (uint32_t p = 1; p <= Count(); ++p) {
    const DString* item = At(static_cast<uint16_t>(p));
    if (item == nullptr || !AppendCopy(&result, *item)) continue;
    taken.insert(TextOf(*result.Last()));
  }
  for (uint32_t p = 1; p <= other.Count(); ++p) {
    const DString* item = other.At(static_cast<uint16_t>(p));
    if (item == nullptr || taken.count(TextOf(*item)) != 0) continue;
    if (AppendCopy(&result, *item)) taken.insert(TextOf(*result.Last()));
  }
  return result;
}

int DStringTextFilter::Compare(void* a, void* b) {
  const char* x = a != nullptr ? static_cast<DString*>(a)->CStr() : "";
  const char* y = b != nullptr ? static_cast<DString*>(b)->CStr() : "";
  const int order = strcmp(x, y);  // compares as unsigned char
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

void SortByText(DStringList* list) {
  if (list == nullptr) return;
  DStringTextFilter filter;
  DListFilter* previous = list->SetFilter(&filter);
  list->Sort();
  list->SetFilter(previous);
}

}  // namespace teskar
