/*
 * Works out what each node means from the innermost open collection alone. Current names the slot
 * of the starting node, MakeFrame turns that slot into a frame when the node is a collection, and
 * SetKey stores the row that Current returns for the following value, once Advance has flipped
 * expectKey. A collection that does not fit its slot gets a frame with neither section nor values,
 * so its contents are ignored while its keys and values still alternate.
 */
#include "config/decode_slots.hpp"

#include <string_view>

namespace vertretungsbot::config::decoding {
namespace {

// The row of `key` in `section`, or null for a key that this reader does not know.
const KeyRow* FindKey(const Section& section, std::string_view key, Sections sections) {
  for (const KeyRow& row : section.rows) {
    // Rows marked kBot are known to every reader, others such as "import" only when all sections
    // are read.
    if (row.key == key && (row.sections == Sections::kBot || sections == Sections::kAll)) {
      return &row;
    }
  }
  return nullptr;
}

std::size_t FindBotKey(std::string_view key) {
  const KeyRow* row = FindKey(kBotSection, key, Sections::kBot);
  return row == nullptr ? kNoKey : BotKeyIndex(row);
}

}  // namespace

bool Takes(const KeyRow& row, NodeKind kind) {
  switch (row.kind) {
    case ValueKind::kList:
    case ValueKind::kRecords:
      return kind == NodeKind::kSequence;
    case ValueKind::kPairs:
    case ValueKind::kSection:
      return kind == NodeKind::kMapping;
    default:
      return false;
  }
}

Frame MakeFrame(Slot slot, NodeKind kind) {
  Frame frame;
  frame.kind = kind;
  if (kind == NodeKind::kMapping && slot.kind == Slot::kRoot) {
    frame.section = &kRootSection;
  } else if (slot.kind == Slot::kValue && Takes(*slot.row, kind)) {
    if (slot.row->kind == ValueKind::kSection) {
      frame.section = slot.row->section;
    } else {
      // A kRecords row lands here too: Current hands it back with each item, and the branch below
      // gives a mapping item its section.
      frame.values = slot.row;
    }
  } else if (slot.kind == Slot::kItem && slot.row->kind == ValueKind::kRecords &&
             kind == NodeKind::kMapping) {
    frame.section = slot.row->section;
    frame.item = slot.row;
  }
  return frame;
}

Slot Frames::Current() const {
  if (frames_.empty()) {
    return {Slot::kRoot};
  }
  const Frame& parent = frames_.back();
  if (parent.values != nullptr) {
    if (parent.kind == NodeKind::kSequence) {
      return {Slot::kItem, parent.values};
    }
    return {parent.expectKey ? Slot::kPairKey : Slot::kPairValue, parent.values};
  }
  if (parent.kind == NodeKind::kSequence) {
    return {};
  }
  if (parent.expectKey) {
    return {Slot::kKey};
  }
  if (parent.key != nullptr) {
    return {Slot::kValue, parent.key};
  }
  return {};
}

void Frames::SetKey(std::string_view key) {
  Frame& frame = frames_.back();
  frame.key = frame.section == nullptr ? nullptr : FindKey(*frame.section, key, sections_);
  // A key of a section that this reader skips is known all the same.
  if (unknown_ != nullptr && frame.section != nullptr && frame.key == nullptr &&
      FindKey(*frame.section, key, Sections::kAll) == nullptr) {
    unknown_->Add(*frame.section, key);
  }
  // This lookup ignores the mapping's own section, so an anchored mapping notes keys of "bot"
  // wherever it stands.
  frame.recordKey = frame.record == kNoNode ? kNoKey : FindBotKey(key);
}

// A node in key position, or under a key outside kBotKeys, yields kNoNode; RecordingKey is a
// usable index only after a record was returned here.
std::size_t Frames::RecordingParent() const {
  if (frames_.empty()) {
    return kNoNode;
  }
  const Frame& parent = frames_.back();
  if (parent.kind != NodeKind::kMapping || parent.expectKey || parent.recordKey == kNoKey) {
    return kNoNode;
  }
  return parent.record;
}

}  // namespace vertretungsbot::config::decoding
