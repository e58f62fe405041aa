#pragma once

#include <string>
#include <string_view>

#include "common/result.hpp"

namespace vertretungsbot {

// Standard-alphabet Base64 (RFC 4648) with padding.
std::string Base64Encode(std::string_view bytes);

// Standard-alphabet Base64 with required padding; carriage returns and line
// feeds are skipped anywhere. Fails with "illegal base64 data at input byte N".
Result<std::string> Base64Decode(std::string_view text);

}  // namespace vertretungsbot
