#include "post_plan/plan_text.hpp"

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/utf8.hpp"
#include "import/text_encoding.hpp"
#include "json/reader.hpp"
#include "plan/plan_argument.hpp"
#include "plan/representation.hpp"

namespace vertretungsbot::post_plan {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Enough keys to recognise the export that wrote them.
constexpr std::size_t kKeysShown = 10;

std::string Hex(unsigned char byte) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "0x%02x", static_cast<unsigned>(byte));
  return buffer;
}

std::string NotUtf8(std::string_view path, std::string_view text, std::size_t offset,
                    std::size_t fileOffset) {
  const auto byte = static_cast<unsigned char>(text[offset]);
  std::string message = "plan file " + std::string(path) + " is not UTF-8: invalid byte " +
                        Hex(byte) + " at offset " + std::to_string(fileOffset);
  if (text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF") {
    message += "; it looks like UTF-16 (it starts with that byte order mark): save it as UTF-8";
  } else if (import::FromWindows1252(text)) {
    const Result<std::string> character = import::FromWindows1252(text.substr(offset, 1));
    char codePoint[16];
    std::snprintf(
        codePoint, sizeof codePoint, "U+%04X",
        static_cast<unsigned>(utf8::DecodeAt(*character, 0, utf8::SequenceLength(*character, 0))));
    message += "; it looks like Windows-1252, where " + Hex(byte) + " is \"" + *character + "\" (" +
               codePoint + "): save it as UTF-8";
  }
  return message;
}

// Line and column (both from 1, the column in characters) of `offset`.
std::string LineAndColumn(std::string_view text, std::size_t offset) {
  std::size_t line = 1;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  std::size_t column = 1;
  for (std::size_t i = lineStart; i < offset;) {
    const std::size_t length = utf8::SequenceLength(text, i);
    i += length == 0 ? 1 : length;
    ++column;
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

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
    if (plan::FieldFor(key) != nullptr) {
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
    for (const plan::RepresentationField& field : plan::kRepresentationFields) {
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

Result<std::string> CheckPlanText(std::string_view path, std::string bytes) {
  std::size_t dropped = 0;
  if (std::string_view(bytes).substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    bytes.erase(0, kByteOrderMark.size());
    dropped = kByteOrderMark.size();
  }
  if (const std::size_t invalid = utf8::FirstInvalid(bytes); invalid != std::string::npos) {
    return Fail(NotUtf8(path, bytes, invalid, invalid + dropped));
  }
  EntryKeys keys;
  std::size_t failedAt = 0;
  if (const Result<void> parsed = json::Parse(bytes, keys, failedAt); !parsed) {
    return Fail("plan file " + std::string(path) + " is not valid JSON: " +
                LineAndColumn(bytes, failedAt) + ": " + parsed.error().Text());
  }
  if (keys.Problem()) {
    return Fail("plan file " + std::string(path) + ": " + *keys.Problem());
  }
  return bytes;
}

}  // namespace vertretungsbot::post_plan
