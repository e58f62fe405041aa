/*
 * Calls ReplaceFilesTogether on real directories and checks the contents, the exact error text and
 * the names left behind. The failing cases stop at different points: at the first temporary file,
 * or after all are written but before any rename.
 */
#include "import/plan_files_write.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temporary_directory.hpp"

namespace vertretungsbot::import {
namespace {

namespace fs = std::filesystem;

class PlanFilesWriteTest : public ::testing::Test {
 protected:
  // Sorted, because directory iteration has no fixed order. Names with a leading dot are listed
  // too, so a leftover temporary file would fail the comparison.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(dir_.Path())) {
      names.push_back(item.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // GoogleTest constructs a new fixture for each test, so each gets its own object.
  support::TemporaryDirectory dir_{"vb-write"};
};

// One target exists and the other does not, so both ways into place are taken: exchange and
// creation.
TEST_F(PlanFilesWriteTest, ReplacesExistingFilesAndCreatesNewOnes) {
  dir_.Write("today.json", "old today");
  ASSERT_TRUE(
      ReplaceFilesTogether(dir_.Text(), {{"today.json", "[]\n"}, {"next-day.json", "[1]\n"}}));
  EXPECT_EQ(dir_.Read("today.json"), "[]\n");
  EXPECT_EQ(dir_.Read("next-day.json"), "[1]\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"next-day.json", "today.json"}));
}

TEST_F(PlanFilesWriteTest, NewFilesTakeTheUmask) {
  const mode_t old = umask(027);
  const Result<void> written = ReplaceFilesTogether(dir_.Text(), {{"today.json", "[]\n"}});
  // The umask belongs to the whole process, so it is put back before the first ASSERT, which could
  // leave the test early. The mode expected below is 0666 & ~027 = 0640.
  umask(old);
  ASSERT_TRUE(written);
  struct stat status {};
  ASSERT_EQ(stat((dir_.Text() + "/today.json").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
}

// Both temporary files are written before the lstat check meets the directory; no rename has
// happened by then, so the first target keeps its old content.
TEST_F(PlanFilesWriteTest, AFailedSecondFileLeavesTheFirstAsItWas) {
  dir_.Write("today.json", "old today");
  // A directory where the second file belongs cannot be replaced.
  fs::create_directory(dir_.Text() + "/next-day.json");
  const Result<void> written =
      ReplaceFilesTogether(dir_.Text(), {{"today.json", "new"}, {"next-day.json", "new"}});
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().Text(),
            "cannot write " + dir_.Text() + "/next-day.json: is a directory");
  EXPECT_EQ(dir_.Read("today.json"), "old today");
  // Here "next-day.json" is the directory made above.
  EXPECT_EQ(Names(), (std::vector<std::string>{"next-day.json", "today.json"}));
}

TEST_F(PlanFilesWriteTest, AnUnwritableDirectoryWritesNothing) {
  // A regular file where the directory belongs refuses every new name in
  // it, for root as for anyone else, where a directory's mode would not.
  dir_.Write("today.json", "old today");
  const std::string notADirectory = dir_.Text() + "/today.json";
  const Result<void> written =
      ReplaceFilesTogether(notADirectory, {{"today.json", "new"}, {"next-day.json", "new"}});
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().Text(),
            "cannot write " + notADirectory + "/today.json: not a directory");
  EXPECT_EQ(dir_.Read("today.json"), "old today");
  EXPECT_EQ(Names(), (std::vector<std::string>{"today.json"}));
}

// Creating the temporary file fails, yet the message names the target.
TEST_F(PlanFilesWriteTest, AMissingDirectoryIsNamed) {
  const Result<void> written = ReplaceFilesTogether(dir_.Text() + "/none", {{"today.json", "new"}});
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().Text(),
            "cannot write " + dir_.Text() + "/none/today.json: no such file or directory");
}

}  // namespace
}  // namespace vertretungsbot::import
