#include "plan/plan_argument.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "common/base64.hpp"
#include "common/utf8.hpp"
#include "json/reader.hpp"

namespace vertretungsbot::plan {
namespace {

constexpr std::string_view kDayType = "[]Representation";
constexpr std::string_view kEntryType = "Representation";
constexpr std::string_view kFieldType = "string";
constexpr std::string_view kEmptyDay = "-";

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

Result<Day> Base64DecodeAndUnmarshal(std::string_view base64Encoded) {
  std::string decoded;
  VB_TRY_ASSIGN(decoded, Base64Decode(base64Encoded));
  DayDecoder decoder;
  VB_TRY(json::Parse(decoded, decoder));
  return decoder.Finish();
}

Result<Day> DecodeDay(std::string_view argument) {
  if (argument == kEmptyDay) {
    return Day{};
  }
  return Base64DecodeAndUnmarshal(argument);
}

Result<DecodedPlan> DecodePlan(const PlanArguments& arguments) {
  DecodedPlan plan;
  VB_TRY_ASSIGN(plan.todayRepresentation, DecodeDay(arguments.today));
  VB_TRY_ASSIGN(plan.nextDayRepresentation, DecodeDay(arguments.nextDay));
  return plan;
}

}  // namespace vertretungsbot::plan
