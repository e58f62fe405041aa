#include "html/parse_memory.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vertretungsbot::html {
namespace {

struct Held {
  unsigned char* data;
  std::size_t size;
  unsigned char fill;
};

void ExpectIntact(const Held& block) {
  for (std::size_t i = 0; i < block.size; ++i) {
    ASSERT_EQ(block.data[i], block.fill) << "block of " << block.size << " bytes, byte " << i;
  }
}

// Blocks of every size class and beyond, freed and reused in a mixed order,
// never overlap and keep their alignment.
TEST(ParseMemory, BlocksStayApartAcrossReuse) {
  ParseMemory memory;
  std::vector<Held> held;
  unsigned char fill = 1;
  auto take = [&](std::size_t size) {
    void* block = ParseMemory::Allocate(&memory, size);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(block) % ParseMemory::kAlignment, 0U);
    std::memset(block, fill, size);
    held.push_back({static_cast<unsigned char*>(block), size, fill});
    fill = static_cast<unsigned char>(fill % 250 + 1);
  };
  for (int round = 0; round < 3; ++round) {
    for (const std::size_t size :
         {0UL, 1UL, 15UL, 16UL, 17UL, 100UL, 511UL, 512UL, 513UL, 4096UL, 100000UL}) {
      for (int copies = 0; copies < 200; ++copies) {
        take(size);
      }
    }
    // Free every other block, the large ones among them, then refill.
    std::vector<Held> kept;
    for (std::size_t i = 0; i < held.size(); ++i) {
      if (i % 2 == 0) {
        ParseMemory::Deallocate(&memory, held[i].data);
      } else {
        kept.push_back(held[i]);
      }
    }
    held = kept;
    for (const Held& block : held) {
      ExpectIntact(block);
    }
  }
  ParseMemory::Deallocate(&memory, nullptr);
  for (const Held& block : held) {
    ExpectIntact(block);
  }
}

}  // namespace
}  // namespace vertretungsbot::html
