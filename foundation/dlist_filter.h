// The comparison object that sorting, sorted insertion and searching take. A list
// never owns its filter: the caller keeps it alive while the list may use it.

#ifndef FOUNDATION_DLIST_FILTER_H_
#define FOUNDATION_DLIST_FILTER_H_

#include <cstdint>

namespace teskar {

class DListBase;

class DListFilter {
 public:
  virtual ~DListFilter();

  // -1, 0 or 1 as item `a` goes before, with or after item `b`. Sorting counts only
  // 1 and -1 as greater and smaller. The base form calls every pair equal.
  virtual int Compare(void* a, void* b);
  // True when the item does not qualify for a search. The base form rejects nothing.
  virtual bool Rejects(void* item);
  // Called by the sort just before it exchanges the items at positions i and j.
  virtual void OnSwap(DListBase* list, uint16_t i, uint16_t j);
};

}  // namespace teskar

#endif  // FOUNDATION_DLIST_FILTER_H_
