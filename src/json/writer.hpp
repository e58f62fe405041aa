#pragma once

#include <string>
#include <string_view>

namespace vertretungsbot::json {

// Appends `text` as a JSON string: quotation mark and backslash escaped,
// \n \r \t, "<" ">" "&" and the other control characters as \u00xx,
// U+2028 and U+2029 as \u2028 and \u2029, each byte that is not valid UTF-8
// as \ufffd; everything else, the solidus included, as it stands.
void AppendQuoted(std::string& out, std::string_view text);

std::string Quoted(std::string_view text);

// Writes one compact JSON object, members in the order they are added.
class ObjectWriter {
 public:
  ObjectWriter& String(std::string_view key, std::string_view value);
  // Adds the member only when `value` is not empty.
  ObjectWriter& StringIfNotEmpty(std::string_view key, std::string_view value);
  // Adds a member whose value is already JSON text.
  ObjectWriter& Raw(std::string_view key, std::string_view json);
  // The finished object; the writer is spent afterwards.
  std::string Finish();

 private:
  void Key(std::string_view key);

  std::string out_ = "{";
  bool first_ = true;
};

}  // namespace vertretungsbot::json
