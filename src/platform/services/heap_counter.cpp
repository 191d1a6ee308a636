#include "platform/services/heap_counter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PQ_HEAP_COUNTER 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define PQ_HEAP_COUNTER 0
#endif
#endif
#if !defined(PQ_HEAP_COUNTER) && defined(__GLIBC__)
#define PQ_HEAP_COUNTER 1
#endif
#if !defined(PQ_HEAP_COUNTER)
#define PQ_HEAP_COUNTER 0
#endif

#if defined(__SANITIZE_ADDRESS__)
#define PQ_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PQ_SANITIZER_HEAP 1
#endif
#endif

#if defined(PQ_SANITIZER_HEAP)
// The sanitizer runtime's own count; declared here since GCC ships no header for it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

namespace pq {

std::optional<uint64_t> HeapBytesInUse() {
#if defined(PQ_SANITIZER_HEAP)
  return uint64_t(__sanitizer_get_current_allocated_bytes());
#elif defined(__GLIBC__)
  // Small blocks in the arenas plus the large ones glibc maps on their own.
  const struct mallinfo2 info = mallinfo2();
  return uint64_t(info.uordblks) + uint64_t(info.hblkhd);
#else
  return std::nullopt;
#endif
}

#if PQ_HEAP_COUNTER

namespace {
std::atomic<uint64_t> allocations{0};
void Count() { allocations.fetch_add(1, std::memory_order_relaxed); }
}  // namespace

std::optional<uint64_t> HeapAllocations() { return allocations.load(std::memory_order_relaxed); }

}  // namespace pq

// The program's own malloc family, in front of glibc's: every library the process loads resolves
// these names here first, and each one hands the work to glibc's allocator unchanged.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* p);

void* malloc(size_t size) {
  pq::Count();
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  pq::Count();
  return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
  pq::Count();
  return __libc_realloc(p, size);
}
void* memalign(size_t alignment, size_t size) {
  pq::Count();
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
  pq::Count();
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  pq::Count();
  void* p = __libc_memalign(alignment, size);
  if (!p && size) return ENOMEM;
  *out = p;
  return 0;
}
void free(void* p) { __libc_free(p); }
}

#else

std::optional<uint64_t> HeapAllocations() { return std::nullopt; }

}  // namespace pq

#endif
