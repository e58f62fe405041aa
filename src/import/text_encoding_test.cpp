/*
 * Checks DecodeExportText through two tables, one of texts it must return and one of errors it
 * must report word for word. Each row passes raw bytes and an encoding setting, so detection, the
 * fixed settings and FromWindows1252 behind them run through the same call.
 */
#include "import/text_encoding.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vertretungsbot::import {
namespace {

using config::TextEncoding;

TEST(DecodeExportText, DetectsAndConverts) {
  struct Case {
    const char* name;
    std::string bytes;
    TextEncoding encoding;
    std::string text;
  };
  // Two rows take different routes through FromWindows1252: 0x96 lies below 0xA0 and sends the
  // whole text to iconv, while the row from 0xA0 on is converted by hand, 0xDF becoming 0xC3 0x9F.
  const Case cases[] = {
      {"ASCII", "Raum 104", TextEncoding::kAuto, "Raum 104"},
      {"UTF-8", "M\xC3\xBCller \xE2\x86\x92", TextEncoding::kAuto, "M\xC3\xBCller \xE2\x86\x92"},
      {"byte order mark dropped",
       "\xEF\xBB\xBF"
       "f\xC3\xBCr",
       TextEncoding::kAuto, "f\xC3\xBCr"},
      {"Windows-1252", "M\xFCller \x96 \x80 \x9F", TextEncoding::kAuto,
       "M\xC3\xBCller \xE2\x80\x93 \xE2\x82\xAC \xC5\xB8"},
      {"Windows-1252 from 0xA0 only", "\xA0\xDF\xE4 \xFF", TextEncoding::kAuto,
       "\xC2\xA0\xC3\x9F\xC3\xA4 \xC3\xBF"},
      {"UTF-8 set",
       "\xEF\xBB\xBF"
       "a",
       TextEncoding::kUtf8, "a"},
      {"Windows-1252 set reads UTF-8 bytes as two characters", "\xC3\xBC",
       TextEncoding::kWindows1252, "\xC3\x83\xC2\xBC"},
  };
  for (const Case& c : cases) {
    auto text = DecodeExportText(c.bytes, c.encoding);
    ASSERT_TRUE(text.has_value()) << c.name << ": " << text.error().Text();
    EXPECT_EQ(*text, c.text) << c.name;
  }
}

TEST(DecodeExportText, NamesTheByteItCannotRead) {
  struct Case {
    const char* name;
    std::string bytes;
    TextEncoding encoding;
    const char* error;
  };
  // Offsets count from the first input byte, mark included: after three mark bytes and an "a", the
  // bad 0xFC is byte 4. The NUL row passes its length because a plain literal would end at the
  // NUL.
  const Case cases[] = {
      {"NUL", std::string("ab\0c", 4), TextEncoding::kAuto,
       "byte 2: a NUL byte: binary data, not text"},
      {"undefined in Windows-1252", "abc\x81", TextEncoding::kAuto,
       "byte 3: 0x81 is no Windows-1252 character"},
      {"not UTF-8 where set", "ab\xFC", TextEncoding::kUtf8, "byte 2: not UTF-8 (0xFC)"},
      {"not UTF-8 after a byte order mark",
       "\xEF\xBB\xBF"
       "a\xFC",
       TextEncoding::kAuto, "byte 4: not UTF-8 (0xFC)"},
  };
  for (const Case& c : cases) {
    auto text = DecodeExportText(c.bytes, c.encoding);
    ASSERT_FALSE(text.has_value()) << c.name;
    EXPECT_EQ(text.error().Text(), c.error) << c.name;
  }
}

}  // namespace
}  // namespace vertretungsbot::import
