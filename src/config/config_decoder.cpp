#include "config/config_decoder.hpp"

#include <yaml.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "config/config_keys.hpp"
#include "config/yaml_scalar.hpp"

namespace vertretungsbot::config {
namespace {

// No real configuration nests this deep; the limit keeps the
// parser's stacks small on hostile input such as a file full of "[".
constexpr std::size_t kMaxDepth = 1000;

// Nodes reached through aliases may number this many plus kAliasNodesPerEvent
// for every event read so far: generous for any real file, while a document
// that uses aliases to multiply its own size fails before the work explodes.
// A text copied through an alias into a list counts one node per byte.
constexpr std::size_t kAliasNodesBase = 10000;
constexpr std::size_t kAliasNodesPerEvent = 10;

// Longer scalar values are cut in error lines.
constexpr std::size_t kShownValueMax = 10;
constexpr std::size_t kShownValueCut = 7;

constexpr std::size_t kNoNode = static_cast<std::size_t>(-1);
constexpr std::size_t kNoKey = static_cast<std::size_t>(-1);

// The row of `key` in `section`, or null for a key that this reader does not know.
const KeyRow* FindKey(const Section& section, std::string_view key, Sections sections) {
  for (const KeyRow& row : section.rows) {
    if (row.key == key && (row.sections == Sections::kBot || sections == Sections::kAll)) {
      return &row;
    }
  }
  return nullptr;
}

std::size_t BotKeyIndex(const KeyRow* row) { return static_cast<std::size_t>(row - kBotKeys); }

std::size_t FindBotKey(std::string_view key) {
  const KeyRow* row = FindKey(kBotSection, key, Sections::kBot);
  return row == nullptr ? kNoKey : BotKeyIndex(row);
}

std::string ShownValue(std::string_view value) {
  if (value.size() > kShownValueMax) {
    return std::string(value.substr(0, kShownValueCut)) + "...";
  }
  return std::string(value);
}

// How a mismatch line names what a value of `row` must be.
std::string Target(const KeyRow& row) {
  switch (row.kind) {
    case ValueKind::kText:
      return "string";
    case ValueKind::kSection:
      return std::string(row.section->target);
    default:
      return std::string(row.key) + " (" + std::string(row.allowed) + ")";
  }
}

std::string_view AsText(const yaml_char_t* text) {
  return text == nullptr ? std::string_view()
                         : std::string_view(reinterpret_cast<const char*>(text));
}

enum class Kind : unsigned char { kScalar, kSequence, kMapping };

// A node kept for later aliases (an anchored one, a scalar that an anchored
// mapping holds, and when all sections are read everything inside an
// anchored collection): kind and line, a scalar's tag and text, for a mapping
// what it says about the keys of "bot", and for a kept collection its nodes.
struct Node {
  Kind kind = Kind::kScalar;
  bool isNull = false;
  std::uint32_t tag = 0;  // index into Decoder::tags_
  std::size_t line = 0;
  std::size_t record = kNoNode;  // mappings: index into Decoder::records_
  std::string value;
  std::vector<std::size_t> children;  // items, or keys and values in turn
};

// A problem inside an anchored mapping, reported again by every alias that
// stands for "bot": a collection given for a key, or (kScalar) an invalid value.
struct Misplaced {
  Kind kind;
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

// One of the texts: its own copy, or the node it was taken from (so that
// an alias to a long scalar is never copied more than once).
struct TextValue {
  std::string own;
  std::size_t node = kNoNode;
};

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
  Kind kind = Kind::kMapping;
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

struct ParserGuard {
  yaml_parser_t parser{};
  bool initialized = false;
  ~ParserGuard() {
    if (initialized) {
      yaml_parser_delete(&parser);
    }
  }
};

struct EventGuard {
  yaml_event_t* event;
  ~EventGuard() { yaml_event_delete(event); }
};

// The short tag of a scalar event's node: its own tag, else the one the
// YAML 1.1 rules give a plain scalar; quoted and block scalars are texts.
std::string ScalarTag(const yaml_event_t& event, std::string_view value) {
  const auto& scalar = event.data.scalar;
  if (scalar.tag != nullptr) {
    std::string shortTag = ShortTag(AsText(scalar.tag));
    // "!" alone is the non-specific tag: a text, whatever it looks like.
    return shortTag == "!" ? std::string(kStrTag) : shortTag;
  }
  if (scalar.style == YAML_PLAIN_SCALAR_STYLE) {
    return std::string(PlainScalarTag(value));
  }
  return std::string(kStrTag);
}

std::string LinePrefix(std::size_t line) { return "yaml: line " + std::to_string(line) + ": "; }

std::string SyntaxDescription(const yaml_parser_t& parser) {
  std::string problem;
  if (parser.problem != nullptr) {
    problem = parser.problem;
  } else if (parser.error == YAML_MEMORY_ERROR) {
    problem = "out of memory";
  } else {
    problem = "unknown syntax problem";
  }
  if (parser.error == YAML_SCANNER_ERROR || parser.error == YAML_PARSER_ERROR) {
    return LinePrefix(parser.problem_mark.line + 1) + problem;
  }
  return "yaml: " + problem;  // the reader counts bytes, not lines
}

// Reads the first document event by event and decodes it on the way, keeping
// only what the keys of the tables and later aliases can need: ignored parts
// of the document cost no memory, and nesting costs one frame per level,
// never the native stack.
class Decoder {
 public:
  explicit Decoder(Sections sections) : sections_(sections) {}

  Result<Config> Run(std::string_view yaml) {
    ParserGuard guard;
    if (yaml_parser_initialize(&guard.parser) == 0) {
      return Fail("yaml: out of memory");
    }
    guard.initialized = true;
    yaml_parser_set_input_string(&guard.parser, reinterpret_cast<const unsigned char*>(yaml.data()),
                                 yaml.size());
    for (bool done = false; !done;) {
      yaml_event_t event;
      if (yaml_parser_parse(&guard.parser, &event) == 0) {
        return Fail(SyntaxDescription(guard.parser));
      }
      EventGuard eventGuard{&event};
      ++events_;
      Result<void> handled;
      switch (event.type) {
        case YAML_STREAM_END_EVENT:
        case YAML_DOCUMENT_END_EVENT:
          done = true;  // a second document is never looked at
          break;
        case YAML_SCALAR_EVENT:
          handled = OnScalar(event);
          break;
        case YAML_ALIAS_EVENT:
          handled = OnAlias(event);
          break;
        case YAML_SEQUENCE_START_EVENT:
          handled =
              OnCollectionStart(event, Kind::kSequence, AsText(event.data.sequence_start.anchor));
          break;
        case YAML_MAPPING_START_EVENT:
          handled =
              OnCollectionStart(event, Kind::kMapping, AsText(event.data.mapping_start.anchor));
          break;
        case YAML_SEQUENCE_END_EVENT:
        case YAML_MAPPING_END_EVENT:
          FinishItem();
          frames_.pop_back();
          Advance();
          break;
        default:
          break;
      }
      VB_TRY(handled);
    }
    if (!mismatches_.empty()) {
      return Fail("yaml: unmarshal errors:" + mismatches_);
    }
    for (std::size_t i = 0; i < kBotKeyCount; ++i) {
      if (kBotKeys[i].kind == ValueKind::kText) {
        config_.Bot.*kBotKeys[i].text =
            texts_[i].node == kNoNode ? std::move(texts_[i].own) : nodes_[texts_[i].node].value;
      }
    }
    return std::move(config_);
  }

 private:
  std::uint32_t Intern(std::string_view tag) {
    const auto [found, added] =
        tagIndex_.try_emplace(std::string(tag), static_cast<std::uint32_t>(tags_.size()));
    if (added) {
      tags_.emplace_back(tag);
    }
    return found->second;
  }

  Slot CurrentSlot() const {
    if (frames_.empty()) {
      return {Slot::kRoot};
    }
    const Frame& parent = frames_.back();
    if (parent.values != nullptr) {
      if (parent.kind == Kind::kSequence) {
        return {Slot::kItem, parent.values};
      }
      return {parent.expectKey ? Slot::kPairKey : Slot::kPairValue, parent.values};
    }
    if (parent.kind == Kind::kSequence) {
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

  // The record of the anchored mapping that takes the node now starting as
  // the value of one of its keys.
  Record* RecordingParent() {
    if (frames_.empty()) {
      return nullptr;
    }
    const Frame& parent = frames_.back();
    if (parent.kind != Kind::kMapping || parent.expectKey || parent.recordKey == kNoKey ||
        parent.record == kNoNode) {
      return nullptr;
    }
    return &records_[parent.record];
  }

  std::size_t ParentText() const { return frames_.back().recordKey; }

  // The kept collection that takes the node now starting, or kNoNode.
  std::size_t KeepingParent() const { return frames_.empty() ? kNoNode : frames_.back().kept; }

  // A key of the mapping now being read: its row, and for a record its key of "bot".
  void SetKey(std::string_view key) {
    Frame& frame = frames_.back();
    frame.key = frame.section == nullptr ? nullptr : FindKey(*frame.section, key, sections_);
    frame.recordKey = frame.record == kNoNode ? kNoKey : FindBotKey(key);
  }

  // A node is complete: the parent mapping turns from key to value or back.
  void Advance() {
    if (!frames_.empty() && frames_.back().kind == Kind::kMapping) {
      frames_.back().expectKey = !frames_.back().expectKey;
    }
  }

  std::size_t AddNode(Node node, std::string_view anchor) {
    nodes_.push_back(std::move(node));
    const std::size_t index = nodes_.size() - 1;
    if (!anchor.empty()) {
      anchors_[std::string(anchor)] = index;
    }
    return index;
  }

  void AddMismatch(std::size_t line, std::string_view tag, const std::string* value,
                   std::string_view target) {
    mismatches_ += "\n  line ";
    mismatches_ += std::to_string(line);
    mismatches_ += ": cannot unmarshal ";
    mismatches_ += tag;
    if (value != nullptr) {
      mismatches_ += " `";
      mismatches_ += ShownValue(*value);
      mismatches_ += "`";
    }
    mismatches_ += " into ";
    mismatches_ += target;
  }

  void AddMismatch(Kind kind, std::size_t line, std::string_view target) {
    AddMismatch(line, kind == Kind::kSequence ? "!!seq" : "!!map", nullptr, target);
  }

  void AddInvalid(std::size_t line, std::string_view shown, const KeyRow& row) {
    mismatches_ += "\n  line ";
    mismatches_ += std::to_string(line);
    mismatches_ += ": invalid value \"";
    mismatches_ += shown;
    mismatches_ += "\" for ";
    mismatches_ += row.key;
    mismatches_ += " (";
    mismatches_ += row.allowed;
    mismatches_ += ")";
  }

  // `value` as written, parsed as the empty text when it is null.
  void Assign(const KeyRow& row, std::size_t line, bool isNull, std::string_view value) {
    if (!row.assign(config_, isNull ? std::string_view() : value)) {
      AddInvalid(line, ShownValue(value), row);
    }
  }

  // A pair of a kPairs mapping: a header given again keeps its place.
  void AssignPair(const KeyRow& row, std::size_t line, bool isNull, std::string_view value) {
    const std::string& key = frames_.back().pairKey;
    const auto found = pairIndex_.find(key);
    const std::size_t at = found == pairIndex_.end() ? kNoNode : found->second;
    if (!row.assignPair(config_, key, isNull ? std::string_view() : value, at)) {
      AddInvalid(line, ShownValue(value), row);
    } else if (at == kNoNode) {
      pairIndex_.emplace(key, pairIndex_.size());
    }
  }

  // A scalar in a slot, given directly or (as `node`) through an alias.
  void ApplyScalar(Slot slot, std::size_t line, std::string_view tag, bool isNull,
                   std::string& value, std::size_t node) {
    switch (slot.kind) {
      case Slot::kRoot:
        if (!isNull) {
          AddMismatch(line, tag, &value, kRootSection.target);
        }
        break;
      case Slot::kKey:
        SetKey(value);
        break;
      case Slot::kValue:
        ApplyValue(*slot.row, line, tag, isNull, value, node);
        break;
      case Slot::kItem:
        if (slot.row->kind == ValueKind::kRecords) {
          AddMismatch(line, tag, &value, slot.row->section->target);
        } else {
          Assign(*slot.row, line, isNull, value);
        }
        break;
      case Slot::kPairKey:
        frames_.back().pairKey = isNull ? std::string() : value;
        frames_.back().pairKeyValid = true;
        break;
      case Slot::kPairValue:
        if (frames_.back().pairKeyValid) {
          AssignPair(*slot.row, line, isNull, value);
        }
        break;
      case Slot::kIgnored:
        break;
    }
  }

  void ApplyValue(const KeyRow& row, std::size_t line, std::string_view tag, bool isNull,
                  std::string& value, std::size_t node) {
    if (isNull && row.kind != ValueKind::kText) {
      row.reset(config_);
      if (row.section == &kBotSection) {
        for (TextValue& text : texts_) {
          text = TextValue{};
        }
      }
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
        row.start(config_);
        Assign(row, line, false, value);
        break;
      case ValueKind::kPairs:
      case ValueKind::kSection:
      case ValueKind::kRecords:
        AddMismatch(line, tag, &value, Target(row));
        break;
    }
  }

  // The end of a collection: an item of a kRecords row is checked whole.
  void FinishItem() {
    const Frame& frame = frames_.back();
    if (frame.item == nullptr) {
      return;
    }
    if (const std::string problem = frame.item->finish(config_); !problem.empty()) {
      mismatches_ += "\n  line ";
      mismatches_ += std::to_string(frame.line);
      mismatches_ += ": ";
      mismatches_ += problem;
    }
  }

  // A collection starts in a slot (or an alias stands for one there).
  void ApplyCollection(Slot slot, Kind kind, std::size_t line) {
    switch (slot.kind) {
      case Slot::kRoot:
        if (kind == Kind::kSequence) {
          AddMismatch(kind, line, kRootSection.target);
        }
        break;
      case Slot::kKey:
        frames_.back().key = nullptr;
        frames_.back().recordKey = kNoKey;
        break;
      case Slot::kValue:
        if (Takes(*slot.row, kind)) {
          if (slot.row->kind == ValueKind::kRecords) {
            slot.row->reset(config_);  // its start is for each item
          } else if (slot.row->start != nullptr) {
            slot.row->start(config_);
          }
          if (slot.row->kind == ValueKind::kPairs) {
            pairIndex_.clear();
          }
        } else {
          AddMismatch(kind, line, Target(*slot.row));
        }
        break;
      case Slot::kItem:
        if (slot.row->kind == ValueKind::kRecords && kind == Kind::kMapping) {
          slot.row->start(config_);
        } else if (slot.row->kind == ValueKind::kRecords) {
          AddMismatch(kind, line, slot.row->section->target);
        } else {
          AddMismatch(kind, line, Target(*slot.row));
        }
        break;
      case Slot::kPairKey:
        AddMismatch(kind, line, Target(*slot.row));
        frames_.back().pairKeyValid = false;
        break;
      case Slot::kPairValue:
        if (frames_.back().pairKeyValid) {
          AddMismatch(kind, line, Target(*slot.row));
        }
        break;
      case Slot::kIgnored:
        break;
    }
  }

  // Whether a collection of this kind is a value of the row.
  static bool Takes(const KeyRow& row, Kind kind) {
    switch (row.kind) {
      case ValueKind::kList:
      case ValueKind::kRecords:
        return kind == Kind::kSequence;
      case ValueKind::kPairs:
      case ValueKind::kSection:
        return kind == Kind::kMapping;
      default:
        return false;
    }
  }

  // The frame of a collection that starts in `slot`: what its nodes stand for.
  static Frame MakeFrame(Slot slot, Kind kind) {
    Frame frame;
    frame.kind = kind;
    if (kind == Kind::kMapping && slot.kind == Slot::kRoot) {
      frame.section = &kRootSection;
    } else if (slot.kind == Slot::kValue && Takes(*slot.row, kind)) {
      if (slot.row->kind == ValueKind::kSection) {
        frame.section = slot.row->section;
      } else {
        frame.values = slot.row;
      }
    } else if (slot.kind == Slot::kItem && slot.row->kind == ValueKind::kRecords &&
               kind == Kind::kMapping) {
      frame.section = slot.row->section;
      frame.item = slot.row;
    }
    return frame;
  }

  // Takes a scalar (given directly, or through an alias as `node`) as the
  // record's value of `key`; a problem is kept for every later alias.
  void RecordScalar(Record& record, std::size_t key, std::size_t node) {
    record.text[key] = node;
    const KeyRow& row = kBotKeys[key];
    const Node& scalar = nodes_[node];
    const bool invalid = row.kind == ValueKind::kScalar ? !row.assign(scratch_, scalar.value)
                                                        : row.kind == ValueKind::kRecords;
    if (!scalar.isNull && invalid) {
      record.misplaced.push_back(
          Misplaced{Kind::kScalar, scalar.line, key, ShownValue(scalar.value)});
    }
  }

  // An alias to an anchored mapping where the "bot" mapping is expected.
  void ApplyRecord(Record& record) {
    for (const Misplaced& misplaced : record.misplaced) {
      if (misplaced.kind == Kind::kScalar) {
        AddInvalid(misplaced.line, misplaced.shown, kBotKeys[misplaced.key]);
      } else {
        AddMismatch(misplaced.kind, misplaced.line, Target(kBotKeys[misplaced.key]));
      }
    }
    for (std::size_t i = 0; i < kBotKeyCount; ++i) {
      const std::size_t node = record.text[i];
      if (node == kNoNode) {
        continue;
      }
      const KeyRow& row = kBotKeys[i];
      if (row.kind == ValueKind::kText) {
        texts_[i] = nodes_[node].isNull ? TextValue{} : TextValue{{}, node};
        record.owned[i] = false;  // now shared with the decoded texts
      } else if (nodes_[node].isNull) {
        row.reset(config_);
      } else if (row.kind == ValueKind::kScalar) {
        row.assign(config_, nodes_[node].value);  // an invalid value is among the problems
      }
    }
  }

  Result<void> OnScalar(const yaml_event_t& event) {
    const auto& scalar = event.data.scalar;
    std::string value(reinterpret_cast<const char*>(scalar.value), scalar.length);
    const std::string tag = ScalarTag(event, value);
    const bool isNull = tag == kNullTag;
    const std::size_t line = event.start_mark.line + 1;
    const Slot slot = CurrentSlot();
    const std::string_view anchor = AsText(scalar.anchor);
    const std::size_t keeping = KeepingParent();
    // Takes the value: called at most once.
    const auto keptNode = [&] {
      return Node{Kind::kScalar, isNull, Intern(tag), line, kNoNode, std::move(value), {}};
    };

    std::size_t node = kNoNode;
    if (!anchor.empty() || keeping != kNoNode) {
      node = AddNode(keptNode(), anchor);
    }
    if (keeping != kNoNode) {
      nodes_[keeping].children.push_back(node);
    }
    if (Record* record = RecordingParent()) {
      const std::size_t text = ParentText();
      if (node != kNoNode) {
        record->owned[text] = false;
      } else if (record->owned[text]) {
        node = record->text[text];
        nodes_[node] = keptNode();
      } else {
        node = AddNode(keptNode(), {});
        record->owned[text] = true;
      }
      RecordScalar(*record, text, node);
    }
    ApplyScalar(slot, line, tag, isNull, node == kNoNode ? value : nodes_[node].value,
                slot.Is(ValueKind::kText) ? node : kNoNode);
    Advance();
    return {};
  }

  Result<void> OnAlias(const yaml_event_t& event) {
    const std::size_t line = event.start_mark.line + 1;
    const std::string name(AsText(event.data.alias.anchor));
    const auto found = anchors_.find(name);
    if (found == anchors_.end()) {
      return Fail(LinePrefix(line) + "unknown anchor '" + name + "' referenced");
    }
    const std::size_t index = found->second;
    const Kind kind = nodes_[index].kind;
    const Slot slot = CurrentSlot();

    const bool asBot =
        kind == Kind::kMapping && slot.Is(ValueKind::kSection) && slot.row->section == &kBotSection;
    std::size_t cost = 1;
    if (asBot) {
      cost += kBotKeyCount + records_[nodes_[index].record].misplaced.size();
    }
    VB_TRY(Charge(cost + CopyCost(slot, nodes_[index]), line));

    if (const std::size_t keeping = KeepingParent(); keeping != kNoNode) {
      nodes_[keeping].children.push_back(index);
    }
    if (Record* record = RecordingParent()) {
      const std::size_t text = ParentText();
      if (kind == Kind::kScalar) {
        record->owned[text] = false;
        RecordScalar(*record, text, index);
      } else {
        record->misplaced.push_back(Misplaced{kind, nodes_[index].line, text, {}});
      }
    }
    Node& target = nodes_[index];
    if (kind != Kind::kScalar && InRecords(slot)) {
      // The reader of "bot" alone keeps no collections to replay.
      mismatches_ += "\n  line " + std::to_string(line) +
                     ": an alias cannot stand for a list or mapping in rooms: write it out";
    } else if (kind == Kind::kScalar) {
      ApplyScalar(slot, target.line, tags_[target.tag], target.isNull, target.value, index);
    } else if (asBot) {
      ApplyRecord(records_[target.record]);
    } else if (sections_ == Sections::kAll && slot.kind == Slot::kValue && Takes(*slot.row, kind)) {
      VB_TRY(Replay(index, line));
    } else {
      ApplyCollection(slot, kind, target.line);
    }
    Advance();
    return {};
  }

  // Whether a node in `slot` is part of a kRecords value: the list, an item or a value in one.
  bool InRecords(Slot slot) const {
    return (slot.row != nullptr && slot.row->kind == ValueKind::kRecords) ||
           (!frames_.empty() && frames_.back().item != nullptr);
  }

  // A text that an alias copies into a list costs a node per byte.
  static std::size_t CopyCost(Slot slot, const Node& node) {
    const bool copied = slot.kind == Slot::kItem || slot.kind == Slot::kPairKey;
    return node.kind == Kind::kScalar && copied ? node.value.size() : 0;
  }

  Result<void> Charge(std::size_t cost, std::size_t line) {
    aliasNodes_ += cost;
    if (aliasNodes_ > kAliasNodesBase + kAliasNodesPerEvent * events_) {
      return Fail(LinePrefix(line) +
                  "aliases expand to too many nodes for a document of this size");
    }
    return {};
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
      const Slot slot = CurrentSlot();
      Node& node = nodes_[index];
      VB_TRY(Charge(1 + CopyCost(slot, node), aliasLine));
      if (node.kind == Kind::kScalar) {
        ApplyScalar(slot, node.line, tags_[node.tag], node.isNull, node.value, index);
        Advance();
        return {};
      }
      if (frames_.size() >= kMaxDepth) {
        return Fail(LinePrefix(node.line) + "nesting deeper than " + std::to_string(kMaxDepth) +
                    " levels");
      }
      ApplyCollection(slot, node.kind, node.line);
      Frame frame = MakeFrame(slot, node.kind);
      if (frame.section == nullptr && frame.values == nullptr) {
        Advance();
        return {};
      }
      frames_.push_back(std::move(frame));
      open.push_back(Step{index});
      return {};
    };
    // The alias itself was counted.
    const Slot slot = CurrentSlot();
    ApplyCollection(slot, nodes_[root].kind, nodes_[root].line);
    frames_.push_back(MakeFrame(slot, nodes_[root].kind));
    open.push_back(Step{root});
    while (!open.empty()) {
      Step& step = open.back();
      if (step.next == nodes_[step.node].children.size()) {
        open.pop_back();
        frames_.pop_back();
        if (!open.empty()) {
          Advance();
        }
        continue;
      }
      const std::size_t child = nodes_[step.node].children[step.next++];
      VB_TRY(visit(child));
    }
    return {};
  }

  Result<void> OnCollectionStart(const yaml_event_t& event, Kind kind, std::string_view anchor) {
    const std::size_t line = event.start_mark.line + 1;
    if (frames_.size() >= kMaxDepth) {
      return Fail(LinePrefix(line) + "nesting deeper than " + std::to_string(kMaxDepth) +
                  " levels");
    }
    const Slot slot = CurrentSlot();
    if (Record* record = RecordingParent()) {
      record->misplaced.push_back(Misplaced{kind, line, ParentText(), {}});
    }
    ApplyCollection(slot, kind, line);

    Frame frame = MakeFrame(slot, kind);
    frame.line = line;
    const std::size_t keeping = KeepingParent();
    const bool keep = sections_ == Sections::kAll && (!anchor.empty() || keeping != kNoNode);
    if (!anchor.empty() || keep) {
      Node node{kind, false, 0, line, kNoNode, {}, {}};
      if (kind == Kind::kMapping && !anchor.empty()) {
        records_.emplace_back();
        node.record = frame.record = records_.size() - 1;
      }
      const std::size_t index = AddNode(std::move(node), anchor);
      if (keeping != kNoNode) {
        nodes_[keeping].children.push_back(index);
      }
      if (keep) {
        frame.kept = index;
      }
    }
    frames_.push_back(std::move(frame));
    return {};
  }

  Sections sections_;
  Config config_;
  Config scratch_;  // takes the values that a record only tests
  std::vector<Frame> frames_;
  std::vector<Node> nodes_;
  std::vector<Record> records_;
  std::unordered_map<std::string, std::size_t> anchors_;
  std::vector<std::string> tags_;
  std::unordered_map<std::string, std::uint32_t> tagIndex_;
  TextValue texts_[kBotKeyCount];
  std::unordered_map<std::string, std::size_t> pairIndex_;  // the current kPairs mapping's keys
  std::string mismatches_;
  std::size_t events_ = 0;
  std::size_t aliasNodes_ = 0;
};

}  // namespace

Result<Config> DecodeConfig(std::string_view yaml, Sections sections) {
  return Decoder(sections).Run(yaml);
}

}  // namespace vertretungsbot::config
