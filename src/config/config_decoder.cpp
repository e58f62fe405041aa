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
constexpr std::size_t kAliasNodesBase = 10000;
constexpr std::size_t kAliasNodesPerEvent = 10;

// Longer scalar values are cut in mismatch lines.
constexpr std::size_t kShownValueMax = 10;
constexpr std::size_t kShownValueCut = 7;

constexpr std::size_t kNoNode = static_cast<std::size_t>(-1);
constexpr std::size_t kNoKey = static_cast<std::size_t>(-1);

// The row of `key` in `section`, or null for a key the tool does not know.
const KeyRow* FindKey(const Section& section, std::string_view key) {
  for (const KeyRow& row : section.rows) {
    if (row.key == key) {
      return &row;
    }
  }
  return nullptr;
}

std::size_t BotKeyIndex(const KeyRow* row) { return static_cast<std::size_t>(row - kBotKeys); }

std::size_t FindBotKey(std::string_view key) {
  const KeyRow* row = FindKey(kBotSection, key);
  return row == nullptr ? kNoKey : BotKeyIndex(row);
}

std::string_view AsText(const yaml_char_t* text) {
  return text == nullptr ? std::string_view()
                         : std::string_view(reinterpret_cast<const char*>(text));
}

enum class Kind : unsigned char { kScalar, kSequence, kMapping };

// A node kept for later aliases (an anchored one, or a scalar that an
// anchored mapping holds): kind and line, a scalar's tag and text, and for a
// mapping what it says about the keys of "bot".
struct Node {
  Kind kind = Kind::kScalar;
  bool isNull = false;
  std::uint32_t tag = 0;  // index into Decoder::tags_
  std::size_t line = 0;
  std::size_t record = kNoNode;  // mappings: index into Decoder::records_
  std::string value;
};

// A collection given where a text is expected.
struct Misplaced {
  Kind kind;
  std::size_t line;
};

// What an anchored mapping says about the keys of "bot", for an alias that
// stands for the "bot" mapping (it can never stand for the root): the last
// node given for each key, and every collection given for one, in document
// order. Only that much is kept, so that a huge anchored mapping costs little
// memory and an alias to it little time.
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
// the value of a known key (`row`), or nothing the tool reads.
struct Slot {
  enum Kind : unsigned char { kRoot, kKey, kValue, kIgnored } kind = kIgnored;
  const KeyRow* row = nullptr;

  bool Is(ValueKind valueKind) const { return kind == kValue && row->kind == valueKind; }
};

struct Frame {
  Kind kind = Kind::kMapping;
  const Section* section = nullptr;  // the keys of a mapping that is decoded
  std::size_t record = kNoNode;      // anchored mappings: the record this one fills
  bool expectKey = true;
  const KeyRow* key = nullptr;     // the current key's row in `section`
  std::size_t recordKey = kNoKey;  // the current key's index in kBotKeys, for the record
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
// only what the keys of the tables and later aliases can need: ignored parts of the
// document cost no memory, and nesting costs one frame per level, never the
// native stack.
class Decoder {
 public:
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
    Config config;
    for (std::size_t i = 0; i < kBotKeyCount; ++i) {
      if (kBotKeys[i].kind == ValueKind::kText) {
        config.Bot.*kBotKeys[i].text =
            texts_[i].node == kNoNode ? std::move(texts_[i].own) : nodes_[texts_[i].node].value;
      }
    }
    return config;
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

  // A key of the mapping now being read: its row, and for a record its key of "bot".
  void SetKey(std::string_view key) {
    Frame& frame = frames_.back();
    frame.key = frame.section == nullptr ? nullptr : FindKey(*frame.section, key);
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
      if (value->size() > kShownValueMax) {
        mismatches_.append(*value, 0, kShownValueCut);
        mismatches_ += "...";
      } else {
        mismatches_ += *value;
      }
      mismatches_ += "`";
    }
    mismatches_ += " into ";
    mismatches_ += target;
  }

  void AddMismatch(Kind kind, std::size_t line, std::string_view target) {
    AddMismatch(line, kind == Kind::kSequence ? "!!seq" : "!!map", nullptr, target);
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
        switch (slot.row->kind) {
          case ValueKind::kSection:
            if (isNull) {
              for (TextValue& text : texts_) {
                text = TextValue{};
              }
            } else {
              AddMismatch(line, tag, &value, slot.row->section->target);
            }
            break;
          case ValueKind::kText: {
            TextValue& text = texts_[BotKeyIndex(slot.row)];
            if (isNull) {
              text = TextValue{};
            } else if (node != kNoNode) {
              text = TextValue{{}, node};
            } else {
              text = TextValue{std::move(value), kNoNode};
            }
            break;
          }
        }
        break;
      case Slot::kIgnored:
        break;
    }
  }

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
        switch (slot.row->kind) {
          case ValueKind::kSection:
            if (kind == Kind::kSequence) {
              AddMismatch(kind, line, slot.row->section->target);
            }
            break;
          case ValueKind::kText:
            AddMismatch(kind, line, "string");
            break;
        }
        break;
      case Slot::kIgnored:
        break;
    }
  }

  // An alias to an anchored mapping where the "bot" mapping is expected.
  void ApplyRecord(Record& record) {
    for (const Misplaced& misplaced : record.misplaced) {
      AddMismatch(misplaced.kind, misplaced.line, "string");
    }
    for (std::size_t i = 0; i < kBotKeyCount; ++i) {
      const std::size_t node = record.text[i];
      if (node == kNoNode) {
        continue;
      }
      texts_[i] = nodes_[node].isNull ? TextValue{} : TextValue{{}, node};
      record.owned[i] = false;  // now shared with the decoded texts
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
    // Takes the value: called at most once.
    const auto keptNode = [&] {
      return Node{Kind::kScalar, isNull, Intern(tag), line, kNoNode, std::move(value)};
    };

    std::size_t node = kNoNode;
    if (!anchor.empty()) {
      node = AddNode(keptNode(), anchor);
    }
    if (Record* record = RecordingParent()) {
      const std::size_t text = ParentText();
      if (node != kNoNode) {
        record->text[text] = node;
        record->owned[text] = false;
      } else if (record->owned[text]) {
        node = record->text[text];
        nodes_[node] = keptNode();
      } else {
        node = AddNode(keptNode(), {});
        record->text[text] = node;
        record->owned[text] = true;
      }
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

    const bool asBot = slot.Is(ValueKind::kSection) && kind == Kind::kMapping;
    std::size_t cost = 1;
    if (asBot) {
      cost += kBotKeyCount + records_[nodes_[index].record].misplaced.size();
    }
    aliasNodes_ += cost;
    if (aliasNodes_ > kAliasNodesBase + kAliasNodesPerEvent * events_) {
      return Fail(LinePrefix(line) +
                  "aliases expand to too many nodes for a document of this size");
    }

    if (Record* record = RecordingParent()) {
      const std::size_t text = ParentText();
      if (kind == Kind::kScalar) {
        record->text[text] = index;
        record->owned[text] = false;
      } else {
        record->misplaced.push_back(Misplaced{kind, nodes_[index].line});
      }
    }
    Node& target = nodes_[index];
    if (kind == Kind::kScalar) {
      ApplyScalar(slot, target.line, tags_[target.tag], target.isNull, target.value, index);
    } else if (asBot) {
      ApplyRecord(records_[target.record]);
    } else {
      ApplyCollection(slot, kind, target.line);
    }
    Advance();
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
      record->misplaced.push_back(Misplaced{kind, line});
    }
    ApplyCollection(slot, kind, line);

    Frame frame;
    frame.kind = kind;
    if (kind == Kind::kMapping && slot.kind == Slot::kRoot) {
      frame.section = &kRootSection;
    } else if (kind == Kind::kMapping && slot.Is(ValueKind::kSection)) {
      frame.section = slot.row->section;
    }
    if (!anchor.empty()) {
      Node node{kind, false, 0, line, kNoNode, {}};
      if (kind == Kind::kMapping) {
        records_.emplace_back();
        node.record = frame.record = records_.size() - 1;
      }
      AddNode(std::move(node), anchor);
    }
    frames_.push_back(frame);
    return {};
  }

  std::vector<Frame> frames_;
  std::vector<Node> nodes_;
  std::vector<Record> records_;
  std::unordered_map<std::string, std::size_t> anchors_;
  std::vector<std::string> tags_;
  std::unordered_map<std::string, std::uint32_t> tagIndex_;
  TextValue texts_[kBotKeyCount];
  std::string mismatches_;
  std::size_t events_ = 0;
  std::size_t aliasNodes_ = 0;
};

}  // namespace

Result<Config> DecodeConfig(std::string_view yaml) { return Decoder().Run(yaml); }

}  // namespace vertretungsbot::config
