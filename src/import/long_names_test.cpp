/*
 * Checks the way from a master-data file's name to its kind, and from the collected names to the
 * changed fields of an entry. The entries are built by hand, so no file is read.
 */
#include "import/long_names.hpp"

#include <gtest/gtest.h>

namespace vertretungsbot::import {
namespace {

TEST(LongNamesTest, KindByFileName) {
  EXPECT_EQ(NameKindOfFile("GPU003.TXT"), NameKind::kClasses);
  EXPECT_EQ(NameKindOfFile("/srv/untis/gpu004.txt"), NameKind::kTeachers);
  EXPECT_EQ(NameKindOfFile("GPU005.TXT"), NameKind::kRooms);
  EXPECT_EQ(NameKindOfFile("export-GPU006.csv"), NameKind::kSubjects);
  // Only the last part of the path counts: a folder called GPU004 does not make its files teacher
  // files.
  EXPECT_EQ(NameKindOfFile("/GPU004/lehrer.txt"), std::nullopt);
  EXPECT_EQ(NameKindOfFile("GPU014.TXT"), std::nullopt);
}

// Covers the tables and the fields together: a repeated name, an empty long name, lists with one
// unknown item, and two fields that must not change.
TEST(LongNamesTest, ReplacesKnownShortNamesInTheirFields) {
  LongNames names;
  names.Add(NameKind::kTeachers, {{"BecSa", "Sabine Becker"}, {"Mül", "Herr Müller"}});
  names.Add(NameKind::kTeachers, {{"BecSa", "second name is ignored"}});
  names.Add(NameKind::kRooms, {{"SH1", "Sporthalle 1"}, {"R1", ""}});
  names.Add(NameKind::kClasses, {{"5a", "Klasse 5a (Frau Kaya)"}});
  names.Add(NameKind::kSubjects, {{"M", "Mathematik"}});

  plan::Representation entry;
  // The hour and the note hold texts that are known as a subject and a teacher, to show that
  // neither field is looked up.
  entry.Hour = "M";
  entry.Class = "5a, 5b";
  entry.Representative = "BecSa";
  entry.Teacher = "Mül, Xy";
  entry.Subject = "M";
  entry.Room = "R1";
  entry.Note = "für Mül";
  ApplyLongNames(names, entry);

  EXPECT_EQ(entry.Hour, "M");
  EXPECT_EQ(entry.Class, "Klasse 5a (Frau Kaya), 5b");
  EXPECT_EQ(entry.Representative, "Sabine Becker");
  EXPECT_EQ(entry.Teacher, "Herr Müller, Xy");
  EXPECT_EQ(entry.Subject, "Mathematik");
  EXPECT_EQ(entry.Room, "R1");  // an empty long name is none
  EXPECT_EQ(entry.Note, "für Mül");
}

// The same text stands in two fields but is known only as a room, so the teacher field keeps it.
TEST(LongNamesTest, ANameOfOneKindIsNotAnother) {
  LongNames names;
  names.Add(NameKind::kRooms, {{"SK", "Schulküche"}});
  plan::Representation entry;
  entry.Teacher = "SK";
  entry.Room = "SK";
  ApplyLongNames(names, entry);
  EXPECT_EQ(entry.Teacher, "SK");
  EXPECT_EQ(entry.Room, "Schulküche");
}

}  // namespace
}  // namespace vertretungsbot::import
