/*
 * Runs ReadPlanFile on real files in a temporary directory and compares the returned bytes or the
 * error text. The fixture fixes one moment as now and sets modification times relative to it, so
 * ages come out to the second without waiting. Failures are gathered in a table that is compared
 * by prefix; the time-dependent ends of the stale messages are checked separately afterwards.
 */
#include "post_plan/plan_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <string>

#include "support/temporary_directory.hpp"

namespace vertretungsbot::post_plan {
namespace {

using std::chrono::hours;
using std::chrono::seconds;

class PlanFileTest : public testing::Test {
 protected:
  // A file changed `age` before now_.
  std::string Write(const std::string& name, const std::string& bytes, seconds age = seconds(0)) {
    std::string path = dir_.Write(name, bytes);
    const auto when = std::chrono::system_clock::to_time_t(now_ - age);
    const timeval times[2] = {{when, 0}, {when, 0}};
    EXPECT_EQ(::utimes(path.c_str(), times), 0);
    return path;
  }

  // Defaults to the route with a size limit; a test of the other route must name it.
  Result<std::string> Read(const std::string& path, seconds maxAge = hours(20),
                           PlanRoute route = PlanRoute::kOneArgument) {
    return ReadPlanFile(path, FreshnessRule{maxAge, now_}, route);
  }

  support::TemporaryDirectory dir_{"vb-plan-file"};
  // Cut to whole seconds, because Write sets whole seconds too; a fraction left here would make
  // the ages inexact.
  std::chrono::system_clock::time_point now_ =
      std::chrono::system_clock::from_time_t(std::time(nullptr));
};

TEST_F(PlanFileTest, AUsableFileGivesItsBytesWithoutTheMark) {
  const std::string plain = Write("today.json", R"([{"hour": "3"}])", hours(19) + seconds(59));
  EXPECT_EQ(Read(plain).value(), R"([{"hour": "3"}])");
  const std::string marked = Write("marked.json", "\xEF\xBB\xBF[]");
  EXPECT_EQ(Read(marked).value(), "[]");
  // A clock set back leaves a file from the future: not stale.
  EXPECT_EQ(Read(Write("future.json", "[]", -hours(30))).value(), "[]");
}

TEST_F(PlanFileTest, FilesThatCannotBePostedSayWhy) {
  // The largest file whose Base64 text fits in one argument, and one byte more.
  const std::size_t largest = kMaxArgumentBytes / 4 * 3;
  // 98301 bytes, of which 98299 are spaces. With the mark the file has 98304 bytes and still
  // passes, as the mark is not counted.
  const std::string fits = "[" + std::string(largest - 2, ' ') + "]";
  EXPECT_TRUE(Read(Write("fits.json", "\xEF\xBB\xBF" + fits)));
  // 98302 bytes round up to 32768 groups of three, so 131072 characters, one over the limit.
  const std::string tooLarge = Write("large.json", fits + " ");
  // 1048579 bytes with the mark, beyond the read limit of 98305; the size in the message must
  // still leave the mark out. The text is no JSON, but size is checked first.
  const std::string huge = Write("huge.json", "\xEF\xBB\xBF" + std::string(1 << 20, ' '));
  // 74 hours are 3 days and 2 hours; the 35 minutes and 4 seconds do not show in the message.
  const std::string stale = Write("stale.json", "[]", hours(74) + seconds(35 * 60 + 4));
  // One second over the 90 minutes it is read with.
  const std::string strict = Write("strict.json", "[]", seconds(5401));
  const std::string german = Write("german.json", R"([{"Stunde": "3"}])");
  struct Case {
    const char* name;
    std::string path;
    seconds maxAge;
    // Only the start of the message, since the stale lines go on with a time stamp.
    std::string want;
  };
  const std::string missing = dir_.Text() + "/missing.json";
  const Case cases[] = {
      {"missing", missing, hours(20), "cannot read plan file " + missing + ": no such file"},
      {"below a file", Write("file", "[]") + "/today.json", hours(20),
       "cannot read plan file " + dir_.Text() + "/file/today.json: no such file"},
      {"a directory", dir_.Text(), hours(20),
       "cannot read plan file " + dir_.Text() + ": not a regular file"},
      {"empty", Write("empty.json", ""), hours(20),
       "plan file " + dir_.Text() + "/empty.json is empty (a day without entries is [] or -)"},
      {"only a mark", Write("mark.json", "\xEF\xBB\xBF"), hours(20),
       "plan file " + dir_.Text() + "/mark.json is empty (a day without entries is [] or -)"},
      {"too large", tooLarge, hours(20),
       "plan file " + tooLarge +
           " is too large: its 98302 bytes give a 131072-byte argument, "
           "more than the 131071 bytes Linux allows"},
      {"too large, not read whole", huge, hours(20),
       "plan file " + huge +
           " is too large: its 1048576 bytes give a 1398104-byte argument, "
           "more than the 131071 bytes Linux allows"},
      {"stale", stale, hours(20), "plan file " + stale + " is stale: it was last changed "},
      {"stale by a shorter setting", strict, seconds(5400),
       "plan file " + strict + " is stale: it was last changed "},
      {"content", german, hours(20),
       "plan file " + german +
           ": entry 1 has none of the keys hour, class, representative, "
           "teacher, subject, room, note; its keys are \"Stunde\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<std::string> read = Read(c.path, c.maxAge);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().Text().substr(0, c.want.size()), c.want);
  }
  // The stale line's stamp is the file's local time.
  const std::time_t changed =
      std::chrono::system_clock::to_time_t(now_ - hours(74) - seconds(2104));
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", std::localtime(&changed));
  EXPECT_EQ(Read(stale).error().Text(), "plan file " + stale + " is stale: it was last changed " +
                                            stamp + ", 3d 2h ago, and max_age is 20h");
  // The age of 5401 seconds is written as 1h 30m, while the setting of 5400 seconds is shown as
  // 90m.
  const std::string strictLine = Read(strict, seconds(5400)).error().Text();
  const std::string strictEnd = ", 1h 30m ago, and max_age is 90m";
  // Keeps the subtraction below from wrapping around if the message is too short.
  ASSERT_GT(strictLine.size(), strictEnd.size());
  EXPECT_EQ(strictLine.substr(strictLine.size() - strictEnd.size()), strictEnd);
}

TEST_F(PlanFileTest, PostedInThisProcessAFileOfAnySizeIsRead) {
  // 131073 bytes: too long for one argument even before encoding.
  const std::string large = "[" + std::string(kMaxArgumentBytes, ' ') + "]";
  EXPECT_EQ(
      Read(Write("large.json", "\xEF\xBB\xBF" + large), hours(20), PlanRoute::kThisProcess).value(),
      large);
  // Its other checks stay.
  const std::string stale = Write("stale.json", large, hours(21));
  const std::string want = "plan file " + stale + " is stale: ";
  EXPECT_EQ(Read(stale, hours(20), PlanRoute::kThisProcess).error().Text().substr(0, want.size()),
            want);
}

}  // namespace
}  // namespace vertretungsbot::post_plan
