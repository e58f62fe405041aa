#pragma once

#include <array>
#include <cstddef>

namespace vertretungsbot::html {

// The memory of one parse. The parser makes and drops a great many small
// blocks (nodes, tokens, growing buffers), so those come from chunks and are
// reused by size; larger ones come from malloc. Everything is released at
// once when the parse is done, in flat loops: the parser's own release walks
// the tree recursively, a stack frame per level, which deep markup overflows.
// Under AddressSanitizer every block comes from malloc, so that the
// sanitizer still sees each one.
class ParseMemory {
 public:
  // Blocks are aligned for pointers and 64-bit numbers, the widest members
  // of the parser's records, not for every type as malloc's are: the parse
  // tree is most of a large run's memory, and every byte of a header counts.
  static constexpr std::size_t kAlignment = 8;

  ParseMemory() = default;
  ~ParseMemory();
  ParseMemory(const ParseMemory&) = delete;
  ParseMemory& operator=(const ParseMemory&) = delete;

  // The parser's allocator and deallocator; `userdata` is the ParseMemory.
  // Allocate returns null when the system has no memory left.
  static void* Allocate(void* userdata, std::size_t size);
  static void Deallocate(void* userdata, void* block);

 private:
  static constexpr std::size_t kGranule = kAlignment;
  static constexpr std::size_t kClassCount = 64;  // small blocks up to 512 bytes
  static constexpr std::size_t kChunkSize = 64 * 1024;

  struct Header;
  struct LargeLinks;

  static Header*& NextFree(void* block);  // the link in a free block's first bytes
  void* AllocateSmall(std::size_t sizeClass);
  void* AllocateLarge(std::size_t size);

  std::array<Header*, kClassCount> free_{};
  void* lastChunk_ = nullptr;  // each chunk starts with the address of the one before
  char* chunkNext_ = nullptr;
  char* chunkEnd_ = nullptr;
  LargeLinks* large_ = nullptr;
};

}  // namespace vertretungsbot::html
