/*
 * Decodes a YAML document in one pass over its events: Run takes each event, asks frames_ for the
 * slot a node falls in, hands the node to builder_ and then moves frames_ on. Anchored scalars
 * stay in nodes_, and an anchored mapping gets a record of the values that "bot" could read, so
 * that an alias to it works even when only "bot" is read. With all sections read, anchored
 * collections are kept whole and Replay sends them through the slots again. Faults of values are
 * gathered by builder_, while bad syntax, unknown anchors and exceeded limits end the run at once.
 */
#include "config/config_decoder.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/anchored_nodes.hpp"
#include "config/config_builder.hpp"
#include "config/config_keys.hpp"
#include "config/decode_errors.hpp"
#include "config/decode_limits.hpp"
#include "config/decode_slots.hpp"
#include "config/yaml_events.hpp"
#include "config/yaml_scalar.hpp"

namespace vertretungsbot::config {
namespace {

using decoding::AliasBudget;
using decoding::ConfigBuilder;
using decoding::Frame;
using decoding::Frames;
using decoding::kNoNode;
using decoding::Misplaced;
using decoding::Node;
using decoding::NodeKind;
using decoding::NodeStore;
using decoding::Record;
using decoding::Slot;
using decoding::YamlEvent;

// Reads the first document event by event and decodes it on the way, keeping
// only what the keys of the tables and later aliases can need: ignored parts
// of the document cost no memory.
class Decoder {
 public:
  Decoder(Sections sections, UnknownKeys* unknown)
      : sections_(sections), frames_(sections, unknown), builder_(frames_, nodes_) {}

  Result<Config> Run(std::string_view yaml) {
    decoding::YamlEventSource source(yaml);
    for (;;) {
      Result<YamlEvent> event = source.Next();
      VB_TRY(event);
      budget_.CountEvent();
      switch (event->type) {
        // Finishing here leaves any further document of the input unread.
        case YamlEvent::kDocumentEnd:
          return builder_.Finish();
        case YamlEvent::kScalar:
          OnScalar(*event);
          break;
        case YamlEvent::kAlias:
          VB_TRY(OnAlias(*event));
          break;
        case YamlEvent::kSequenceStart:
          VB_TRY(OnCollectionStart(*event, NodeKind::kSequence));
          break;
        case YamlEvent::kMappingStart:
          VB_TRY(OnCollectionStart(*event, NodeKind::kMapping));
          break;
        case YamlEvent::kCollectionEnd:
          // CollectionEnd reads the innermost frame, so it precedes Close; Advance then moves the
          // parent past the collection, which its start event left undone.
          builder_.CollectionEnd();
          frames_.Close();
          frames_.Advance();
          break;
        case YamlEvent::kOther:
          break;
      }
    }
  }

 private:
  // The record that takes the node now starting, or null.
  Record* RecordingParent() {
    const std::size_t record = frames_.RecordingParent();
    return record == kNoNode ? nullptr : &nodes_.RecordAt(record);
  }

  void OnScalar(YamlEvent& event) {
    std::string& value = event.value;
    const bool isNull = event.tag == kNullTag;
    const std::size_t line = event.line;
    const Slot slot = frames_.Current();
    const std::string_view anchor = event.anchor;
    const std::size_t keeping = frames_.KeepingParent();
    // Takes the value: called at most once.
    const auto keptNode = [&] {
      return Node{NodeKind::kScalar, isNull, nodes_.Intern(event.tag), line, kNoNode,
                  std::move(value),  {}};
    };

    std::size_t node = kNoNode;
    // A scalar is stored here only when something may come back for it: an alias to its anchor or
    // a replay of the collection around it.
    if (!anchor.empty() || keeping != kNoNode) {
      node = nodes_.Add(keptNode(), anchor);
    }
    if (keeping != kNoNode) {
      nodes_[keeping].children.push_back(node);
    }
    if (Record* record = RecordingParent()) {
      const std::size_t text = frames_.RecordingKey();
      // A node with an anchor or a kept parent may be read elsewhere, so the record must not
      // overwrite it later. An unshared one is reused: a key given three times with plain scalars
      // costs one node, not three.
      if (node != kNoNode) {
        record->owned[text] = false;
      } else if (record->owned[text]) {
        node = record->text[text];
        nodes_[node] = keptNode();
      } else {
        node = nodes_.Add(keptNode(), {});
        record->owned[text] = true;
      }
      nodes_.RecordScalar(*record, text, node);
    }
    // Once stored, the text was moved out of the event, so it is read from the node.
    builder_.Scalar(slot, line, event.tag, isNull, node == kNoNode ? value : nodes_[node].value,
                    slot.Is(ValueKind::kText) ? node : kNoNode);
    frames_.Advance();
  }

  Result<void> OnAlias(const YamlEvent& event) {
    const std::size_t line = event.line;
    const std::size_t index = nodes_.Find(event.anchor);
    if (index == kNoNode) {
      return Fail(decoding::LinePrefix(line) + "unknown anchor '" + event.anchor + "' referenced");
    }
    const NodeKind kind = nodes_[index].kind;
    const Slot slot = frames_.Current();

    const bool asBot = kind == NodeKind::kMapping && slot.Is(ValueKind::kSection) &&
                       slot.row->section == &kBotSection;
    std::size_t cost = decoding::NodeCost(slot, nodes_[index]);
    if (asBot) {
      cost += decoding::RecordCost(nodes_.RecordAt(nodes_[index].record));
    }
    VB_TRY(budget_.Charge(cost, line));

    if (const std::size_t keeping = frames_.KeepingParent(); keeping != kNoNode) {
      // The index alone is stored, so nested aliases copy nothing; Replay pays for each visit
      // instead.
      nodes_[keeping].children.push_back(index);
    }
    if (Record* record = RecordingParent()) {
      const std::size_t text = frames_.RecordingKey();
      if (kind == NodeKind::kScalar) {
        // The node belongs to its anchor, so a later value of this key needs a node of its own.
        record->owned[text] = false;
        nodes_.RecordScalar(*record, text, index);
      } else {
        record->misplaced.push_back(Misplaced{kind, nodes_[index].line, text, {}});
      }
    }
    Node& target = nodes_[index];
    // Comes first, so that a list or mapping aliased in rooms is refused by both readers instead
    // of being replayed by one.
    if (kind != NodeKind::kScalar && InRecords(slot)) {
      // The reader of "bot" alone keeps no collections to replay.
      builder_.Problem(line, "an alias cannot stand for a list or mapping in rooms: write it out");
    } else if (kind == NodeKind::kScalar) {
      // The line is that of the anchored scalar. With the index given, the builder refers to the
      // node and does not move its text out.
      builder_.Scalar(slot, target.line, nodes_.TagOf(target), target.isNull, target.value, index);
    } else if (asBot) {
      builder_.BotFromRecord(nodes_.RecordAt(target.record));
    } else if (sections_ == Sections::kAll && slot.kind == Slot::kValue &&
               decoding::Takes(*slot.row, kind)) {
      VB_TRY(Replay(index, line));
    } else {
      // Only the kind is passed on: the builder reports it where the slot cannot take it, and the
      // content is not entered.
      builder_.Collection(slot, kind, target.line);
    }
    frames_.Advance();
    return {};
  }

  // Whether a node in `slot` is part of a kRecords value: the list, an item or a value in one.
  bool InRecords(Slot slot) const {
    return (slot.row != nullptr && slot.row->kind == ValueKind::kRecords) || frames_.InItem();
  }

  // An alias to a kept collection where all sections are read: its nodes
  // are decoded as if they stood here, each counted against the budget of
  // aliases; parts that nothing reads are passed over.
  Result<void> Replay(std::size_t root, std::size_t aliasLine) {
    struct Step {
      std::size_t node;
      std::size_t next = 0;
    };
    std::vector<Step> open;
    const auto visit = [&](std::size_t index) -> Result<void> {
      const Slot slot = frames_.Current();
      Node& node = nodes_[index];
      // Each visit is charged, even to the same node: read in full, a list of ten aliases to one
      // list of ten is charged for ten lists and a hundred scalars.
      VB_TRY(budget_.Charge(decoding::NodeCost(slot, node), aliasLine));
      if (node.kind == NodeKind::kScalar) {
        builder_.Scalar(slot, node.line, nodes_.TagOf(node), node.isNull, node.value, index);
        frames_.Advance();
        return {};
      }
      // Aliases within aliases can nest deeper than the text itself does.
      VB_TRY(decoding::CheckDepth(frames_.Depth(), node.line));
      builder_.Collection(slot, node.kind, node.line);
      Frame frame = decoding::MakeFrame(slot, node.kind);
      // Nothing reads such a frame, so its children are neither visited nor charged.
      if (frame.section == nullptr && frame.values == nullptr) {
        frames_.Advance();
        return {};
      }
      frames_.Open(std::move(frame));
      open.push_back(Step{index});
      return {};
    };
    // The alias itself was counted.
    const Slot slot = frames_.Current();
    builder_.Collection(slot, nodes_[root].kind, nodes_[root].line);
    frames_.Open(decoding::MakeFrame(slot, nodes_[root].kind));
    open.push_back(Step{root});
    while (!open.empty()) {
      Step& step = open.back();
      if (step.next == nodes_[step.node].children.size()) {
        open.pop_back();
        frames_.Close();
        // The root's slot is left to OnAlias, which advances once after Replay; doing it here too
        // would skip a node.
        if (!open.empty()) {
          frames_.Advance();
        }
        continue;
      }
      // The count moves on before the visit, which may push onto open and so leave step dangling.
      const std::size_t child = nodes_[step.node].children[step.next++];
      VB_TRY(visit(child));
    }
    return {};
  }

  Result<void> OnCollectionStart(const YamlEvent& event, NodeKind kind) {
    const std::size_t line = event.line;
    VB_TRY(decoding::CheckDepth(frames_.Depth(), line));
    const Slot slot = frames_.Current();
    if (Record* record = RecordingParent()) {
      record->misplaced.push_back(Misplaced{kind, line, frames_.RecordingKey(), {}});
    }
    builder_.Collection(slot, kind, line);

    Frame frame = decoding::MakeFrame(slot, kind);
    frame.line = line;
    const std::string_view anchor = event.anchor;
    const std::size_t keeping = frames_.KeepingParent();
    const bool keep = sections_ == Sections::kAll && (!anchor.empty() || keeping != kNoNode);
    // The reader of "bot" alone still stores an anchored collection, without children, so that an
    // alias can find its kind and record.
    if (!anchor.empty() || keep) {
      Node node{kind, false, 0, line, kNoNode, {}, {}};
      if (kind == NodeKind::kMapping && !anchor.empty()) {
        // The frame carries the record too, so that the scalars below can fill it.
        node.record = frame.record = nodes_.AddRecord();
      }
      const std::size_t index = nodes_.Add(std::move(node), anchor);
      if (keeping != kNoNode) {
        nodes_[keeping].children.push_back(index);
      }
      if (keep) {
        frame.kept = index;
      }
    }
    frames_.Open(std::move(frame));
    return {};
  }

  Sections sections_;
  // Both stores stand before builder_, which is constructed with references to them.
  NodeStore nodes_;
  Frames frames_;
  ConfigBuilder builder_;
  AliasBudget budget_;
};

}  // namespace

Result<Config> DecodeConfig(std::string_view yaml, Sections sections, UnknownKeys* unknown) {
  return Decoder(sections, unknown).Run(yaml);
}

}  // namespace vertretungsbot::config
