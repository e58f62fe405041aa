#pragma once

// Where each node of the document goes: the open collections as frames, and
// for the node now starting the slot it fills, found through the rows of
// config_keys.hpp. Nesting costs one frame per level, never the native stack.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/anchored_nodes.hpp"
#include "config/config_keys.hpp"
#include "config/load_config.hpp"
#include "config/unknown_keys.hpp"
#include "config/yaml_events.hpp"

namespace vertretungsbot::config::decoding {

// What a node stands for, from its parent's point of view: the root, a key,
// the value of a known key, an item of a list, a key or value of a kPairs
// mapping (each of these of `row`), or nothing that the tool reads.
struct Slot {
  enum Kind : unsigned char { kRoot, kKey, kValue, kItem, kPairKey, kPairValue, kIgnored };
  Kind kind = kIgnored;
  const KeyRow* row = nullptr;

  bool Is(ValueKind valueKind) const { return kind == kValue && row->kind == valueKind; }
};

struct Frame {
  NodeKind kind = NodeKind::kMapping;
  const Section* section = nullptr;  // the keys of a mapping that is decoded
  const KeyRow* values = nullptr;    // the kList or kPairs row that takes the items
  std::size_t record = kNoNode;      // anchored mappings: the record this one fills
  std::size_t kept = kNoNode;        // the node that keeps this collection's items
  bool expectKey = true;
  const KeyRow* key = nullptr;     // the current key's row in `section`
  std::size_t recordKey = kNoKey;  // the current key's index in kBotKeys, for the record
  bool pairKeyValid = false;       // kPairs: the current key is a scalar
  std::string pairKey;
  const KeyRow* item = nullptr;  // an item of this kRecords row, checked when it ends
  std::size_t line = 0;
};

// The index of a row of kBotKeys.
inline std::size_t BotKeyIndex(const KeyRow* row) {
  return static_cast<std::size_t>(row - kBotKeys);
}

// Whether a collection of this kind is a value of the row.
bool Takes(const KeyRow& row, NodeKind kind);

// The frame of a collection that starts in `slot`: what its nodes stand for.
Frame MakeFrame(Slot slot, NodeKind kind);

class Frames {
 public:
  // Keys that no row knows go to `unknown`, when given.
  explicit Frames(Sections sections, UnknownKeys* unknown = nullptr)
      : sections_(sections), unknown_(unknown) {}

  // The slot of the node now starting.
  Slot Current() const;

  bool Empty() const { return frames_.empty(); }
  std::size_t Depth() const { return frames_.size(); }
  Frame& Innermost() { return frames_.back(); }
  void Open(Frame frame) { frames_.push_back(std::move(frame)); }
  void Close() { frames_.pop_back(); }

  // A node is complete: the parent mapping turns from key to value or back.
  void Advance() {
    if (!frames_.empty() && frames_.back().kind == NodeKind::kMapping) {
      frames_.back().expectKey = !frames_.back().expectKey;
    }
  }

  // A key of the mapping now being read: its row, and for a record its key of "bot".
  void SetKey(std::string_view key);

  // The record of the anchored mapping that takes the node now starting as
  // the value of one of its keys, or kNoNode; with the key's index in kBotKeys.
  std::size_t RecordingParent() const;
  std::size_t RecordingKey() const { return frames_.back().recordKey; }

  // Whether the node now starting is inside an item of a kRecords row.
  bool InItem() const { return !frames_.empty() && frames_.back().item != nullptr; }

  // The kept collection that takes the node now starting, or kNoNode.
  std::size_t KeepingParent() const { return frames_.empty() ? kNoNode : frames_.back().kept; }

 private:
  Sections sections_;
  UnknownKeys* unknown_;
  std::vector<Frame> frames_;
};

}  // namespace vertretungsbot::config::decoding
