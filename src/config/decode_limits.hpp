#pragma once

// The limits on the work one document may cause: how deep it nests, and how
// many nodes its aliases may stand for, so that hostile input (a file full of
// "[", or aliases that multiply the document's size) fails before the work
// explodes.

#include <cstddef>

#include "common/result.hpp"
#include "config/anchored_nodes.hpp"
#include "config/decode_slots.hpp"

namespace vertretungsbot::config::decoding {

// No real configuration nests this deep; the limit keeps the parser's stacks
// small.
inline constexpr std::size_t kMaxDepth = 1000;

// Fails with "yaml: line N: nesting deeper than 1000 levels" when a
// collection at `line` would open within `depth` open ones.
Result<void> CheckDepth(std::size_t depth, std::size_t line);

// What a node reached through an alias costs in `slot`: one, and a text that
// the alias copies into a list one more per byte.
std::size_t NodeCost(Slot slot, const Node& node);

// What an alias that stands for "bot" costs beyond the node: the keys and
// problems that `record` replays.
inline std::size_t RecordCost(const Record& record) {
  return kBotKeyCount + record.misplaced.size();
}

// Nodes reached through aliases may number a base plus a few for every event
// read so far: generous for any real file.
class AliasBudget {
 public:
  void CountEvent() { ++events_; }
  // Fails with "yaml: line N: aliases expand to too many nodes for a document
  // of this size", naming the alias's line, once the nodes charged exceed
  // the budget.
  Result<void> Charge(std::size_t cost, std::size_t line);

 private:
  std::size_t events_ = 0;
  std::size_t aliasNodes_ = 0;
};

}  // namespace vertretungsbot::config::decoding
