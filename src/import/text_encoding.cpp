#include "import/text_encoding.hpp"

#include <iconv.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/utf8.hpp"

namespace vertretungsbot::import {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string ByteError(std::size_t offset, std::string_view what) {
  return "byte " + std::to_string(offset) + ": " + std::string(what);
}

std::string HexByte(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

class Converter {
 public:
  Converter() : handle_(iconv_open("UTF-8", "WINDOWS-1252")) {}
  ~Converter() {
    if (Opened()) {
      iconv_close(handle_);
    }
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  Result<std::string> Convert(std::string_view bytes) {
    if (!Opened()) {
      return Fail("the system cannot convert Windows-1252 (iconv has no WINDOWS-1252)");
    }
    // One byte becomes at most three.
    std::string out(bytes.size() * 3, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* next = out.data();
    std::size_t outLeft = out.size();
    if (iconv(handle_, &in, &inLeft, &next, &outLeft) == static_cast<std::size_t>(-1)) {
      const auto offset = static_cast<std::size_t>(in - bytes.data());
      if (errno == EILSEQ && offset < bytes.size()) {
        return Fail(ByteError(offset, HexByte(static_cast<unsigned char>(bytes[offset])) +
                                          " is no Windows-1252 character"));
      }
      return Fail(ByteError(offset, "cannot be converted from Windows-1252"));
    }
    out.resize(out.size() - outLeft);
    return out;
  }

 private:
  // iconv_open's failure is the handle (iconv_t)-1.
  bool Opened() const { return reinterpret_cast<std::intptr_t>(handle_) != -1; }

  iconv_t handle_;
};

}  // namespace

Result<std::string> DecodeExportText(std::string_view bytes, config::TextEncoding encoding) {
  // UTF-16 ("Unicode" in Windows' save dialogs): a byte order mark, or ASCII
  // text with a NUL beside each letter.
  const bool littleEndian = bytes.starts_with("\xFF\xFE");
  const bool bigEndian = bytes.starts_with("\xFE\xFF");
  const bool nulBeside =
      bytes.size() >= 4 && ((bytes[0] != '\0' && bytes[1] == '\0' && bytes[3] == '\0') ||
                            (bytes[0] == '\0' && bytes[1] != '\0' && bytes[2] == '\0'));
  if (littleEndian || bigEndian || nulBeside) {
    return Fail(
        "the file is UTF-16 text, which is not read: export or save it as UTF-8 or "
        "Windows-1252");
  }
  const std::size_t nul = bytes.find('\0');
  if (nul != std::string_view::npos) {
    return Fail(ByteError(nul, "a NUL byte: binary data, not text"));
  }
  const bool marked = bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark;
  if (encoding == config::TextEncoding::kWindows1252) {
    return FromWindows1252(bytes);
  }
  const std::size_t invalid = utf8::FirstInvalid(bytes);
  if (encoding == config::TextEncoding::kUtf8 || marked) {
    if (invalid != std::string_view::npos) {
      return Fail(ByteError(
          invalid, "not UTF-8 (" + HexByte(static_cast<unsigned char>(bytes[invalid])) + ")"));
    }
    return std::string(marked ? bytes.substr(kByteOrderMark.size()) : bytes);
  }
  if (invalid == std::string_view::npos) {
    // Valid UTF-8: either it holds multi-byte sequences, or it is ASCII, which
    // reads the same in both.
    return std::string(bytes);
  }
  return FromWindows1252(bytes);
}

Result<std::string> FromWindows1252(std::string_view bytes) {
  // Below 0x80 the bytes are ASCII and from 0xA0 on they are the code points
  // U+00A0 to U+00FF, so only 0x80 to 0x9F (five of them no character) need
  // iconv's table; a text without them is converted here, without the copy
  // three times its size.
  std::size_t high = 0;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      if (byte < 0xA0) {
        return Converter().Convert(bytes);
      }
      ++high;
    }
  }
  std::string out;
  out.reserve(bytes.size() + high);
  for (std::size_t pos = 0; pos < bytes.size(); ++pos) {
    std::size_t ascii = pos;  // the end of the run of ASCII from pos
    while (ascii < bytes.size() && static_cast<unsigned char>(bytes[ascii]) < 0x80) {
      ++ascii;
    }
    out.append(bytes.data() + pos, ascii - pos);
    if (ascii == bytes.size()) {
      break;
    }
    const auto byte = static_cast<unsigned char>(bytes[ascii]);
    out += static_cast<char>(0xC0 | (byte >> 6));
    out += static_cast<char>(0x80 | (byte & 0x3F));
    pos = ascii;
  }
  return out;
}

}  // namespace vertretungsbot::import
