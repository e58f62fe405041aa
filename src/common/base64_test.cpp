/*
 * Pins down the Base64 encoder and decoder with tables of named inputs: what decodes, which byte
 * offset a rejected input reports, and that encoded bytes decode back to themselves. Each table is
 * walked in one loop with the row's name as the trace, so a failure says which row broke. A last
 * test times the decoding of a large input against a budget that depends on whether the build is
 * optimised.
 */
#include "common/base64.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace vertretungsbot {
namespace {

TEST(Base64Test, DecodesStandardAlphabetWithLineBreaksAnywhere) {
  struct Case {
    const char* name;
    std::string input;
    std::string want;
  };
  // In "QR==" the R stands for 17, binary 010001. Its upper two bits complete the byte 0x41 and
  // the lower four, 0001, are dropped, so the result is the same "A" as from "QQ==".
  const Case cases[] = {
      {"empty", "", ""},
      {"only line breaks", "\r\n\n\r", ""},
      {"one full group", "QUJD", "ABC"},
      {"two pads", "QQ==", "A"},
      {"one pad", "QUI=", "AB"},
      {"two groups", "QUJDREVG", "ABCDEF"},
      {"whole alphabet", "+/+/", "\xfb\xff\xbf"},
      {"CRLF line breaks between groups", "QUJD\r\nREVG\r\n", "ABCDEF"},
      {"line breaks inside a group", "Q\rU\nJ\r\nD", "ABC"},
      {"line break between the pads", "QQ=\r\n=", "A"},
      {"line breaks after the pads", "QQ==\r\n\r\n", "A"},
      {"leading line break", "\nQUJD", "ABC"},
      {"low bits left over need not be zero", "QR==", "A"},
      {"low bits in a one-pad group", "QUJ=", "AB"},
      {"binary bytes", "AP8=", std::string("\x00\xff", 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<std::string> decoded = Base64Decode(c.input);
    ASSERT_TRUE(decoded) << decoded.error().Text();
    EXPECT_EQ(*decoded, c.want);
  }
}

TEST(Base64Test, RejectsWithThePositionOfTheFault) {
  struct Case {
    const char* name;
    std::string input;
    std::size_t position;
  };
  // Positions count raw input bytes, skipped line breaks included. An incomplete group is reported
  // at its first byte: in "\r\nQUJD\r\nQQ" that is 2 + 4 + 2 = 8. A lone pad followed by something
  // other than a second pad is reported at the pad itself, 2 in "QQ=A", but "QQ=" at the end of
  // the input counts as an incomplete group and gives 0.
  const Case cases[] = {
      {"trailing blank", "QUJD ", 4},
      {"leading blank", " QUJD", 0},
      {"tab inside a group", "QU\tJD", 2},
      {"URL-safe minus", "QUJD-A==", 4},
      {"URL-safe underscore", "Q_==", 1},
      {"non-ASCII byte", "QUJ\xc3\xa4", 3},
      {"missing both pads", "QQ", 0},
      {"missing one pad", "QUI", 0},
      {"missing pads in the second group", "QUJDQQ", 4},
      {"single character", "Q", 0},
      {"group start counts skipped line breaks", "\r\nQUJD\r\nQQ", 8},
      {"one pad where two are needed", "QQ=", 0},
      {"one pad then line break where two are needed", "QQ=\r\n", 0},
      {"pad in first place", "====", 0},
      {"pad in second place", "Q===", 1},
      {"pad opening a new group", "QUJD=", 4},
      {"pad followed by a letter", "QQ=A", 2},
      {"pad followed by a blank", "QQ= ", 2},
      {"more Base64 after the pads", "QQ==QUJD", 4},
      {"third pad", "QQ===", 4},
      {"pad after one-pad group", "QUI==", 4},
      {"blank after the pads", "QQ== ", 4},
      {"text after line break after the pads", "QQ==\r\nx", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<std::string> decoded = Base64Decode(c.input);
    // This has to be an ASSERT: error() may be read only when there is no value, so the test must
    // stop here if decoding succeeded.
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().Text(),
              "illegal base64 data at input byte " + std::to_string(c.position));
  }
}

TEST(Base64Test, EncodesWithPaddingAndDecodesBack) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string want;
  };
  // The bytes FB FF BF split into the six-bit values 62, 63, 62, 63, which are the two characters
  // outside letters and digits. The row with a zero byte gives its length, since a plain literal
  // would end at that byte.
  const Case cases[] = {
      {"empty", "", ""},
      {"one byte, two pads", "A", "QQ=="},
      {"two bytes, one pad", "AB", "QUI="},
      {"three bytes, no pad", "ABC", "QUJD"},
      {"high bits and both special characters", "\xfb\xff\xbf", "+/+/"},
      {"binary with a zero byte", std::string("\x00\xff", 2), "AP8="},
      {"UTF-8", "Schäfer", "U2Now6RmZXI="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string encoded = Base64Encode(c.bytes);
    EXPECT_EQ(encoded, c.want);
    const Result<std::string> decoded = Base64Decode(encoded);
    ASSERT_TRUE(decoded) << decoded.error().Text();
    EXPECT_EQ(*decoded, c.bytes);
  }
}

// Optimised builds need a small part of the budget. Unoptimised ones are
// many times slower and get ten times as much, which still fails anything
// worse than linear.
#if defined(__OPTIMIZE__)
constexpr int kBuildFactor = 1;
#else
constexpr int kBuildFactor = 10;
#endif
// 500 ms when optimised, 5 s otherwise.
constexpr auto kDecodeBudget = std::chrono::milliseconds(500) * kBuildFactor;

TEST(Base64Test, TenMebibytesDecodeQuickly) {
  const std::string line = "QUJDREVGR0hJSktMTU5PUFFSU1RVVldY\r\n";  // 24 bytes decoded
  std::string text;
  std::size_t lines = 0;
  // Whole lines are added until the text reaches 10 MiB. With its CRLF a line takes 34 bytes, so
  // 308405 of them are needed.
  for (; text.size() < (10U << 20); ++lines) {
    text += line;
  }
  // The input ends in a padded group, whose single byte is the + 1 in the expected size.
  text += "QQ==";
  // Building the text stays outside the measured span, and a steady clock does not jump when the
  // system time is set.
  const auto start = std::chrono::steady_clock::now();
  const Result<std::string> decoded = Base64Decode(text);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(decoded) << decoded.error().Text();
  EXPECT_EQ(decoded->size(), lines * 24 + 1);
  // The last 25 bytes are the 24 of the final line, A to X, and the "A" from the padded group.
  EXPECT_EQ(decoded->substr(decoded->size() - 25), "ABCDEFGHIJKLMNOPQRSTUVWXA");
  EXPECT_LT(elapsed, kDecodeBudget);
}

}  // namespace
}  // namespace vertretungsbot
