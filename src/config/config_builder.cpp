/*
 * Applies each decoded node to the Config according to the slot it stands in, and gathers what
 * does not fit as errors without stopping. The decoder calls Scalar and Collection as nodes
 * arrive, and CollectionEnd before it closes the frame. Texts wait in texts_ until Finish, so that
 * a later value can replace an earlier one before anything is copied from a node. Items of a
 * record list are checked as they end and once more in Finish, when the whole Bot is known. Finish
 * moves the Config out, so a builder serves one document.
 */
#include "config/config_builder.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vertretungsbot::config::decoding {

void ConfigBuilder::Scalar(Slot slot, std::size_t line, std::string_view tag, bool isNull,
                           std::string& value, std::size_t node) {
  switch (slot.kind) {
    case Slot::kRoot:
      if (!isNull) {
        errors_.Mismatch(line, tag, &value, kRootSection.target);
      }
      break;
    case Slot::kKey:
      frames_.SetKey(value);
      break;
    case Slot::kValue:
      Value(*slot.row, line, tag, isNull, value, node);
      break;
    case Slot::kItem:
      if (slot.row->kind == ValueKind::kRecords) {
        errors_.Mismatch(line, tag, &value, slot.row->section->target);
      } else {
        Assign(*slot.row, line, isNull, value);
      }
      break;
    case Slot::kPairKey:
      frames_.Innermost().pairKey = isNull ? std::string() : value;
      frames_.Innermost().pairKeyValid = true;
      break;
    case Slot::kPairValue:
      // After a list or mapping as key the pair is passed over: that key was already reported.
      if (frames_.Innermost().pairKeyValid) {
        AssignPair(*slot.row, line, isNull, value);
      }
      break;
    case Slot::kIgnored:
      break;
  }
}

void ConfigBuilder::Value(const KeyRow& row, std::size_t line, std::string_view tag, bool isNull,
                          std::string& value, std::size_t node) {
  // Texts take their null below, because their value is in texts_, not yet in the Config.
  if (isNull && row.kind != ValueKind::kText) {
    Reset(row);
    return;
  }
  switch (row.kind) {
    case ValueKind::kText: {
      TextValue& text = texts_[BotKeyIndex(&row)];
      if (isNull) {
        text = TextValue{};
      } else if (node != kNoNode) {
        text = TextValue{{}, node};
      } else {
        text = TextValue{std::move(value), kNoNode};
      }
      break;
    }
    case ValueKind::kScalar:
      Assign(row, line, false, value);
      break;
    case ValueKind::kList:
      // A lone scalar is a list of one: start runs as for a sequence, then the value is its item,
      // so "classes: 5*" gives one class.
      row.start(config_);
      Assign(row, line, false, value);
      break;
    case ValueKind::kPairs:
    case ValueKind::kSection:
    case ValueKind::kRecords:
      errors_.Mismatch(line, tag, &value, Target(row));
      break;
  }
}

// `value` as written, parsed as the empty text when it is null.
void ConfigBuilder::Assign(const KeyRow& row, std::size_t line, bool isNull,
                           std::string_view value) {
  if (!row.assign(config_, isNull ? std::string_view() : value)) {
    errors_.Invalid(line, ShownValue(value), row);
  }
}

// A pair of a kPairs mapping: a header given again keeps its place.
void ConfigBuilder::AssignPair(const KeyRow& row, std::size_t line, bool isNull,
                               std::string_view value) {
  const std::string& key = frames_.Innermost().pairKey;
  const auto found = pairIndex_.find(key);
  const std::size_t at = found == pairIndex_.end() ? kNoNode : found->second;
  if (!row.assignPair(config_, key, isNull ? std::string_view() : value, at)) {
    errors_.Invalid(line, ShownValue(value), row);
  } else if (at == kNoNode) {
    // Only an accepted pair takes a place, so the size is the place of the next: with A and B
    // taken, C gets 2, and A given again is passed with 0.
    pairIndex_.emplace(key, pairIndex_.size());
  }
}

void ConfigBuilder::Collection(Slot slot, NodeKind kind, std::size_t line) {
  switch (slot.kind) {
    case Slot::kRoot:
      if (kind == NodeKind::kSequence) {
        errors_.Mismatch(kind, line, kRootSection.target);
      }
      break;
    case Slot::kKey:
      // No key is left in force, so that the value that follows does not go to the row of the key
      // before.
      frames_.Innermost().key = nullptr;
      frames_.Innermost().recordKey = kNoKey;
      break;
    case Slot::kValue:
      if (Takes(*slot.row, kind)) {
        if (slot.row->kind == ValueKind::kRecords) {
          Reset(*slot.row);  // its start is for each item
        } else if (slot.row->start != nullptr) {
          slot.row->start(config_);
        }
        if (slot.row->kind == ValueKind::kPairs) {
          pairIndex_.clear();
        }
      } else {
        errors_.Mismatch(kind, line, Target(*slot.row));
      }
      break;
    case Slot::kItem:
      if (slot.row->kind == ValueKind::kRecords && kind == NodeKind::kMapping) {
        // Each mapping starts one item before its keys arrive, and CollectionEnd notes one ItemEnd
        // for it, so both lists count alike.
        slot.row->start(config_);
      } else if (slot.row->kind == ValueKind::kRecords) {
        errors_.Mismatch(kind, line, slot.row->section->target);
      } else {
        errors_.Mismatch(kind, line, Target(*slot.row));
      }
      break;
    case Slot::kPairKey:
      errors_.Mismatch(kind, line, Target(*slot.row));
      frames_.Innermost().pairKeyValid = false;
      break;
    case Slot::kPairValue:
      if (frames_.Innermost().pairKeyValid) {
        errors_.Mismatch(kind, line, Target(*slot.row));
      }
      break;
    case Slot::kIgnored:
      break;
  }
}

void ConfigBuilder::CollectionEnd() {
  const Frame& frame = frames_.Innermost();
  if (frame.item == nullptr) {
    return;
  }
  const std::string problem = frame.item->finish(config_);
  if (!problem.empty()) {
    errors_.Problem(frame.line, problem);
  }
  // The mark is taken after the item's own problems and before those of later nodes, which is
  // where a problem found in Finish belongs.
  items_[BotKeyIndex(frame.item)].push_back(ItemEnd{frame.line, errors_.Mark(), !problem.empty()});
}

void ConfigBuilder::Reset(const KeyRow& row) {
  row.reset(config_);
  if (row.section == &kBotSection) {
    // The texts are not in the Config yet, so resetting "bot" there alone would let them come back
    // in Finish.
    for (TextValue& text : texts_) {
      text = TextValue{};
    }
    for (std::vector<ItemEnd>& items : items_) {
      items.clear();
    }
  } else if (row.kind == ValueKind::kRecords) {
    items_[BotKeyIndex(&row)].clear();
  }
}

void ConfigBuilder::SettleItems() {
  struct Settled {
    std::size_t mark;
    std::size_t line;
    std::string problem;
  };
  std::vector<Settled> settled;
  for (std::size_t i = 0; i < kBotKeyCount; ++i) {
    if (kBotKeys[i].settle == nullptr) {
      continue;
    }
    for (std::size_t item = 0; item < items_[i].size(); ++item) {
      const ItemEnd& end = items_[i][item];
      // One such problem for an item is enough: a repeated room that is also room_id is reported
      // as repeated only.
      if (end.hadProblem) {
        continue;
      }
      if (std::string problem = kBotKeys[i].settle(config_, item); !problem.empty()) {
        settled.push_back(Settled{end.mark, end.line, std::move(problem)});
      }
    }
  }
  // Last first, so that the marks of the earlier ones stay where they were.
  std::stable_sort(settled.begin(), settled.end(),
                   [](const Settled& a, const Settled& b) { return a.mark < b.mark; });
  // With marks 1 and 3, inserting at 3 leaves 1 valid, while the reverse would shift the second
  // place. Equal marks keep item order too, since the later problem goes in first and the earlier
  // one before it.
  for (auto it = settled.rbegin(); it != settled.rend(); ++it) {
    errors_.ProblemAt(it->mark, it->line, it->problem);
  }
}

void ConfigBuilder::BotFromRecord(Record& record) {
  for (const Misplaced& misplaced : record.misplaced) {
    if (misplaced.kind == NodeKind::kScalar) {
      errors_.Invalid(misplaced.line, misplaced.shown, kBotKeys[misplaced.key]);
    } else {
      errors_.Mismatch(misplaced.kind, misplaced.line, Target(kBotKeys[misplaced.key]));
    }
  }
  for (std::size_t i = 0; i < kBotKeyCount; ++i) {
    const std::size_t node = record.text[i];
    // A key the anchored mapping lacks leaves what an earlier "bot" gave.
    if (node == kNoNode) {
      continue;
    }
    const KeyRow& row = kBotKeys[i];
    if (row.kind == ValueKind::kText) {
      texts_[i] = nodes_[node].isNull ? TextValue{} : TextValue{{}, node};
      // Were it still owned, the decoder could write a later value of this key into the same node
      // and change the text noted here.
      record.owned[i] = false;  // now shared with the decoded texts
    } else if (nodes_[node].isNull) {
      Reset(row);
    } else if (row.kind == ValueKind::kScalar) {
      row.assign(config_, nodes_[node].value);  // an invalid value is among the problems
    }
  }
}

Result<Config> ConfigBuilder::Finish() {
  for (std::size_t i = 0; i < kBotKeyCount; ++i) {
    if (kBotKeys[i].kind != ValueKind::kText) {
      continue;
    }
    std::string& field = config_.Bot.*kBotKeys[i].text;
    if (texts_[i].node == kNoNode) {
      field = std::move(texts_[i].own);
    } else {
      // Copied, not moved, because more than one field may refer to the same node.
      field = nodes_[texts_[i].node].value;
    }
  }
  // Comes after the texts, since an item is compared with the final room_id, and before the check
  // for errors, which it may add to.
  SettleItems();
  if (!errors_.Empty()) {
    return Fail(errors_.Text());
  }
  return std::move(config_);
}

}  // namespace vertretungsbot::config::decoding
