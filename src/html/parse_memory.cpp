/*
 * Serves an allocator pair from two sources: free lists by size class over chunks, and a doubly
 * linked list of single malloc blocks. Allocate picks the source by size and records it in the
 * header before the block, because Deallocate is given no size to go by. Small blocks return to
 * their free list, and their chunks are freed only by the destructor, which also frees the large
 * blocks still linked. No block may be used after its ParseMemory is gone.
 */
#include "html/parse_memory.hpp"

#include <cstdint>
#include <cstdlib>

namespace vertretungsbot::html {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPoolSmallBlocks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPoolSmallBlocks = false;
#else
constexpr bool kPoolSmallBlocks = true;
#endif
#else
constexpr bool kPoolSmallBlocks = true;
#endif

constexpr std::size_t kLarge = SIZE_MAX;
constexpr std::size_t kChunkLink = sizeof(void*);

}  // namespace

// Stands right before every block handed out: its size class, or kLarge for
// a block of its own from malloc. A free small block keeps the next free
// block of its class in its first bytes.
struct ParseMemory::Header {
  std::size_t sizeClass;
};

// Stands before the header of a large block: the list of all large blocks.
struct ParseMemory::LargeLinks {
  LargeLinks* prev;
  LargeLinks* next;
};

ParseMemory::Header*& ParseMemory::NextFree(void* block) { return *static_cast<Header**>(block); }

ParseMemory::~ParseMemory() {
  for (LargeLinks* block = large_; block != nullptr;) {
    LargeLinks* const next = block->next;
    std::free(block);
    block = next;
  }
  for (void* chunk = lastChunk_; chunk != nullptr;) {
    void* const previous = *static_cast<void**>(chunk);
    std::free(chunk);
    chunk = previous;
  }
}

void* ParseMemory::Allocate(void* userdata, std::size_t size) {
  static_assert(sizeof(Header) % kAlignment == 0 && sizeof(LargeLinks) % kAlignment == 0 &&
                kChunkLink % kAlignment == 0);
  auto* memory = static_cast<ParseMemory*>(userdata);
  // Sizes round up to steps of 8 bytes: 17 gives class 2, a block of 24 bytes, and 512 gives class
  // 63, the last. Size 0 is taken apart because size - 1 would wrap around.
  if (kPoolSmallBlocks && size <= kGranule * kClassCount) {
    return memory->AllocateSmall(size == 0 ? 0 : (size - 1) / kGranule);
  }
  return memory->AllocateLarge(size);
}

void ParseMemory::Deallocate(void* userdata, void* block) {
  if (block == nullptr) {
    return;
  }
  auto* memory = static_cast<ParseMemory*>(userdata);
  Header* const header = static_cast<Header*>(block) - 1;
  if (header->sizeClass != kLarge) {
    // The list links headers, not blocks. The header keeps its size class while the block is free,
    // so AllocateSmall can hand it out again without setting it.
    NextFree(block) = memory->free_[header->sizeClass];
    memory->free_[header->sizeClass] = header;
    return;
  }
  // The links are the start of what malloc returned, so they are what free must get. Unlinking
  // comes first, or the destructor would free the block a second time.
  LargeLinks* const links = reinterpret_cast<LargeLinks*>(header) - 1;
  (links->prev != nullptr ? links->prev->next : memory->large_) = links->next;
  if (links->next != nullptr) {
    links->next->prev = links->prev;
  }
  std::free(links);
}

void* ParseMemory::AllocateSmall(std::size_t sizeClass) {
  Header* header = free_[sizeClass];
  if (header != nullptr) {
    free_[sizeClass] = NextFree(header + 1);
    return header + 1;
  }
  const std::size_t blockSize = sizeof(Header) + (sizeClass + 1) * kGranule;
  // Both pointers start as null, so the first call finds 0 bytes left and takes a chunk. A
  // remainder too short for this block stays unused.
  if (static_cast<std::size_t>(chunkEnd_ - chunkNext_) < blockSize) {
    void* const chunk = std::malloc(kChunkSize);
    if (chunk == nullptr) {
      return nullptr;
    }
    // Linked through the chunks themselves: nothing here allocates or throws
    // behind the parser's back.
    *static_cast<void**>(chunk) = lastChunk_;
    lastChunk_ = chunk;
    chunkNext_ = static_cast<char*>(chunk) + kChunkLink;
    chunkEnd_ = static_cast<char*>(chunk) + kChunkSize;
  }
  header = reinterpret_cast<Header*>(chunkNext_);
  chunkNext_ += blockSize;
  header->sizeClass = sizeClass;
  return header + 1;
}

void* ParseMemory::AllocateLarge(std::size_t size) {
  constexpr std::size_t kOverhead = sizeof(LargeLinks) + sizeof(Header);
  if (size > SIZE_MAX - kOverhead) {
    return nullptr;
  }
  auto* links = static_cast<LargeLinks*>(std::malloc(kOverhead + size));
  if (links == nullptr) {
    return nullptr;
  }
  links->prev = nullptr;
  links->next = large_;
  if (large_ != nullptr) {
    large_->prev = links;
  }
  large_ = links;
  Header* const header = reinterpret_cast<Header*>(links + 1);
  header->sizeClass = kLarge;
  return header + 1;
}

}  // namespace vertretungsbot::html
