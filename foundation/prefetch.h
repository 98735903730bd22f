// Asking for memory before it is needed. Walks that visit records scattered through
// a large array in an order of their own (keys in sorted order, exported records in
// key order) wait on memory at every step unless they ask well ahead.

#ifndef FOUNDATION_PREFETCH_H_
#define FOUNDATION_PREFETCH_H_

namespace teskar {

// Starts bringing the cache line at `p` in; a hint only, which may do nothing.
inline void Prefetch(const void* p) {
#if defined(__GNUC__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}

}  // namespace teskar

#endif  // FOUNDATION_PREFETCH_H_
