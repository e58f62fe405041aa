#pragma once

#include <string>
#include <string_view>

#include "common/result.hpp"
#include "config/import_settings.hpp"

namespace vertretungsbot::import {

// The bytes of an export as UTF-8. kAuto: a UTF-8 byte order mark means UTF-8
// (the mark is dropped); else valid UTF-8 holding multi-byte sequences is
// UTF-8; else Windows-1252. kUtf8 drops a byte order mark; kWindows1252
// converts every byte. Fails, naming the byte, on a NUL byte (binary data),
// on invalid UTF-8 where UTF-8 is set, and on the five bytes that
// Windows-1252 leaves undefined.
Result<std::string> DecodeExportText(std::string_view bytes, config::TextEncoding encoding);

// Every byte of `bytes` read as Windows-1252, in UTF-8. Fails, naming the
// byte, on the five bytes that Windows-1252 leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D), and when the system's iconv has no Windows-1252.
Result<std::string> FromWindows1252(std::string_view bytes);

}  // namespace vertretungsbot::import
