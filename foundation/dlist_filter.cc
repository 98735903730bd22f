// The base filter: everything equal, nothing rejected, swaps unobserved.

#include "foundation/dlist_filter.h"

namespace teskar {

DListFilter::~DListFilter() = default;

int DListFilter::Compare(void* a, void* b) { return 0; }

bool DListFilter::Rejects(void* item) { return false; }

void DListFilter::OnSwap(DListBase* list, uint16_t i, uint16_t j) {}

}  // namespace teskar
