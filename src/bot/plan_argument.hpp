#pragma once

#include <string_view>

#include "bot/representation.hpp"
#include "common/result.hpp"

namespace vertretungsbot::bot {

// Decodes one plan argument: Base64 text of a JSON array of entries. Fails
// with "illegal base64 data at input byte N", a JSON syntax error, or the
// first type mismatch of the document. "-" is the caller's business.
Result<Day> Base64DecodeAndUnmarshal(std::string_view base64Encoded);

}  // namespace vertretungsbot::bot
