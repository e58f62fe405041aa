#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace vertretungsbot::json {

enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };

struct Member;

// One decoded JSON value. Strings hold UTF-8 with every escape resolved; bytes
// that are not valid UTF-8 and escapes of lone surrogates became U+FFFD.
// Numbers keep their literal text.
struct Value {
  Kind kind = Kind::kNull;
  bool boolean = false;
  std::string text;             // kString: the string; kNumber: the literal
  std::vector<Value> items;     // kArray
  std::vector<Member> members;  // kObject, in document order, duplicates kept
};

struct Member {
  std::string key;
  Value value;
};

// Nesting deeper than this is refused as a syntax error, which keeps every
// walk over a Value well inside the stack.
inline constexpr std::size_t kMaxDepth = 10000;

// Parses exactly one JSON value (RFC 8259) with optional white space around
// it. The whole input is checked before any value is returned. Fails on any
// syntax error, early end, trailing text or nesting beyond kMaxDepth, with a
// text such as "unexpected end of JSON input" or
// "invalid character 'x' looking for beginning of value".
Result<Value> Parse(std::string_view text);

// Receives the parts of one document in document order. The strings handed
// over may be moved from.
class Handler {
 public:
  virtual ~Handler() = default;
  // A null, bool, number or string: `text` holds the string or the number's
  // literal, and is empty for null and bool.
  virtual void Scalar(Kind kind, bool boolean, std::string& text) = 0;
  // An array or object opens; its children follow, then EndContainer.
  virtual void BeginContainer(Kind kind) = 0;
  // An object member's key; its value follows.
  virtual void Key(std::string& key) = 0;
  virtual void EndContainer() = 0;
};

// Like Parse, but hands the parts to `handler` as they are read instead of
// building a tree, so that memory stays with what the handler keeps. Fails as
// Parse does; on failure the handler has seen a prefix of the document and
// whatever it gathered must be dropped.
Result<void> Parse(std::string_view text, Handler& handler);

// Like Parse(text, handler), and on failure also says where: `failedAt` is then
// the byte offset of the character the error is about, or text.size() for an
// early end. Untouched on success.
Result<void> Parse(std::string_view text, Handler& handler, std::size_t& failedAt);

// "null", "bool", "number", "string", "array" or "object".
const char* KindName(Kind kind);

// The text of a type mismatch while a value is mapped onto a record:
// "json: cannot unmarshal KIND into field RECORD.KEY of type TYPE", or, with
// an empty `field`, "json: cannot unmarshal KIND into value of type TYPE".
std::string MismatchText(Kind found, std::string_view expectedType, std::string_view field = {});

// The value of the last member named exactly `key`, or nullptr.
const Value* FindMember(const Value& object, std::string_view key);

}  // namespace vertretungsbot::json
