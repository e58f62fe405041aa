#pragma once

// What the configuration decoder keeps of the document for later aliases:
// the anchored nodes (and, when all sections are read, everything inside an
// anchored collection), and for each anchored mapping a record of what it
// says about the keys of "bot".

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "config/config.hpp"
#include "config/config_keys.hpp"
#include "config/yaml_events.hpp"

namespace vertretungsbot::config::decoding {

inline constexpr std::size_t kNoNode = static_cast<std::size_t>(-1);
inline constexpr std::size_t kNoKey = static_cast<std::size_t>(-1);

// A kept node: kind and line, a scalar's tag and text, for an anchored
// mapping its record, and for a kept collection its nodes.
struct Node {
  NodeKind kind = NodeKind::kScalar;
  bool isNull = false;
  std::uint32_t tag = 0;  // index into the store's tags
  std::size_t line = 0;
  std::size_t record = kNoNode;  // anchored mappings: index into the store's records
  std::string value;
  std::vector<std::size_t> children;  // items, or keys and values in turn
};

// A problem inside an anchored mapping, reported again by every alias that
// stands for "bot": a collection given for a key, or (kScalar) an invalid value.
struct Misplaced {
  NodeKind kind;
  std::size_t line;
  std::size_t key;  // index into kBotKeys
  std::string shown;
};

// What an anchored mapping says about the keys of "bot", for an alias that
// stands for the "bot" mapping (it can never stand for the root): the last
// node given for each key, and every problem of one, in document order. Only
// that much is kept, so that a huge anchored mapping costs little memory and
// an alias to it little time.
struct Record {
  Record() {
    for (std::size_t& node : text) {
      node = kNoNode;
    }
  }
  std::size_t text[kBotKeyCount];  // kNoNode: not given
  // The node was made for this record alone and a later key may reuse it.
  bool owned[kBotKeyCount] = {};
  std::vector<Misplaced> misplaced;
};

class NodeStore {
 public:
  // Keeps `node`, under `anchor` unless that is empty (a later anchor of the
  // same name hides it); its index.
  std::size_t Add(Node node, std::string_view anchor);
  // The node that `anchor` names, or kNoNode.
  std::size_t Find(const std::string& anchor) const;

  Node& operator[](std::size_t index) { return nodes_[index]; }
  const Node& operator[](std::size_t index) const { return nodes_[index]; }

  // Tags are kept once each, nodes hold their index.
  std::uint32_t Intern(std::string_view tag);
  std::string_view TagOf(const Node& node) const { return tags_[node.tag]; }

  // A new, empty record; its index.
  std::size_t AddRecord();
  Record& RecordAt(std::size_t index) { return records_[index]; }

  // Takes the scalar `node` as the record's value of kBotKeys[key]; an
  // invalid value is kept among the record's problems.
  void RecordScalar(Record& record, std::size_t key, std::size_t node);

 private:
  std::vector<Node> nodes_;
  std::unordered_map<std::string, std::size_t> anchors_;
  std::vector<std::string> tags_;
  std::unordered_map<std::string, std::uint32_t> tagIndex_;
  std::vector<Record> records_;
  Config scratch_;  // takes the values that a record only tests
};

}  // namespace vertretungsbot::config::decoding
