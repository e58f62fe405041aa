#include "config/load_config.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace vertretungsbot::config {
namespace {

struct Texts {
  std::string homeserverUrl, user, password, roomId;
  std::string accessToken = {};  // most cases leave it out
};

void ExpectTexts(const Bot& bot, const Texts& want) {
  EXPECT_EQ(bot.HomeserverUrl, want.homeserverUrl);
  EXPECT_EQ(bot.User, want.user);
  EXPECT_EQ(bot.Password, want.password);
  EXPECT_EQ(bot.RoomId, want.roomId);
  EXPECT_EQ(bot.AccessToken, want.accessToken);
}

std::string Repeat(const std::string& unit, std::size_t times) {
  std::string text;
  text.reserve(unit.size() * times);
  for (std::size_t i = 0; i < times; ++i) {
    text += unit;
  }
  return text;
}

TEST(ParseConfigTest, AcceptsAndReadsTheTexts) {
  struct Case {
    const char* name;
    std::string input;
    Texts want;
  };
  const Case cases[] = {
      {"all four",
       "bot:\n  homeserver_url: \"https://matrix.example.org\"\n  user: \"vertretung\"\n"
       "  password: \"geheim\"\n  room_id: \"!abc:example.org\"\n",
       {"https://matrix.example.org", "vertretung", "geheim", "!abc:example.org"}},
      {"all five",
       "bot:\n  homeserver_url: \"https://matrix.example.org\"\n  user: \"vertretung\"\n"
       "  password: \"\"\n  room_id: \"!abc:example.org\"\n  access_token: \"syt_dG9r\"\n",
       {"https://matrix.example.org", "vertretung", "", "!abc:example.org", "syt_dG9r"}},
      {"empty file", "", {}},
      {"comments and blank lines only", "# nothing here\n\n   # still nothing\n", {}},
      {"null root", "~\n", {}},
      {"empty document", "---\n", {}},
      {"keys in the wrong case are unknown",
       "Bot:\n  user: a\nbot:\n  USER: b\n  homeserverUrl: c\n  Password: d\n",
       {}},
      {"unknown keys at both levels, of any shape",
       "port: 8448\nlist: [1, {a: b}]\nbot:\n  port: 8448\n  extra: {x: [y]}\n  user: u\n",
       {"", "u", "", ""}},
      {"scalars stay as written",
       "bot:\n  homeserver_url: 0x1F\n  user: 12345\n  password: 1.50\n  room_id: yes\n",
       {"0x1F", "12345", "1.50", "yes"}},
      {"every null form is empty",
       "bot:\n  homeserver_url: ~\n  user: null\n  password:\n  room_id: NULL\n"
       "  access_token: ~\n",
       {}},
      {"Null too, and a later null empties an earlier value",
       "bot:\n  user: x\n  user: Null\n  access_token: t\n  access_token: Null\n",
       {}},
      {"the token's key in the wrong case is unknown", "bot:\n  Access_Token: t\n", {}},
      {"an unquoted token stays as written",
       "bot:\n  access_token: 0x1F\n",
       {"", "", "", "", "0x1F"}},
      {"quoted null forms are texts",
       "bot:\n  user: \"null\"\n  password: '~'\n  room_id: \"\"\n",
       {"", "null", "~", ""}},
      {"an unquoted room ID is a tag on an empty value",
       "bot:\n  room_id: !abc:localhost\n  user: u\n",
       {"", "u", "", ""}},
      {"quoting and escaping",
       "bot:\n  user: \"a\\tb\\u00e4\\\"\"\n  password: 'it''s'\n  room_id: \"\\x41\\0z\"\n",
       {"", "a\tb\xc3\xa4\"", "it's", std::string("A\0z", 3)}},
      {"block scalars",
       "bot:\n  user: |\n    line one\n    line two\n  password: >-\n    folded\n    text\n",
       {"", "line one\nline two\n", "folded text", ""}},
      {"tags give their text unconverted",
       "bot:\n  user: !!str 007\n  password: !!int 42\n  room_id: ! yes\n",
       {"", "007", "42", "yes"}},
      {"flow style", "{bot: {user: a, password: 'b c'}}", {"", "a", "b c", ""}},
      {"UTF-8 with byte order mark and CRLF",
       "\xef\xbb\xbf"
       "bot:\r\n  user: m\xc3\xbcller\r\n",
       {"", "m\xc3\xbcller", "", ""}},
      {"later duplicate key wins", "bot:\n  user: a\n  user: b\n", {"", "b", "", ""}},
      {"bot twice merges key by key",
       "bot:\n  user: a\n  password: p\nbot:\n  user: b\n  room_id: r\n",
       {"", "b", "p", "r"}},
      {"a later null bot empties everything", "bot:\n  user: a\nbot: ~\n", {}},
      {"quoted key", "\"bot\":\n  'user': a\n", {"", "a", "", ""}},
      {"only the first document",
       "bot:\n  user: first\n---\nbot:\n  user: second\n",
       {"", "first", "", ""}},
      {"a broken second document is never looked at",
       "bot: {user: a}\n--- @@@ [\n\t%",
       {"", "a", "", ""}},
      {"after an explicit document end", "bot: {user: a}\n...\n]]]: @\n", {"", "a", "", ""}},
      {"alias to a scalar",
       "pw: &pw s3cr3t\nbot:\n  password: *pw\n  user: *pw\n",
       {"", "s3cr3t", "s3cr3t", ""}},
      {"alias to a mapping as bot, then merged",
       "defaults: &d\n  homeserver_url: h\n  user: u\nbot: *d\nbot:\n  user: v\n  password: p\n",
       {"h", "v", "p", ""}},
      {"an aliased bot that gives no token leaves it empty",
       "first: &first anchored\nd: &d {user: u}\nbot: *d\n",
       {"", "u", "", ""}},
      {"an aliased bot gives its token",
       "d: &d {access_token: t}\nbot: {user: u}\nbot: *d\n",
       {"", "u", "", "", "t"}},
      {"alias as key", "k: &k user\nbot:\n  *k : a\n", {"", "a", "", ""}},
      {"alias to an anchor redefined later keeps the first",
       "a: &x one\nbot: {user: *x}\nb: &x two\nbot: {password: *x}\n",
       {"", "one", "two", ""}},
      {"anchored bot mapping is decoded and reusable",
       "bot: &b {user: a, user: b, password: ~}\nbot: {user: c}\nbot: *b\n",
       {"", "b", "", ""}},
      {"alias to an anchored null", "n: &n ~\nbot: {user: x}\nbot: {user: *n}\n", {}},
      {"the root itself anchored", "&r {bot: {user: a}}", {"", "a", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<Config> config = ParseConfig(c.input);
    ASSERT_TRUE(config) << config.error().Text();
    ExpectTexts(config->Bot, c.want);
  }
}

TEST(ParseConfigTest, RejectsWithTheExactDescription) {
  struct Case {
    const char* name;
    std::string input;
    std::string want;
  };
  const std::string kSyntax = "failed to unmarshal config yaml: ";
  const std::string kTypes = "failed to unmarshal config yaml: unmarshal errors:\n  ";
  const Case cases[] = {
      {"unquoted user ID", "bot:\n  room_id: \"!r:localhost\"\n  user: @bot:localhost\n",
       kSyntax + "line 3: found character that cannot start any token"},
      {"bad indentation", "bot:\n  user: a\n password: b\n",
       kSyntax + "line 3: did not find expected key"},
      {"unclosed flow mapping", "{bot: [\n",
       kSyntax + "line 2: did not find expected node content"},
      {"unterminated quote", "bot: \"abc\n", kSyntax + "line 2: found unexpected end of stream"},
      {"invalid UTF-8 has no line", "bot: {user: \xff}\n", kSyntax + "invalid leading UTF-8 octet"},
      {"unknown anchor", "bot:\n  user: *nowhere\n",
       kSyntax + "line 2: unknown anchor 'nowhere' referenced"},
      {"a syntax error wins over mismatches", "bot: [1]\nuser: [\n",
       kSyntax + "line 3: did not find expected node content"},
      {"bot given a sequence", "bot:\n  - user: a\n",
       kTypes + "line 2: cannot unmarshal !!seq into config.Bot"},
      {"room_id a mapping and user a sequence, in document order",
       "bot:\n  room_id:\n    a: b\n  password: ok\n  user: [x]\n",
       kTypes + "line 3: cannot unmarshal !!map into string\n"
                "  line 5: cannot unmarshal !!seq into string"},
      {"access_token a sequence, then a mapping",
       "bot:\n  access_token: [t]\n  access_token: {t: 1}\n",
       kTypes + "line 2: cannot unmarshal !!seq into string\n"
                "  line 3: cannot unmarshal !!map into string"},
      {"mismatches of every bot are collected", "bot: {user: []}\nbot: {password: {}}\nbot: 5\n",
       kTypes + "line 1: cannot unmarshal !!seq into string\n"
                "  line 2: cannot unmarshal !!map into string\n"
                "  line 3: cannot unmarshal !!int `5` into config.Bot"},
      {"root a sequence", "- a\n- b\n",
       kTypes + "line 1: cannot unmarshal !!seq into config.Config"},
      {"root a scalar", "hello\n",
       kTypes + "line 1: cannot unmarshal !!str `hello` into config.Config"},
      {"alias to a sequence names the anchored node's line", "list: &l\n  - x\nbot:\n  user: *l\n",
       kTypes + "line 1: cannot unmarshal !!seq into string"},
      {"alias from a mapping to itself", "bot: &b {user: x, password: *b}\n",
       kTypes + "line 1: cannot unmarshal !!map into string"},
      {"mismatches inside an aliased bot", "d: &d {user: [a], password: p}\nbot: *d\n",
       kTypes + "line 1: cannot unmarshal !!seq into string"},
      {"a scalar with a custom tag as bot", "bot: !x:y\n",
       kTypes + "line 1: cannot unmarshal !x:y `` into config.Bot"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<Config> config = ParseConfig(c.input);
    ASSERT_FALSE(config);
    EXPECT_EQ(config.error().Text(), c.want);
  }
}

// The tag in a mismatch line is the one the YAML 1.1 rules resolve the plain
// scalar to; the value is cut after ten bytes.
TEST(ParseConfigTest, NamesTheResolvedTagAndValue) {
  struct Case {
    const char* name;
    std::string value;
    std::string want;
  };
  const Case cases[] = {
      {"text", "hello", "!!str `hello`"},
      {"quoted number", "\"12\"", "!!str `12`"},
      {"decimal", "-12", "!!int `-12`"},
      {"underscores", "1_000", "!!int `1_000`"},
      {"hexadecimal", "0x1F", "!!int `0x1F`"},
      {"octal", "0755", "!!int `0755`"},
      {"binary", "0b101", "!!int `0b101`"},
      {"not octal", "089", "!!str `089`"},
      {"fraction", "1.50", "!!float `1.50`"},
      {"exponent", "1e3", "!!float `1e3`"},
      {"infinity", "-.inf", "!!float `-.inf`"},
      {"not a number", ".NaN", "!!float `.NaN`"},
      {"yes", "yes", "!!bool `yes`"},
      {"Off", "Off", "!!bool `Off`"},
      {"y", "y", "!!bool `y`"},
      {"TRUE", "TRUE", "!!bool `TRUE`"},
      {"mixed case is text", "tRUE", "!!str `tRUE`"},
      {"explicit tag", "!!int 7", "!!int `7`"},
      {"ten bytes in full", "abcdefghij", "!!str `abcdefghij`"},
      {"eleven bytes cut", "abcdefghijk", "!!str `abcdefg...`"},
      {"cut counts bytes", "\"\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\"",
       "!!str `\xc3\xa4\xc3\xa4\xc3\xa4\xc3...`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<Config> config = ParseConfig("bot: " + c.value + "\n");
    ASSERT_FALSE(config);
    EXPECT_EQ(config.error().Text(),
              "failed to unmarshal config yaml: unmarshal errors:\n"
              "  line 1: cannot unmarshal " +
                  c.want + " into config.Bot");
  }
}

TEST(ParseConfigTest, BoundsNestingDepth) {
  const std::string within = "junk: " + Repeat("[", 999) + Repeat("]", 999) + "\nbot: {user: u}\n";
  const Result<Config> accepted = ParseConfig(within);
  ASSERT_TRUE(accepted) << accepted.error().Text();
  EXPECT_EQ(accepted->Bot.User, "u");

  for (const std::string& deep : {"junk: " + Repeat("[", 1000), Repeat("[", 1000000)}) {
    const Result<Config> rejected = ParseConfig(deep);
    ASSERT_FALSE(rejected);
    EXPECT_EQ(rejected.error().Text(),
              "failed to unmarshal config yaml: line 1: nesting deeper than 1000 levels");
  }
}

// Nested sequences of aliases multiply without bound when expanded; only the
// nodes a text needs are ever looked at, so this decodes at once.
TEST(ParseConfigTest, NeverExpandsAliasesItDoesNotNeed) {
  std::string laughs =
      "a: &a [\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\"]\n";
  for (char level = 'b'; level <= 'z'; ++level) {
    const char previous = static_cast<char>(level - 1);
    laughs += std::string(1, level) + ": &" + level + " [";
    for (int i = 0; i < 9; ++i) {
      laughs += std::string(i == 0 ? "*" : ",*") + previous;
    }
    laughs += "]\n";
  }
  const auto started = std::chrono::steady_clock::now();
  const Result<Config> ignored = ParseConfig(laughs + "bot: {user: u}\n");
  ASSERT_TRUE(ignored) << ignored.error().Text();
  EXPECT_EQ(ignored->Bot.User, "u");

  const Result<Config> asText = ParseConfig(laughs + "bot: {user: *z}\n");
  ASSERT_FALSE(asText);
  EXPECT_EQ(asText.error().Text(),
            "failed to unmarshal config yaml: unmarshal errors:\n"
            "  line 26: cannot unmarshal !!seq into string");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

// An anchored mapping of 1,000 misplaced texts, aliased as bot on every
// following line: each alias costs 1,000 mismatches, so the work would grow
// with the square of the document. The budget for alias expansion ends it at
// the 41st alias, on line 42.
TEST(ParseConfigTest, BoundsAliasExpansion) {
  const std::string yaml =
      "d: &d {" + Repeat("user: [], ", 1000) + "}\n" + Repeat("bot: *d\n", 1000);
  const Result<Config> config = ParseConfig(yaml);
  ASSERT_FALSE(config);
  EXPECT_EQ(config.error().Text(),
            "failed to unmarshal config yaml: line 42: aliases expand to too many nodes for a "
            "document of this size");

  // Modest reuse stays well within the budget.
  const Result<Config> reused =
      ParseConfig("d: &d {user: u, password: p}\n" + Repeat("bot: *d\n", 1000));
  ASSERT_TRUE(reused) << reused.error().Text();
  ExpectTexts(reused->Bot, {"", "u", "p", ""});
}

class ReadConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "config_test.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& content) {
    const std::filesystem::path path = dir_ / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }

  std::filesystem::path dir_;
};

TEST_F(ReadConfigFileTest, ReadsAFile) {
  const std::string path = Write("config.yaml", "bot:\n  user: u\n  room_id: \"!r:x\"\n");
  const Result<Config> config = ReadConfigFile(path);
  ASSERT_TRUE(config) << config.error().Text();
  ExpectTexts(config->Bot, {"", "u", "", "!r:x"});
}

TEST_F(ReadConfigFileTest, NamesTheFailedOperationPathAndReason) {
  const std::string missing = (dir_ / "missing.yaml").string();
  const std::string file = Write("file", "x");
  struct Case {
    const char* name;
    std::string path;
    std::string want;
  };
  const Case cases[] = {
      {"missing", missing, "open " + missing + ": no such file or directory"},
      {"directory", dir_.string(), "read " + dir_.string() + ": is a directory"},
      {"through a file", file + "/config.yaml", "open " + file + "/config.yaml: not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<Config> config = ReadConfigFile(c.path);
    ASSERT_FALSE(config);
    EXPECT_EQ(config.error().Text(), "failed to load yaml file " + c.want);
  }
}

// Root reads any file whatever its mode, so the child gives up root first.
TEST_F(ReadConfigFileTest, NamesPermissionDenied) {
  const std::string path = Write("secret.yaml", "bot: {}\n");
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  const std::string want = "failed to load yaml file open " + path + ": permission denied";
  EXPECT_EXIT(
      {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
          std::_Exit(2);
        }
        const Result<Config> config = ReadConfigFile(path);
        const std::string got = config ? "accepted" : config.error().Text();
        std::fprintf(stderr, "%s", got.c_str());
        std::_Exit(got == want ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(ReadConfigFileTest, ParseFailuresKeepTheirText) {
  const Result<Config> config = ReadConfigFile(Write("config.yaml", "bot: [1]\n"));
  ASSERT_FALSE(config);
  EXPECT_EQ(config.error().Text(),
            "failed to unmarshal config yaml: unmarshal errors:\n"
            "  line 1: cannot unmarshal !!seq into config.Bot");
}

// The fixed path is relative, so the test moves into a directory beside
// "quellwick" for the calls and back again.
TEST_F(ReadConfigFileTest, LoadConfigReadsTheFixedPath) {
  const std::filesystem::path work = dir_ / "run";
  std::filesystem::create_directories(work);
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(work);
  Cfg = Config{};

  const Result<void> missing = LoadConfig();
  Write("quellwick/config.yaml", "bot:\n  user: u\n  password: p\n");
  const Result<void> loaded = LoadConfig();
  const Config filled = Cfg;
  Write("quellwick/config.yaml", "bot: [x]\n");
  const Result<void> broken = LoadConfig();
  const Config kept = Cfg;
  Cfg = Config{};
  std::filesystem::current_path(before);

  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Text(),
            "failed to load yaml file open ../quellwick/config.yaml: no such file or directory");
  ASSERT_TRUE(loaded) << loaded.error().Text();
  ExpectTexts(filled.Bot, {"", "u", "p", ""});
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().Text(),
            "failed to unmarshal config yaml: unmarshal errors:\n"
            "  line 1: cannot unmarshal !!seq into config.Bot");
  ExpectTexts(kept.Bot, {"", "u", "p", ""});
}

}  // namespace
}  // namespace vertretungsbot::config
