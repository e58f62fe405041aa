#include "config/decode_limits.hpp"

#include <string>

#include "config/decode_errors.hpp"

namespace vertretungsbot::config::decoding {
namespace {

// Nodes reached through aliases may number this many plus kAliasNodesPerEvent
// for every event read so far: generous for any real file, while a document
// that uses aliases to multiply its own size fails before the work explodes.
// A text copied through an alias into a list counts one node per byte.
constexpr std::size_t kAliasNodesBase = 10000;
constexpr std::size_t kAliasNodesPerEvent = 10;

}  // namespace

Result<void> CheckDepth(std::size_t depth, std::size_t line) {
  if (depth >= kMaxDepth) {
    return Fail(LinePrefix(line) + "nesting deeper than " + std::to_string(kMaxDepth) + " levels");
  }
  return {};
}

std::size_t NodeCost(Slot slot, const Node& node) {
  const bool copied = slot.kind == Slot::kItem || slot.kind == Slot::kPairKey;
  return 1 + (node.kind == NodeKind::kScalar && copied ? node.value.size() : 0);
}

Result<void> AliasBudget::Charge(std::size_t cost, std::size_t line) {
  aliasNodes_ += cost;
  if (aliasNodes_ > kAliasNodesBase + kAliasNodesPerEvent * events_) {
    return Fail(LinePrefix(line) + "aliases expand to too many nodes for a document of this size");
  }
  return {};
}

}  // namespace vertretungsbot::config::decoding
