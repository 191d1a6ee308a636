#pragma once
// Heap blocks kept for reuse by size, for things made and ended over and over in the middle of
// frames (routine frames, Bullet's collision pairs): a block that ends goes on its size's list and
// the next one of that size comes off it, so steady play stops going to the heap. Each thread
// keeps its own lists, so nothing is locked; a block may end on another thread than it began on.
// Builds with AddressSanitizer keep nothing, so the sanitizer still sees every reuse.

#include <cstddef>
#include <cstdlib>
#include <new>

namespace pq {

class BlockPool {
 public:
  static constexpr size_t kStep = 64;       // bytes between size classes
  static constexpr size_t kClasses = 32;    // blocks up to 2 KB are kept; larger ones are not
#if defined(__SANITIZE_ADDRESS__)
  static constexpr size_t kKeptPerClass = 0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  static constexpr size_t kKeptPerClass = 0;
#else
  static constexpr size_t kKeptPerClass = 256;
#endif
#else
  static constexpr size_t kKeptPerClass = 256;
#endif

  // A block of at least `size` bytes, aligned as malloc aligns.
  static void* Take(size_t size) {
    const size_t c = ClassOf(size);
    if (c < kClasses) {
      Lists& lists = Mine();
      if (Free* block = lists.heads[c]) {
        lists.heads[c] = block->next;
        --lists.counts[c];
        return block;
      }
      size = c * kStep;
    }
    if (void* block = std::malloc(size)) return block;
    throw std::bad_alloc();
  }

  // Ends a block from Take of the same size.
  static void Give(void* block, size_t size) noexcept {
    if (!block) return;
    const size_t c = ClassOf(size);
    Lists& lists = Mine();
    if (c < kClasses && lists.counts[c] < kKeptPerClass) {
      lists.heads[c] = new (block) Free{lists.heads[c]};
      ++lists.counts[c];
      return;
    }
    std::free(block);
  }

 private:
  struct Free {
    Free* next;
  };
  struct Lists {
    Free* heads[kClasses] = {};
    size_t counts[kClasses] = {};
    ~Lists() {
      for (size_t c = 0; c < kClasses; ++c) {
        while (Free* block = heads[c]) {
          heads[c] = block->next;
          std::free(block);
        }
        counts[c] = kKeptPerClass;  // a block ended after this goes straight back to the heap
      }
    }
  };
  // Class 0 only for empty blocks; every size in a class fits the class's largest.
  static size_t ClassOf(size_t size) { return (size + kStep - 1) / kStep; }
  static Lists& Mine() {
    static thread_local Lists lists;
    return lists;
  }
};

}  // namespace pq
