// Win32 side of the heap setting. The process heap hands every large block to the
// system's virtual memory and gives it back when it is freed, and it offers no switch
// that keeps it. So every array of a later step would be fresh pages again: mapped
// and cleared, and once freed unmapped, which every processor of the process has to
// hear about.
//
// This file therefore replaces the global operator new and delete. Requests of 64 KiB
// or more get blocks of their own from the system, in the size classes of
// platform/block_cache.h (the pages past the request stay untouched). Once
// RetainFreedMemory() has been called, a freed large block is kept, and a later
// request of its class takes it again. A request that finds none gives kept blocks
// back to the system first, as far as needed so that what the process holds never
// passes the most it has had in use at once. Blocks above 256 MiB are made to
// measure and never kept. Smaller requests go to the C library's heap, which reuses
// them well.
//
// A block of ours always starts a 64 KiB region of the address space (the system's
// allocation granularity), which nothing else shares with it. A table with one byte
// per region tells delete whose a pointer is and the block's class, without a lock.

#include "platform/memory.h"

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "platform/block_cache.h"

#if !defined(_WIN64)
#define PLATFORM_BLOCK_CACHE 1
#endif

namespace teskar {

namespace platform {

#if defined(PLATFORM_BLOCK_CACHE)

namespace {

constexpr int kRegionShift = 16;  // 64 KiB
constexpr size_t kRegions = size_t{1} << (32 - kRegionShift);
constexpr size_t kPage = 4096;

// New blocks up to this size (a few pieces of a file, as a read or a write moves
// them) get their pages at once. Wine's ReadFile first reads and then writes one byte
// of every page of the buffer it is given: on fresh pages that is two faults per
// page, taken by every thread reading at the same time, which then wait for each
// other in the kernel. Larger blocks are often not used whole and are left alone.
constexpr size_t kTouchedBlock = size_t{1} << 20;

// Blocks above this are made to measure and given back when freed: rounding them up
// to a class, or keeping them, would take address space that the largest tables
// need in a 32-bit process. Their region holds kMadeToMeasure.
constexpr size_t kLargestKeptBlock = size_t{256} << 20;
constexpr uint8_t kMadeToMeasure = 0xFF;
static_assert(kBlockClasses < kMadeToMeasure, "a class's tag must differ");

// Per region: the class of the block of ours that starts there, plus one; 0 where
// no block of ours starts. Written before a block is handed out and cleared before
// it goes back to the system.
std::atomic<uint8_t> regionClass[kRegions];

std::atomic<bool> retainBlocks{false};

// Both are constant-initialized: operator new may run before any constructor.
SRWLOCK lock = SRWLOCK_INIT;
BlockCache cache;  // guarded by `lock`

std::atomic<uint8_t>& RegionOf(const void* block) {
  return regionClass[reinterpret_cast<uintptr_t>(block) >> kRegionShift];
}

void ReleaseBlocks(void* list) {
  while (list != nullptr) {
    void* next = NextBlock(list);
    RegionOf(list).store(0, std::memory_order_release);
    ::VirtualFree(list, 0, MEM_RELEASE);
    list = next;
  }
}

// The lists are taken under the lock; the system calls are made outside it.
void ReleaseKeptBlocks() {
  ::AcquireSRWLockExclusive(&lock);
  void* all = cache.TakeAll();
  ::ReleaseSRWLockExclusive(&lock);
  ReleaseBlocks(all);
}

void* TakeLargeBlock(size_t size) {
  const int c = BlockClassOf(size);
  ::AcquireSRWLockExclusive(&lock);
  const BlockCache::Taken taken = cache.Take(c);
  ::ReleaseSRWLockExclusive(&lock);
  if (taken.block != nullptr) return taken.block;
  ReleaseBlocks(taken.release);
  void* block = ::VirtualAlloc(nullptr, static_cast<size_t>(BlockClassSize(c)),
                               MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (block == nullptr) {
    ::AcquireSRWLockExclusive(&lock);
    cache.Unmade(c);
    ::ReleaseSRWLockExclusive(&lock);
    return nullptr;
  }
  RegionOf(block).store(static_cast<uint8_t>(c + 1), std::memory_order_release);
  if (size <= kTouchedBlock) {
    // Written once per page here, on one thread, rather than page by page under the
    // system's read into it (see kTouchedBlock).
    volatile char* bytes = static_cast<volatile char*>(block);
    for (size_t at = 0; at < size; at += kPage) bytes[at] = 0;
  }
  return block;
}

void* MakeBlockToMeasure(size_t size) {
  void* block = ::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (block != nullptr) RegionOf(block).store(kMadeToMeasure, std::memory_order_release);
  return block;
}

void GiveBack(void* p) {
  if (p == nullptr) return;
  const uint8_t tag = RegionOf(p).load(std::memory_order_acquire);
  if (tag == 0 || (reinterpret_cast<uintptr_t>(p) & ((uintptr_t{1} << kRegionShift) - 1)) != 0) {
    std::free(p);
    return;
  }
  if (tag == kMadeToMeasure) {
    RegionOf(p).store(0, std::memory_order_release);
    ::VirtualFree(p, 0, MEM_RELEASE);
    return;
  }
  const int c = tag - 1;
  const bool keep = retainBlocks.load(std::memory_order_relaxed);
  ::AcquireSRWLockExclusive(&lock);
  if (keep) {
    cache.Keep(p, c);
  } else {
    cache.Forget(c);
  }
  ::ReleaseSRWLockExclusive(&lock);
  if (!keep) {
    RegionOf(p).store(0, std::memory_order_release);
    ::VirtualFree(p, 0, MEM_RELEASE);
  }
}

void* TryAllocate(size_t size) {
  if (size > kLargestKeptBlock) return MakeBlockToMeasure(size);
  if (size >= kSmallestCachedBlock) return TakeLargeBlock(size);
  return std::malloc(size == 0 ? 1 : size);
}

void* Allocate(size_t size) {
  for (;;) {
    if (void* p = TryAllocate(size)) return p;
    // Kept blocks of other classes may stand in the way of this one.
    ReleaseKeptBlocks();
    if (void* p = TryAllocate(size)) return p;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void* AllocateNoThrow(size_t size) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

void RetainFreedMemory() { retainBlocks.store(true, std::memory_order_relaxed); }

#else  // 64-bit Windows: the process heap as it is

void RetainFreedMemory() {}

#endif

}  // namespace platform

}  // namespace teskar

#if defined(PLATFORM_BLOCK_CACHE)

// The replaceable forms of the global operators; the array forms and the sized and
// nothrow ones all lead to the same two functions.
void* operator new(std::size_t size) { return teskar::platform::Allocate(size); }
void* operator new[](std::size_t size) { return teskar::platform::Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return teskar::platform::AllocateNoThrow(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return teskar::platform::AllocateNoThrow(size);
}
void operator delete(void* p) noexcept { teskar::platform::GiveBack(p); }
void operator delete[](void* p) noexcept { teskar::platform::GiveBack(p); }
void operator delete(void* p, std::size_t) noexcept { teskar::platform::GiveBack(p); }
void operator delete[](void* p, std::size_t) noexcept { teskar::platform::GiveBack(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { teskar::platform::GiveBack(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { teskar::platform::GiveBack(p); }

#endif
