/*
 * Keeps nodes, tags and records in growing vectors and hands out indexes into them. An index stays
 * good when a vector moves its elements; a reference from operator[] or RecordAt does not outlast
 * the next addition.
 */
#include "config/anchored_nodes.hpp"

#include <string>
#include <string_view>
#include <utility>

#include "config/decode_errors.hpp"

namespace vertretungsbot::config::decoding {

std::size_t NodeStore::Add(Node node, std::string_view anchor) {
  nodes_.push_back(std::move(node));
  const std::size_t index = nodes_.size() - 1;
  if (!anchor.empty()) {
    // Overwrites an earlier anchor of that name, but the older node keeps its index, so indexes
    // already handed out still reach it.
    anchors_[std::string(anchor)] = index;
  }
  return index;
}

std::size_t NodeStore::Find(const std::string& anchor) const {
  const auto found = anchors_.find(anchor);
  return found == anchors_.end() ? kNoNode : found->second;
}

std::uint32_t NodeStore::Intern(std::string_view tag) {
  // The current size is the index a new tag will get. For a known tag try_emplace changes nothing
  // and the stored index is returned.
  const auto [found, added] =
      tagIndex_.try_emplace(std::string(tag), static_cast<std::uint32_t>(tags_.size()));
  if (added) {
    tags_.emplace_back(tag);
  }
  return found->second;
}

std::size_t NodeStore::AddRecord() {
  records_.emplace_back();
  return records_.size() - 1;
}

void NodeStore::RecordScalar(Record& record, std::size_t key, std::size_t node) {
  record.text[key] = node;
  const KeyRow& row = kBotKeys[key];
  const Node& scalar = nodes_[node];
  // A kScalar key is tested by assigning to scratch_, and a kRecords key takes no scalar at all.
  // Null is no problem for either.
  const bool invalid = row.kind == ValueKind::kScalar ? !row.assign(scratch_, scalar.value)
                                                      : row.kind == ValueKind::kRecords;
  if (!scalar.isNull && invalid) {
    record.misplaced.push_back(
        Misplaced{NodeKind::kScalar, scalar.line, key, ShownValue(scalar.value)});
  }
}

}  // namespace vertretungsbot::config::decoding
