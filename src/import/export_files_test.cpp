/*
 * Checks name matching, the recognition of web sources and the directory listing. The first two
 * run on plain strings; the listing works on real files in a temporary directory that holds
 * matching and foreign names, a directory and a symbolic link. Lists and error texts are compared
 * whole, so a change of order or wording fails here.
 */
#include "import/export_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temporary_directory.hpp"

namespace vertretungsbot::import {
namespace {

namespace fs = std::filesystem;

// "subst_.htm" shows that the star may stand for nothing, and "PlanKl.xm" that a cut-off ending is
// not enough.
TEST(ExportFilesTest, NamesMatchTheirPatternInAnyCase) {
  struct Case {
    const char* name;
    const char* pattern;
    bool want;
  };
  const Case cases[] = {
      {"subst_001.htm", "subst_*.htm", true},      {"SUBST_002.HTM", "subst_*.htm", true},
      {"subst_.htm", "subst_*.htm", true},         {"subst_001.html", "subst_*.htm", false},
      {"xsubst_001.htm", "subst_*.htm", false},    {"GPU014.TXT", "GPU014.TXT", true},
      {"gpu014.txt", "GPU014.TXT", true},          {"GPU014.TXT.bak", "GPU014.TXT", false},
      {"PlanKl20261221.xml", "PlanKl*.xml", true}, {"Klassen.xml", "PlanKl*.xml", false},
      {"PlanKl.xm", "PlanKl*.xml", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MatchesExportFileNames(c.name, {c.pattern}), c.want);
  }
}

TEST(ExportFilesTest, UrlSources) {
  EXPECT_TRUE(IsUrlSource("http://schule.example/subst_001.htm"));
  EXPECT_TRUE(IsUrlSource("HTTPS://schule.example/"));
  // The scheme counts only at the very start of the source.
  EXPECT_FALSE(IsUrlSource("/srv/http://x"));
  EXPECT_FALSE(IsUrlSource("ftp://schule.example/GPU014.TXT"));
}

TEST(ExportFilesTest, ListsTheFormatsRegularFilesInNaturalOrder) {
  const support::TemporaryDirectory directory("vb-list");
  const std::string dir = directory.Text();
  for (const char* name :
       {"subst_010.htm", "subst_2.htm", "subst_001.htm", "other.htm", "subst_003.htm.tmp"}) {
    directory.Write(name, "x");
  }
  // A directory of a matching name has to be left out, while a link to a regular file is listed
  // under its own name.
  fs::create_directory(dir + "/subst_004.htm");
  fs::create_symlink(dir + "/subst_001.htm", dir + "/subst_005.htm");

  const Result<std::vector<std::string>> listed = ListExportFiles(dir, {"subst_*.htm"});
  ASSERT_TRUE(listed) << listed.error().Text();
  // By number the order is 1, 2, 5, 10; a plain string comparison would put subst_2.htm last.
  EXPECT_EQ(*listed, (std::vector<std::string>{dir + "/subst_001.htm", dir + "/subst_2.htm",
                                               dir + "/subst_005.htm", dir + "/subst_010.htm"}));

  const Result<std::vector<std::string>> none = ListExportFiles(dir + "/", {"PlanKl*.xml"});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Text(), "no PlanKl*.xml files in the directory");

  const Result<std::vector<std::string>> missing = ListExportFiles(dir + "/x", {"PlanKl*.xml"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Text(), "cannot read the directory: no such file or directory");
}

}  // namespace
}  // namespace vertretungsbot::import
