/*
 * Tests the way from YAML text or a file on disk to a Config, and the exact wording of the errors.
 * Most tests are tables: a row's input goes through ParseConfig, and the result is compared as the
 * five account texts or as the one line that Describe makes of the newer settings. Further tests
 * hold the limits on nesting and alias expansion. The file tests write into a temporary directory,
 * and those of LoadConfig also change two things the whole process shares, the working directory
 * and Cfg, and put them back before they assert.
 */
#include "config/load_config.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temporary_directory.hpp"

namespace vertretungsbot::config {
namespace {

// The expected texts of "bot", in the order in which the rows list them: server, user, password,
// room, token. A row may stop early; the members it leaves out are empty, and {} expects all five
// to be empty.
struct Texts {
  std::string homeserverUrl, user, password, roomId;
  std::string accessToken = {};  // most cases leave it out
};

// Uses EXPECT throughout, so one call reports every text that differs. An empty text in want is a
// check too: it says that the key was absent, null or ignored.
void ExpectTexts(const Bot& bot, const Texts& want) {
  EXPECT_EQ(bot.HomeserverUrl, want.homeserverUrl);
  EXPECT_EQ(bot.User, want.user);
  EXPECT_EQ(bot.Password, want.password);
  EXPECT_EQ(bot.RoomId, want.roomId);
  EXPECT_EQ(bot.AccessToken, want.accessToken);
}

// Builds the large inputs of the limit tests. The memory is reserved at once, since the longest
// text made here has a million characters.
std::string Repeat(const std::string& unit, std::size_t times) {
  std::string text;
  text.reserve(unit.size() * times);
  for (std::size_t i = 0; i < times; ++i) {
    text += unit;
  }
  return text;
}

// Parses with the default sections, so only "bot" is decoded. The rows fix which YAML forms are
// accepted and which text each one gives.
TEST(ParseConfigTest, AcceptsAndReadsTheTexts) {
  struct Case {
    const char* name;
    std::string input;
    Texts want;
  };
  // Values keep their spelling: 0x1F, 1.50 and yes arrive as those characters, not as a number or
  // a truth value. Null forms give an empty text only when unquoted. Keys are merged in document
  // order, so "bot" given twice with users a and b ends with b but keeps the password of the
  // first, while a later null "bot" clears everything. An alias takes the anchor's latest value at
  // that point: the user reads "one", and the password after the second anchor reads "two".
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
    // Ends the test at the first row that is refused, since the next line reads the value. The
    // trace above names the row.
    ASSERT_TRUE(config) << config.error().Text();
    ExpectTexts(config->Bot, c.want);
  }
}

// Compares whole error texts, line numbers included, so a change of wording anywhere in the
// decoder shows up here.
TEST(ParseConfigTest, RejectsWithTheExactDescription) {
  struct Case {
    const char* name;
    std::string input;
    std::string want;
  };
  // The two kinds of failure. A syntax error is one message and ends the parse; mismatches are
  // gathered and listed, one per line.
  const std::string kSyntax = "failed to unmarshal config yaml: ";
  // Ends with the line break and indent of the first entry. Entries after it bring their own in
  // the expected texts.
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
    // A row that is wrongly accepted ends the test here, as an accepted config has no error to
    // compare.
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
  // The rows come in close pairs that differ in one point: 0755 is an octal number but 089 is
  // text, TRUE is a truth value but tRUE is text. Ten bytes are shown in full; of eleven, the
  // first seven stay and three dots follow, which makes ten again. The cut counts bytes, not
  // characters: six umlauts are twelve bytes, and the seventh byte is the first half of the fourth
  // umlaut.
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
    // Puts the scalar where a mapping belongs. That is a mismatch whatever the scalar is, and its
    // message shows both the tag and the value.
    const Result<Config> config = ParseConfig("bot: " + c.value + "\n");
    ASSERT_FALSE(config);
    EXPECT_EQ(config.error().Text(),
              "failed to unmarshal config yaml: unmarshal errors:\n"
              "  line 1: cannot unmarshal " +
                  c.want + " into config.Bot");
  }
}

TEST(ParseConfigTest, BoundsNestingDepth) {
  // The root mapping is a level as well: with 999 brackets the depth is 1000, exactly the limit.
  // The deep list belongs to an unknown key, so the limit holds for parts that are otherwise
  // ignored.
  const std::string within = "junk: " + Repeat("[", 999) + Repeat("]", 999) + "\nbot: {user: u}\n";
  const Result<Config> accepted = ParseConfig(within);
  ASSERT_TRUE(accepted) << accepted.error().Text();
  EXPECT_EQ(accepted->Bot.User, "u");

  // One bracket more than above makes 1001 levels. The second text has a million brackets and no
  // mapping around them. Neither list is closed, yet the error speaks of the depth, so parsing
  // must stop at the limit and not run on to the end of the text.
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
  // The first of 26 lists, one for each letter. It holds nine texts, and each later list holds
  // nine aliases to the one before, so b stands for 81 texts and z for 9 to the power of 26.
  std::string laughs =
      "a: &a [\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\"]\n";
  for (char level = 'b'; level <= 'z'; ++level) {
    const char previous = static_cast<char>(level - 1);
    laughs += std::string(1, level) + ": &" + level + " [";
    for (int i = 0; i < 9; ++i) {
      // The first alias has no comma before it.
      laughs += std::string(i == 0 ? "*" : ",*") + previous;
    }
    laughs += "]\n";
  }
  // One clock runs over both parses below.
  const auto started = std::chrono::steady_clock::now();
  // The lists are unknown keys here, so nothing asks for their contents.
  const Result<Config> ignored = ParseConfig(laughs + "bot: {user: u}\n");
  ASSERT_TRUE(ignored) << ignored.error().Text();
  EXPECT_EQ(ignored->Bot.User, "u");

  const Result<Config> asText = ParseConfig(laughs + "bot: {user: *z}\n");
  ASSERT_FALSE(asText);
  EXPECT_EQ(asText.error().Text(),
            "failed to unmarshal config yaml: unmarshal errors:\n"
            "  line 26: cannot unmarshal !!seq into string");
  // A generous bound: expanding z could not end within any time a test can wait, while slow
  // machines still pass.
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
  // As many aliases as above, but each leads to two short texts only. The budget therefore depends
  // on what the aliases expand to, not on how many there are.
  ASSERT_TRUE(reused) << reused.error().Text();
  ExpectTexts(reused->Bot, {"", "u", "p", ""});
}

// The new keys, in the order of ImportSettings, as one comparable text.
std::string Describe(const Config& config) {
  // UpdatesName gives a string_view, which has to become a string before it can be joined with +.
  // max_age is written as a count of seconds.
  std::string out = "updates=" + std::string(UpdatesName(config.Bot.Updates)) +
                    " keep_days=" + std::to_string(config.Bot.KeepDays) +
                    " max_age=" + std::to_string(config.PostPlan.MaxAge.count());
  // A missing section is told apart from an empty one: the first ends here with "import=none", the
  // second goes on and lists its defaults.
  if (!config.Import) {
    return out + " import=none";
  }
  const ImportSettings& import = *config.Import;
  // Joins with commas inside brackets. An empty item in the middle shows as two commas in a row:
  // 12, yes, an empty text and "a b" give [12,yes,,a b].
  const auto texts = [](const std::vector<std::string>& list) {
    std::string joined;
    for (const std::string& text : list) {
      joined += (joined.empty() ? "" : ",") + text;
    }
    return "[" + joined + "]";
  };
  // A dash stands for an optional that holds nothing, here and for skip and school_days.
  out += " format=" + std::string(import.Format ? FormatName(*import.Format) : "-");
  out += " sources=" + texts(import.Sources);
  out += " encoding=" + std::string(EncodingName(import.Encoding));
  // to_string turns the character into its number: 44 is a comma, 59 a semicolon and 9 a tab. That
  // keeps a tab visible in a failure message. The quote below is written as the character itself.
  out += " separator=" + std::to_string(import.Separator);
  out += " quote=" + std::string(1, import.Quote);
  std::string columns;
  // Follows the stored order, so the result also shows the place that a repeated header keeps.
  for (const auto& [header, field] : import.Columns) {
    columns += (columns.empty() ? "" : ",") + header + ":" + std::string(PlanFieldName(field));
  }
  out += " columns=[" + columns + "]";
  // "-" and "[]" differ on purpose: without the key the importer uses its own default, while an
  // empty list is a setting of its own.
  out += " skip=" + (import.Skip ? texts(*import.Skip) : "-");
  out += " school_days=";
  if (import.SchoolDays) {
    std::string days;
    for (const std::chrono::weekday day : *import.SchoolDays) {
      // c_encoding counts from Sunday as 0, so Monday is 1 and Saturday 6; [mo, di, mi] reads
      // [1,2,3].
      days += (days.empty() ? "" : ",") + std::to_string(day.c_encoding());
    }
    out += "[" + days + "]";
  } else {
    out += "-";
  }
  std::string ranges;
  // Writes first and last day with a dash between, without leading zeros: 2026/12/23-2027/1/6. A
  // single date shows the same day twice. The casts are needed because year, month and day convert
  // to numbers only explicitly.
  for (const DateRange& range : import.FreeDays) {
    ranges += (ranges.empty() ? "" : ",") + std::to_string(static_cast<int>(range.first.year())) +
              "/" + std::to_string(static_cast<unsigned>(range.first.month())) + "/" +
              std::to_string(static_cast<unsigned>(range.first.day())) + "-" +
              std::to_string(static_cast<int>(range.last.year())) + "/" +
              std::to_string(static_cast<unsigned>(range.last.month())) + "/" +
              std::to_string(static_cast<unsigned>(range.last.day()));
  }
  out += " free_days=[" + ranges + "]";
  out += " long_names=" + texts(import.LongNames);
  return out;
}

// What Describe gives for a file without any of the newer keys. 72000 seconds are 20 hours.
const std::string kDefaults = "updates=always keep_days=0 max_age=72000";
// An import section that is present but sets nothing. It is built from kDefaults, which therefore
// has to be defined before it: within one file such constants are initialised in the order they
// stand.
const std::string kDefaultImport =
    kDefaults +
    " format=- sources=[] encoding=auto separator=44 quote=\" columns=[] skip=- school_days=- "
    "free_days=[] long_names=[]";

// A file with the four basic texts and one unknown key must read the same for both kinds of
// reader, with every newer setting at its default.
TEST(ParseConfigSectionsTest, WithoutTheNewKeysEverythingIsAsBefore) {
  const std::string yaml =
      "bot:\n  homeserver_url: \"https://matrix.example.org\"\n  user: \"vertretung\"\n"
      "  password: \"geheim\"\n  room_id: \"!abc:example.org\"\nother: [1, 2]\n";
  // With Sections::kAll there is still no "import" key to decode, so both rounds expect
  // "import=none".
  for (const Sections sections : {Sections::kBot, Sections::kAll}) {
    const Result<Config> config = ParseConfig(yaml, sections);
    ASSERT_TRUE(config) << config.error().Text();
    ExpectTexts(config->Bot,
                {"https://matrix.example.org", "vertretung", "geheim", "!abc:example.org"});
    EXPECT_EQ(Describe(*config), kDefaults + " import=none");
  }
}

// Both settings belong to "bot", so each row is read with either choice of sections and must give
// the same result.
TEST(ParseConfigSectionsTest, ReadsUpdatesAndKeepDaysForEveryReader) {
  struct Case {
    const char* name;
    std::string input;
    std::string want;
  };
  // Null has two effects, depending on where it stands. As the value of a key it resets that key,
  // even after an earlier value; as the value of "bot" it resets the whole section. A second "bot"
  // that does not name a key leaves it alone: replace stays set when the later mapping gives only
  // a user.
  const Case cases[] = {
      {"both", "bot:\n  updates: changed\n  keep_days: 7\n",
       "updates=changed keep_days=7 max_age=72000 import=none"},
      {"quoted", "bot: {updates: 'replace', keep_days: \"30\"}",
       "updates=replace keep_days=30 max_age=72000 import=none"},
      {"the largest", "bot: {keep_days: 36500}",
       "updates=always keep_days=36500 max_age=72000 import=none"},
      {"null is the default", "bot: {updates: replace, keep_days: 3, updates: ~, keep_days: null}",
       kDefaults + " import=none"},
      {"a null bot resets them", "bot: {updates: replace, keep_days: 3}\nbot: ~",
       kDefaults + " import=none"},
      {"a later bot keeps them", "bot: {updates: replace}\nbot: {user: u}",
       "updates=replace keep_days=0 max_age=72000 import=none"},
      {"through aliases", "u: &u changed\nd: &d {keep_days: 2}\nbot: *d\nbot: {updates: *u}",
       "updates=changed keep_days=2 max_age=72000 import=none"},
      {"keys in the wrong case are unknown", "bot: {Updates: replace, KEEP_DAYS: 3}",
       kDefaults + " import=none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The trace names the row but not the sections; a failure in either round is reported under
    // the same name.
    for (const Sections sections : {Sections::kBot, Sections::kAll}) {
      const Result<Config> config = ParseConfig(c.input, sections);
      ASSERT_TRUE(config) << config.error().Text();
      EXPECT_EQ(Describe(*config), c.want);
    }
  }
}

TEST(ParseConfigSectionsTest, ReadsTheAlertRoomForEveryReader) {
  // The alert room is a key of "bot" too, so the posting tool and the importer must both see it.
  for (const Sections sections : {Sections::kBot, Sections::kAll}) {
    const Result<Config> config = ParseConfig("bot: {alert_room: '!admins:example.org'}", sections);
    ASSERT_TRUE(config) << config.error().Text();
    EXPECT_EQ(config->Bot.AlertRoom, "!admins:example.org");
    // The key is given twice in one mapping. The later null empties the room set before it, as for
    // the other texts.
    const Result<Config> none = ParseConfig("bot: {alert_room: '!a:x', alert_room: ~}", sections);
    ASSERT_TRUE(none) << none.error().Text();
    EXPECT_EQ(none->Bot.AlertRoom, "");
  }
}

// The posting tool reads "bot" alone: nothing in the other sections can stop a post.
TEST(ParseConfigSectionsTest, TheBotReaderIgnoresImportAndPostPlan) {
  // One valid file and three with mistakes in the other sections: a wrong kind of node, wrong
  // values, and aliases to a list where a mapping belongs.
  const std::string inputs[] = {
      "bot: {user: u}\nimport: {format: untis-html, sources: [a]}\npost_plan: {max_age: 2h}\n",
      "bot: {user: u}\nimport: [broken]\npost_plan: 5\n",
      "bot: {user: u}\nimport: {format: bogus, columns: {A: nothing}}\npost_plan: {max_age: x}\n",
      "l: &l [a]\nbot: {user: u}\nimport: {sources: *l, columns: *l}\n",
  };
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input);
    const Result<Config> config = ParseConfig(input);
    ASSERT_TRUE(config) << config.error().Text();
    EXPECT_EQ(config->Bot.User, "u");
    // The values of the other sections must not leak into the result either: max_age stays at
    // 72000, although the first input sets two hours.
    EXPECT_EQ(Describe(*config), kDefaults + " import=none");
  }
  // The same inputs read with every section. This shows that the mistakes are real ones and that
  // the loop above passed only because those sections were left out.
  EXPECT_TRUE(ParseConfig(inputs[0], Sections::kAll));
  EXPECT_FALSE(ParseConfig(inputs[1], Sections::kAll));
  EXPECT_FALSE(ParseConfig(inputs[2], Sections::kAll));
  EXPECT_FALSE(ParseConfig(inputs[3], Sections::kAll));
}

// Each row is read with every section and compared as the text of Describe, which also shows the
// settings that the row does not name and that must keep their defaults.
TEST(ParseConfigSectionsTest, ReadsTheImportAndPostPlanSections) {
  struct Case {
    const char* name;
    std::string input;
    std::string want;
  };
  // Two rules return in many rows. A later key replaces the value of an earlier one, lists
  // included: sources [a] and then [b, c] give [b,c], not three items. A second section, however,
  // adds to the first key by key, so a format given only in the first one stays. Columns follow a
  // third rule: in {B: class, A: hour, B: note} the header B keeps its first place and takes its
  // last field, which gives B:note, then A:hour.
  const Case cases[] = {
      {"every key",
       "import:\n"
       "  format: untis-gpu014\n"
       "  sources:\n    - /srv/export/GPU014.TXT\n    - https://schule.example/plan.txt\n"
       "  encoding: windows-1252\n"
       "  separator: ';'\n"
       "  quote: \"'\"\n"
       "  columns:\n    Stunde: hour\n    Klasse: class\n    Intern: ignore\n"
       "  skip: [Pausenaufsicht]\n"
       "  school_days: [mo, di, mi, do, fr, sa]\n"
       "  free_days:\n    - 2026-12-24\n    - 2026-12-23..2027-01-06\n"
       "  long_names: [GPU004.TXT, GPU005.TXT]\n"
       "post_plan:\n  max_age: 90m\n",
       "updates=always keep_days=0 max_age=5400 format=untis-gpu014 "
       "sources=[/srv/export/GPU014.TXT,https://schule.example/plan.txt] encoding=windows-1252 "
       "separator=59 quote=' columns=[Stunde:hour,Klasse:class,Intern:ignore] "
       "skip=[Pausenaufsicht] school_days=[1,2,3,4,5,6] "
       "free_days=[2026/12/24-2026/12/24,2026/12/23-2027/1/6] long_names=[GPU004.TXT,GPU005.TXT]"},
      {"an empty section is present", "import: {}", kDefaultImport},
      {"a null section is absent", "import: ~\npost_plan: ~", kDefaults + " import=none"},
      {"a later null section empties the earlier",
       "import: {format: untis-html}\nimport:\npost_plan: {max_age: 1h}\npost_plan: ~",
       kDefaults + " import=none"},
      {"a second section adds key by key",
       "import: {format: untis-html, sources: [a]}\nimport: {sources: [b]}",
       kDefaults + " format=untis-html sources=[b] encoding=auto separator=44 quote=\" "
                   "columns=[] skip=- school_days=- free_days=[] long_names=[]"},
      {"one text for a list", "import: {sources: one, school_days: Sa, free_days: 2027-01-01}",
       kDefaults + " format=- sources=[one] encoding=auto separator=44 quote=\" columns=[] "
                   "skip=- school_days=[6] free_days=[2027/1/1-2027/1/1] long_names=[]"},
      {"list items stay as written, null is empty", "import: {sources: [12, yes, ~, 'a b']}",
       kDefaults + " format=- sources=[12,yes,,a b] encoding=auto separator=44 quote=\" "
                   "columns=[] skip=- school_days=- free_days=[] long_names=[]"},
      {"an empty skip list differs from none", "import: {skip: []}",
       kDefaults + " format=- sources=[] encoding=auto separator=44 quote=\" columns=[] "
                   "skip=[] school_days=- free_days=[] long_names=[]"},
      {"a later key wins, null is the default",
       "import: {sources: [a], sources: [b, c], separator: ';', separator: ~, skip: [x], skip: ~}",
       kDefaults + " format=- sources=[b,c] encoding=auto separator=44 quote=\" columns=[] "
                   "skip=- school_days=- free_days=[] long_names=[]"},
      {"a tab separator, escaped or written out", "import: {separator: \\t, quote: \"\\t\"}",
       kDefaults + " format=- sources=[] encoding=auto separator=9 quote=\t columns=[] skip=- "
                   "school_days=- free_days=[] long_names=[]"},
      {"columns keep their order, a header given again its first place",
       "import: {columns: {B: class, A: hour, B: note, ~: room}}",
       kDefaults + " format=- sources=[] encoding=auto separator=44 quote=\" "
                   "columns=[B:note,A:hour,:room] skip=- school_days=- free_days=[] "
                   "long_names=[]"},
      {"columns given again replace the earlier",
       "import: {columns: {A: hour}, columns: {B: room}}",
       kDefaults + " format=- sources=[] encoding=auto separator=44 quote=\" columns=[B:room] "
                   "skip=- school_days=- free_days=[] long_names=[]"},
      {"aliases to lists, mappings and scalars",
       "l: &l [a, b]\nc: &c {A: hour}\nd: &d mo\ni: &i {format: indiware-mobil, sources: [x]}\n"
       "import: *i\nimport: {long_names: *l, columns: *c, school_days: [*d, *d], skip: [*d]}\n",
       kDefaults + " format=indiware-mobil sources=[x] encoding=auto separator=44 quote=\" "
                   "columns=[A:hour] skip=[mo] school_days=[1,1] free_days=[] long_names=[a,b]"},
      {"an aliased section with its own aliases",
       "l: &l [a]\ni: &i {sources: *l, format: untis-html}\nimport: *i\n",
       kDefaults + " format=untis-html sources=[a] encoding=auto separator=44 quote=\" columns=[] "
                   "skip=- school_days=- free_days=[] long_names=[]"},
      {"unknown keys inside are ignored", "import: {Format: x, extra: [1, {a: b}], quote: '|'}",
       kDefaults + " format=- sources=[] encoding=auto separator=44 quote=| columns=[] skip=- "
                   "school_days=- free_days=[] long_names=[]"},
      {"post_plan in days", "post_plan: {max_age: 2d, other: 1}",
       "updates=always keep_days=0 max_age=172800 import=none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<Config> config = ParseConfig(c.input, Sections::kAll);
    // The error text is added here because a refused row says in it which key was at fault.
    ASSERT_TRUE(config) << config.error().Text();
    EXPECT_EQ(Describe(*config), c.want);
  }
}

// Wrong values do not stop the decoding. They are gathered with the mismatches of kind and
// reported in one list, so a user can correct the file in one go.
TEST(ParseConfigSectionsTest, RejectsEveryWrongValueInOneList) {
  struct Case {
    const char* name;
    std::string input;
    std::string want;
  };
  // The same start as for the mismatches of "bot"; values that are refused by a parser share that
  // list.
  const std::string kTypes = "failed to unmarshal config yaml: unmarshal errors:\n  ";
  // The description of what columns accepts ends many of the expected lines, so it is kept in one
  // place.
  const std::string kColumns =
      "columns (a mapping of header texts to hour, class, representative, teacher, subject, room, "
      "note or ignore)";
  // Two forms of message appear. A scalar that its parser refuses is an "invalid value" and is
  // quoted; a node of the wrong kind "cannot unmarshal" and is named by its tag. Both end with the
  // key and what it accepts. Long values are cut as in the mismatch lines: "always-and-forever"
  // becomes "always-..." and a reversed range of dates "2027-01...". Zero is refused for
  // keep_days, although 0 is the value that the setting has when the key is absent. Within a list
  // each bad item has its own line: funday and 5 make two.
  const Case cases[] = {
      {"updates and keep_days, beside the texts",
       "bot:\n  homeserver_url: \"https://matrix.example.org\"\n  user: \"vertretung\"\n"
       "  password: \"geheim\"\n  room_id: \"!abc:example.org\"\n  keep_days: 0\n"
       "  updates: sometimes\n",
       kTypes + "line 6: invalid value \"0\" for keep_days (a whole number of days from 1 to "
                "36500)\n"
                "  line 7: invalid value \"sometimes\" for updates (always, changed or replace)"},
      {"keep_days not a number, too large, a list",
       "bot:\n  keep_days: abc\n  keep_days: 36501\n  keep_days: 1.5\n  keep_days: [1]\n",
       kTypes + "line 2: invalid value \"abc\" for keep_days (a whole number of days from 1 to "
                "36500)\n"
                "  line 3: invalid value \"36501\" for keep_days (a whole number of days from 1 "
                "to 36500)\n"
                "  line 4: invalid value \"1.5\" for keep_days (a whole number of days from 1 to "
                "36500)\n"
                "  line 5: cannot unmarshal !!seq into keep_days (a whole number of days from 1 "
                "to 36500)"},
      {"alert_room not a room ID",
       "bot:\n  alert_room: '#admins:x'\n  alert_room: '!nocolon'\n  alert_room: '!a b:x'\n"
       "  alert_room: [x]\n",
       kTypes + "line 2: invalid value \"#admins:x\" for alert_room (a room ID such as "
                "!abc:example.org, in quotes)\n"
                "  line 3: invalid value \"!nocolon\" for alert_room (a room ID such as "
                "!abc:example.org, in quotes)\n"
                "  line 4: invalid value \"!a b:x\" for alert_room (a room ID such as "
                "!abc:example.org, in quotes)\n"
                "  line 5: cannot unmarshal !!seq into alert_room (a room ID such as "
                "!abc:example.org, in quotes)"},
      {"updates a mapping, a long value cut",
       "bot: {updates: {a: b}}\nbot: {updates: always-and-forever}\n",
       kTypes + "line 1: cannot unmarshal !!map into updates (always, changed or replace)\n"
                "  line 2: invalid value \"always-...\" for updates (always, changed or replace)"},
      {"problems of an aliased bot, in document order",
       "d: &d {updates: bad, user: [x], keep_days: {}}\nbot: *d\n",
       kTypes + "line 1: invalid value \"bad\" for updates (always, changed or replace)\n"
                "  line 1: cannot unmarshal !!seq into string\n"
                "  line 1: cannot unmarshal !!map into keep_days (a whole number of days from 1 "
                "to 36500)"},
      {"sections of the wrong kind", "import: 5\npost_plan: [a]\nimport: [b]\npost_plan: x\n",
       kTypes + "line 1: cannot unmarshal !!int `5` into import (a mapping)\n"
                "  line 2: cannot unmarshal !!seq into post_plan (a mapping)\n"
                "  line 3: cannot unmarshal !!seq into import (a mapping)\n"
                "  line 4: cannot unmarshal !!str `x` into post_plan (a mapping)"},
      {"scalars of the import",
       "import:\n  format: untis-xml\n  encoding: UTF-8\n  separator: ',,'\n  quote: ''\n"
       "  format: [untis-html]\n",
       kTypes + "line 2: invalid value \"untis-xml\" for format (untis-html, untis-gpu014, "
                "indiware-mobil or webuntis-monitor)\n"
                "  line 3: invalid value \"UTF-8\" for encoding (auto, utf-8 or windows-1252)\n"
                "  line 4: invalid value \",,\" for separator (one ASCII character, or \\t for a "
                "tab)\n"
                "  line 5: invalid value \"\" for quote (one ASCII character)\n"
                "  line 6: cannot unmarshal !!seq into format (untis-html, untis-gpu014, "
                "indiware-mobil or webuntis-monitor)"},
      {"lists",
       "import:\n  sources: {a: b}\n  long_names: [a, [b], {c: d}]\n  skip: {}\n"
       "  school_days: [mo, funday, 5]\n  free_days: [2026-12-24, 2027-02-29, "
       "2027-01-06..2026-12-23]\n",
       kTypes + "line 2: cannot unmarshal !!map into sources (a text or a list of texts)\n"
                "  line 3: cannot unmarshal !!seq into long_names (a text or a list of texts)\n"
                "  line 3: cannot unmarshal !!map into long_names (a text or a list of texts)\n"
                "  line 4: cannot unmarshal !!map into skip (a text or a list of texts)\n"
                "  line 5: invalid value \"funday\" for school_days (a weekday or a list of "
                "weekdays, such as mon, monday, mo or montag)\n"
                "  line 5: invalid value \"5\" for school_days (a weekday or a list of weekdays, "
                "such as mon, monday, mo or montag)\n"
                "  line 6: invalid value \"2027-02-29\" for free_days (a date YYYY-MM-DD or a "
                "range YYYY-MM-DD..YYYY-MM-DD, or a list of them)\n"
                "  line 6: invalid value \"2027-01...\" for free_days (a date YYYY-MM-DD or a "
                "range YYYY-MM-DD..YYYY-MM-DD, or a list of them)"},
      {"columns",
       "import:\n  columns: [Stunde]\n  columns: hour\n  columns:\n    Stunde: stunde\n"
       "    [a]: hour\n    Raum: [room]\n    Text: ~\n",
       kTypes + "line 2: cannot unmarshal !!seq" + " into " + kColumns +
           "\n"
           "  line 3: cannot unmarshal !!str `hour`" +
           " into " + kColumns +
           "\n"
           "  line 5: invalid value \"stunde\" for " +
           kColumns +
           "\n"
           "  line 6: cannot unmarshal !!seq" +
           " into " + kColumns +
           "\n"
           "  line 7: cannot unmarshal !!seq" +
           " into " + kColumns +
           "\n"
           "  line 8: invalid value \"~\" for " +
           kColumns},
      {"max_age", "post_plan:\n  max_age: 20\n  max_age: 0h\n  max_age: {h: 1}\n",
       kTypes + "line 2: invalid value \"20\" for max_age (a whole number with the unit s, m, h "
                "or d, such as 20h)\n"
                "  line 3: invalid value \"0h\" for max_age (a whole number with the unit s, m, h "
                "or d, such as 20h)\n"
                "  line 4: cannot unmarshal !!map into max_age (a whole number with the unit s, "
                "m, h or d, such as 20h)"},
      {"aliases of the wrong kind name the anchored node's line",
       "m: &m {a: b}\nl: &l [a]\nimport: {sources: *m, columns: *l}\nimport: *l\n",
       kTypes +
           "line 1: cannot unmarshal !!map into sources (a text or a list of texts)\n"
           "  line 2: cannot unmarshal !!seq" +
           " into " + kColumns +
           "\n"
           "  line 2: cannot unmarshal !!seq into import (a mapping)"},
      {"an aliased section reports its own lines",
       "i: &i\n  format: x\n  sources: [{}]\nimport: *i\n",
       kTypes + "line 2: invalid value \"x\" for format (untis-html, untis-gpu014, "
                "indiware-mobil or webuntis-monitor)\n"
                "  line 3: cannot unmarshal !!map into sources (a text or a list of texts)"},
      {"bot and import, in document order",
       "import: {format: bad}\nbot: {user: [x]}\npost_plan: {max_age: 1y}\n",
       kTypes + "line 1: invalid value \"bad\" for format (untis-html, untis-gpu014, "
                "indiware-mobil or webuntis-monitor)\n"
                "  line 2: cannot unmarshal !!seq into string\n"
                "  line 3: invalid value \"1y\" for max_age (a whole number with the unit s, m, h "
                "or d, such as 20h)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Needs every section, since most rows have their mistakes outside "bot".
    const Result<Config> config = ParseConfig(c.input, Sections::kAll);
    ASSERT_FALSE(config);
    EXPECT_EQ(config.error().Text(), c.want);
  }
  // The keys under "bot" are the posting tool's too.
  const Result<Config> forBot = ParseConfig(cases[0].input);
  // Uses the first row again, this time with the default sections. That row has to stay first in
  // the table and has to keep its mistakes inside "bot", or the two readers would not give the
  // same text.
  ASSERT_FALSE(forBot);
  EXPECT_EQ(forBot.error().Text(), cases[0].want);
}

TEST(ParseConfigSectionsTest, KeepsTheLimitsForTheNewSections) {
  // The root and the import mapping are already two levels, so a thousand brackets go past the
  // limit. They are not closed, which again shows that the depth is noticed first.
  const Result<Config> deep = ParseConfig("import: {sources: " + Repeat("[", 1000), Sections::kAll);
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().Text(),
            "failed to unmarshal config yaml: line 1: nesting deeper than 1000 levels");

  // A long text copied through aliases counts by its size.
  const std::string copies =
      "big: &b " + Repeat("x", 2000) + "\nimport:\n  sources: [" + Repeat("*b, ", 100) + "]\n";
  const Result<Config> copied = ParseConfig(copies, Sections::kAll);
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error().Text(),
            "failed to unmarshal config yaml: line 3: aliases expand to too many nodes for a "
            "document of this size");
  // The same document passes without the import section, as nothing then copies the text.
  ASSERT_TRUE(ParseConfig(copies)) << "the posting tool never reads the import section";

  // A list of 1,000 texts, aliased as the sources of every following line:
  // each alias copies 1,000 texts of one byte, 2,000 nodes.
  const std::string lists =
      "l: &l [" + Repeat("a, ", 1000) + "]\n" + Repeat("import: {sources: *l}\n", 1000);
  const Result<Config> replayed = ParseConfig(lists, Sections::kAll);
  ASSERT_FALSE(replayed);
  EXPECT_EQ(replayed.error().Text(),
            "failed to unmarshal config yaml: line 12: aliases expand to too many nodes for a "
            "document of this size");

  // Modest reuse stays well within the budget.
  const Result<Config> reused = ParseConfig(
      "l: &l [a, b]\n" + Repeat("import: {sources: *l, long_names: *l}\n", 1000), Sections::kAll);
  // Here 2,000 aliases, two on each line, lead to lists of only two short texts.
  ASSERT_TRUE(reused) << reused.error().Text();
  // Each of the thousand sections replaces the list of the one before. If the lists were added up
  // instead, there would be 2,000 names.
  EXPECT_EQ(reused->Import->LongNames.size(), 2U);
}

// GoogleTest makes a new fixture object for each test, so each one works in a temporary directory
// object of its own and no test relies on files from another.
class ReadConfigFileTest : public ::testing::Test {
 protected:
  support::TemporaryDirectory dir_{"config_test"};
};

TEST_F(ReadConfigFileTest, ReadsAFile) {
  // The room ID is quoted in the YAML because an exclamation mark at the start of a plain value
  // begins a tag, and the text would then be empty.
  const std::string path = dir_.Write("config.yaml", "bot:\n  user: u\n  room_id: \"!r:x\"\n");
  const Result<Config> config = ReadConfigFile(path);
  ASSERT_TRUE(config) << config.error().Text();
  ExpectTexts(config->Bot, {"", "u", "", "!r:x"});
}

// The posting tool's LoadConfig reads "bot" alone; the importer and the
// wrapper ask ReadConfigFile for every section.
TEST_F(ReadConfigFileTest, ReadsTheSectionsAsked) {
  // One file serves both readings below. The sources are given as a single text, which must arrive
  // as a list of one.
  const std::string path = dir_.Write(
      "config.yaml", "bot:\n  user: u\nimport:\n  format: untis-html\n  sources: plan.htm\n");
  const Result<Config> forBot = ReadConfigFile(path);
  ASSERT_TRUE(forBot) << forBot.error().Text();
  // The section is valid and present in the file, so it is missing only because it was not asked
  // for.
  EXPECT_FALSE(forBot->Import);
  const Result<Config> all = ReadConfigFile(path, Sections::kAll);
  ASSERT_TRUE(all) << all.error().Text();
  EXPECT_EQ(all->Bot.User, "u");
  ASSERT_TRUE(all->Import);
  EXPECT_EQ(all->Import->Format, ImportFormat::kUntisHtml);
  EXPECT_EQ(all->Import->Sources, std::vector<std::string>{"plan.htm"});

  // kConfigPath climbs one directory and goes down into "quellwick". From "run" inside the
  // temporary directory it leads to the file written next.
  const std::filesystem::path work = dir_.Path() / "run";
  std::filesystem::create_directories(work);
  // The import section is broken on purpose: LoadConfig succeeds only if it does not decode that
  // section.
  dir_.Write("quellwick/config.yaml", "bot: {user: v}\nimport: {format: [broken]}\n");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(work);
  // Cfg is global and may still hold what another test loaded, so it starts from the defaults.
  Cfg = Config{};
  const Result<void> loaded = LoadConfig();
  // Copied before Cfg is cleared, so that the checks can come after the clean-up.
  const Config filled = Cfg;
  Cfg = Config{};
  // Goes back before the first ASSERT. A failed ASSERT leaves the test at once, and the process
  // would stay in the temporary directory for the tests that follow.
  std::filesystem::current_path(before);
  ASSERT_TRUE(loaded) << loaded.error().Text();
  EXPECT_EQ(filled.Bot.User, "v");
  EXPECT_FALSE(filled.Import);
}

// The message has four parts: the step, the operation, the path as given and the system's reason
// in lower case.
TEST_F(ReadConfigFileTest, NamesTheFailedOperationPathAndReason) {
  // Only the path is made; no file is written there.
  const std::string missing = dir_.PathOf("missing.yaml");
  const std::string file = dir_.Write("file", "x");
  struct Case {
    const char* name;
    std::string path;
    std::string want;
  };
  // A directory can be opened and fails at the first read, so its message says "read" where the
  // others say "open". In the last row a plain file stands where the path needs a directory, which
  // gives a reason other than that of a missing file.
  const Case cases[] = {
      {"missing", missing, "open " + missing + ": no such file or directory"},
      {"directory", dir_.Text(), "read " + dir_.Text() + ": is a directory"},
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
  const std::string path = dir_.Write("secret.yaml", "bot: {}\n");
  // Takes away every permission, the owner's too, so an ordinary user cannot open the file either.
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  const std::string want = "failed to load yaml file open " + path + ": permission denied";
  // The statement runs in a child process, so giving up root there leaves the test process as it
  // was. The child compares the text itself and reports through its exit code: 0 for the expected
  // error, 1 for anything else. It also prints what it got, which GoogleTest shows when the check
  // fails.
  EXPECT_EXIT(
      {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
          // The rights could not be given up, and as root the file might be readable. Code 2 makes
          // the test fail in a way that differs from a wrong text. The group is changed before the
          // user, since a process that is no longer root may not change its group.
          std::_Exit(2);
        }
        const Result<Config> config = ReadConfigFile(path);
        const std::string got = config ? "accepted" : config.error().Text();
        std::fprintf(stderr, "%s", got.c_str());
        std::_Exit(got == want ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The file can be read, so the error is that of the parser and must not carry "failed to load yaml
// file" in front.
TEST_F(ReadConfigFileTest, ParseFailuresKeepTheirText) {
  const Result<Config> config = ReadConfigFile(dir_.Write("config.yaml", "bot: [1]\n"));
  ASSERT_FALSE(config);
  EXPECT_EQ(config.error().Text(),
            "failed to unmarshal config yaml: unmarshal errors:\n"
            "  line 1: cannot unmarshal !!seq into config.Bot");
}

// The fixed path is relative, so the test moves into a directory beside
// "quellwick" for the calls and back again.
TEST_F(ReadConfigFileTest, LoadConfigReadsTheFixedPath) {
  // The temporary directory takes the place of the parent that the fixed path climbs to: "run" is
  // the working directory and "quellwick" lies beside it.
  const std::filesystem::path work = dir_.Path() / "run";
  std::filesystem::create_directories(work);
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(work);
  // Starts from the defaults, so that the values found later can only come from the calls below.
  Cfg = Config{};

  // The three calls build on each other: first there is no file, then a good one, then a broken
  // one. The results are only stored here and are checked after the working directory is restored.
  const Result<void> missing = LoadConfig();
  dir_.Write("quellwick/config.yaml", "bot:\n  user: u\n  password: p\n");
  const Result<void> loaded = LoadConfig();
  const Config filled = Cfg;
  // Overwrites the good file, so the next call fails in the decoder and not at opening.
  dir_.Write("quellwick/config.yaml", "bot: [x]\n");
  const Result<void> broken = LoadConfig();
  // Taken after the failed call. Cfg was not cleared in between, so it should still hold what the
  // second call loaded.
  const Config kept = Cfg;
  // Both shared things are put back before any check can end the test early.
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
  // The same texts as after the successful call: a failed load must not empty or half fill Cfg.
  ExpectTexts(kept.Bot, {"", "u", "p", ""});
}

}  // namespace
}  // namespace vertretungsbot::config
