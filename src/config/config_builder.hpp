#pragma once

// What the decoded nodes make of the Config: each value given to the field
// that its key's row names, a null value taking it back to its default, and
// every value of the wrong kind or invalid for its row collected as a line of
// "yaml: unmarshal errors:", in document order.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/result.hpp"
#include "config/anchored_nodes.hpp"
#include "config/config.hpp"
#include "config/config_keys.hpp"
#include "config/decode_errors.hpp"
#include "config/decode_slots.hpp"
#include "config/yaml_events.hpp"

namespace vertretungsbot::config::decoding {

class ConfigBuilder {
 public:
  // Keys are looked up in `frames`; texts may stand in `nodes`.
  ConfigBuilder(Frames& frames, const NodeStore& nodes) : frames_(frames), nodes_(nodes) {}

  // A scalar in a slot, given directly or (as `node`) through an alias.
  void Scalar(Slot slot, std::size_t line, std::string_view tag, bool isNull, std::string& value,
              std::size_t node);
  // A collection starts in a slot (or an alias stands for one there).
  void Collection(Slot slot, NodeKind kind, std::size_t line);
  // The innermost collection ends: an item of a kRecords row is checked whole.
  void CollectionEnd();
  // A problem of its own at `line`, among the unmarshal errors.
  void Problem(std::size_t line, std::string_view problem) { errors_.Problem(line, problem); }
  // An alias to an anchored mapping where the "bot" mapping is expected.
  void BotFromRecord(Record& record);

  // The Config, or the failure "yaml: unmarshal errors:" and its lines.
  Result<Config> Finish();

 private:
  // One of the texts: its own copy, or the node it was taken from (so that
  // an alias to a long scalar is never copied more than once).
  struct TextValue {
    std::string own;
    std::size_t node = kNoNode;
  };

  // An item of a kRecords row as it ended: its line, where its problem of
  // the whole document goes among the errors, and whether it had one of its own.
  struct ItemEnd {
    std::size_t line;
    std::size_t mark;
    bool hadProblem;
  };

  // Takes the row's value back to its default, and what is kept of it here.
  void Reset(const KeyRow& row);
  // The items of each kRecords row without a problem of their own, asked again.
  void SettleItems();

  void Value(const KeyRow& row, std::size_t line, std::string_view tag, bool isNull,
             std::string& value, std::size_t node);
  void Assign(const KeyRow& row, std::size_t line, bool isNull, std::string_view value);
  void AssignPair(const KeyRow& row, std::size_t line, bool isNull, std::string_view value);

  Frames& frames_;
  const NodeStore& nodes_;
  Config config_;
  TextValue texts_[kBotKeyCount];
  std::vector<ItemEnd> items_[kBotKeyCount];  // kRecords rows: one for each item of the value
  std::unordered_map<std::string, std::size_t> pairIndex_;  // the current kPairs mapping's keys
  UnmarshalErrors errors_;
};

}  // namespace vertretungsbot::config::decoding
