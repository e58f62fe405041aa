#include "plan/entry_json.hpp"

#include <cstdio>
#include <utility>
#include <vector>

#include "common/utf8.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"

namespace vertretungsbot::plan {
namespace {

constexpr std::string_view kDayType = "[]Representation";
constexpr std::string_view kEntryType = "Representation";
constexpr std::string_view kFieldType = "string";

using Field = RepresentationField;

// Simple case folding onto ASCII: besides the ASCII capitals only LONG S
// (U+017F) and KELVIN SIGN (U+212A) fold to an ASCII letter.
char32_t FoldToAscii(char32_t codePoint) {
  if (codePoint >= U'A' && codePoint <= U'Z') {
    return codePoint - U'A' + U'a';
  }
  if (codePoint == 0x017F) {
    return U's';
  }
  if (codePoint == 0x212A) {
    return U'k';
  }
  return codePoint;
}

// Whether `key` equals `lowerAsciiKey` under simple case folding.
bool EqualFold(std::string_view key, std::string_view lowerAsciiKey) {
  std::size_t pos = 0;
  for (const char expected : lowerAsciiKey) {
    const std::size_t length = utf8::SequenceLength(key, pos);
    if (length == 0 ||
        FoldToAscii(utf8::DecodeAt(key, pos, length)) != static_cast<char32_t>(expected)) {
      return false;
    }
    pos += length;
  }
  return pos == key.size();
}

// Maps the document onto a Day while it is read, so that no tree is built:
// memory stays with the entries, whatever the document holds besides them.
class DayDecoder final : public json::Handler {
 public:
  void Scalar(json::Kind kind, bool /*boolean*/, std::string& text) override {
    switch (depth_) {
      case 0:
        if (kind != json::Kind::kNull) {
          Mismatch(kind, kDayType);
        }
        break;
      case 1:
        if (isDay_) {
          if (kind == json::Kind::kNull) {
            StartEntry();
          } else {
            Mismatch(kind, kEntryType);
          }
        }
        break;
      case 2:
        if (inEntry_ && field_ != nullptr) {
          if (kind == json::Kind::kString) {
            day_.back().*(field_->member) = std::move(text);
          } else if (kind != json::Kind::kNull) {
            Mismatch(kind, kFieldType, field_->key);
          }
        }
        break;
      default:
        break;
    }
  }

  void BeginContainer(json::Kind kind) override {
    switch (depth_) {
      case 0:
        isDay_ = kind == json::Kind::kArray;
        if (!isDay_) {
          Mismatch(kind, kDayType);
        }
        break;
      case 1:
        if (isDay_) {
          if (kind == json::Kind::kObject) {
            inEntry_ = StartEntry();
          } else {
            Mismatch(kind, kEntryType);
          }
        }
        break;
      case 2:
        if (inEntry_ && field_ != nullptr) {
          Mismatch(kind, kFieldType, field_->key);
        }
        break;
      default:
        break;
    }
    ++depth_;
  }

  void Key(std::string& key) override {
    if (depth_ == 2 && inEntry_) {
      field_ = FieldFor(key);
    }
  }

  void EndContainer() override {
    --depth_;
    if (depth_ == 1) {
      inEntry_ = false;
    }
  }

  Result<Day> Finish() {
    if (mismatch_) {
      return Fail(std::move(*mismatch_));
    }
    return std::move(day_);
  }

 private:
  // Entries are only gathered while they may still be returned.
  bool StartEntry() {
    if (mismatch_) {
      return false;
    }
    day_.emplace_back();
    return true;
  }

  // Only the first mismatch is reported, but the document is read on for its
  // syntax; the entries so far are dropped, as they will never be used.
  void Mismatch(json::Kind found, std::string_view expectedType, std::string_view key = {}) {
    if (mismatch_) {
      return;
    }
    mismatch_ = json::MismatchText(
        found, expectedType,
        key.empty() ? std::string() : std::string(kEntryType) + "." + std::string(key));
    Day().swap(day_);
    inEntry_ = false;
  }

  Day day_;
  std::size_t depth_ = 0;         // containers open around the next part
  bool isDay_ = false;            // the document is an array
  bool inEntry_ = false;          // inside an entry object that is gathered
  const Field* field_ = nullptr;  // the field the current member fills, if any
  std::optional<std::string> mismatch_;
};

// Enough keys to recognise the export that wrote them.
constexpr std::size_t kKeysShown = 10;

// A key as a JSON string, so that any key shows on one line.
std::string Quoted(std::string_view key) {
  std::string quoted = "\"";
  for (const char c : key) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20U || byte == 0x7FU) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(byte));
      quoted += buffer;
    } else {
      quoted += c;
    }
  }
  quoted += '"';
  return quoted;
}

// Finds the first entry of a top-level array that fills no field: an object
// none of whose keys is one of the seven, or a null. Anything that is not
// such an array or entry is the tool's to judge.
class EntryKeys final : public json::Handler {
 public:
  void Scalar(json::Kind kind, bool /*boolean*/, std::string& /*text*/) override {
    if (depth_ == 1 && isArray_) {
      ++entry_;
      if (kind == json::Kind::kNull) {
        Found("it is null");
      }
    }
  }

  void BeginContainer(json::Kind kind) override {
    if (depth_ == 0) {
      isArray_ = kind == json::Kind::kArray;
    } else if (depth_ == 1 && isArray_) {
      ++entry_;
      inEntry_ = kind == json::Kind::kObject;
      keys_.clear();
      fills_ = false;
    }
    ++depth_;
  }

  void Key(std::string& key) override {
    if (depth_ != 2 || !inEntry_ || fills_) {
      return;
    }
    if (FieldFor(key) != nullptr) {
      fills_ = true;
      return;
    }
    for (const std::string& seen : keys_) {
      if (seen == key) {
        return;
      }
    }
    keys_.push_back(key);
  }

  void EndContainer() override {
    --depth_;
    if (depth_ == 1 && inEntry_) {
      inEntry_ = false;
      if (!fills_) {
        Found(keys_.empty() ? "it is {}" : "its keys are " + KeyList());
      }
    }
  }

  // "entry N has none of the keys ...; WHAT", for the first such entry.
  const std::optional<std::string>& Problem() const { return problem_; }

 private:
  void Found(const std::string& what) {
    if (problem_) {
      return;
    }
    std::string keys;
    for (const RepresentationField& field : kRepresentationFields) {
      keys += keys.empty() ? "" : ", ";
      keys += field.key;
    }
    problem_ = "entry " + std::to_string(entry_) + " has none of the keys " + keys + "; " + what;
  }

  std::string KeyList() const {
    std::string list;
    for (std::size_t i = 0; i < keys_.size() && i < kKeysShown; ++i) {
      list += i == 0 ? "" : ", ";
      list += Quoted(keys_[i]);
    }
    if (keys_.size() > kKeysShown) {
      list += " and " + std::to_string(keys_.size() - kKeysShown) + " more";
    }
    return list;
  }

  std::size_t depth_ = 0;
  bool isArray_ = false;
  std::size_t entry_ = 0;  // the number of the current entry, from 1
  bool inEntry_ = false;
  bool fills_ = false;  // the current entry has a key of the seven
  std::vector<std::string> keys_;
  std::optional<std::string> problem_;
};

}  // namespace

const RepresentationField* FieldFor(std::string_view key) {
  for (const Field& field : kRepresentationFields) {
    if (field.key == key) {
      return &field;
    }
  }
  for (const Field& field : kRepresentationFields) {
    if (EqualFold(key, field.key)) {
      return &field;
    }
  }
  return nullptr;
}

Result<Day> DecodeEntries(std::string_view json) {
  DayDecoder decoder;
  VB_TRY(json::Parse(json, decoder));
  return decoder.Finish();
}

std::string EscapeHtmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string EntryJson(const Representation& entry) {
  json::ObjectWriter object;
  for (const auto& field : kRepresentationFields) {
    object.String(field.key, EscapeHtmlText(entry.*field.member));
  }
  return object.Finish();
}

std::string PlanFileText(const Day& entries) {
  if (entries.empty()) {
    return "[]\n";
  }
  std::string text = "[\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    text += EntryJson(entries[i]);
    text += i + 1 < entries.size() ? ",\n" : "\n";
  }
  text += "]\n";
  return text;
}

Result<std::optional<std::string>> EntryWithoutKeys(std::string_view json, std::size_t& failedAt) {
  EntryKeys keys;
  VB_TRY(json::Parse(json, keys, failedAt));
  return keys.Problem();
}

}  // namespace vertretungsbot::plan
