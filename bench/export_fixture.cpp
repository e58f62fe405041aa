/*
 * Builds synthetic timetable exports in memory: linked HTML monitor pages, a comma-separated table
 * and an XML day, each returned as a file name with its bytes. Small tables of names, rooms and
 * texts are indexed by a running number modulo their size, so content varies from row to row, yet
 * equal arguments give equal bytes. The public functions at the end set the volume and keep that
 * number running across pages and classes; the helpers turn it into rows and lessons. HTML and
 * table text is Windows-1252, written with escapes, while the XML text is UTF-8, so the two sets
 * of tables must not be mixed.
 */
#include "bench/export_fixture.hpp"

#include <array>
#include <cstdio>
#include <string_view>

namespace vertretungsbot::bench {
namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

// Short names in Windows-1252 ("\xDC" is "Ü"), as the exports write them.
constexpr std::array<std::string_view, 8> kTeachers1252 = {"M\xDCL", "BAM", "SCH", "HER",
                                                           "KR\xC4", "HUB", "WEI", "J\xC4G"};
constexpr std::array<std::string_view, 6> kSubjects = {"MA", "DE", "EN", "PH", "BIO", "SP"};
constexpr std::array<std::string_view, 5> kRooms = {"104", "B12", "Aula", "TH", "201"};
constexpr std::array<std::string_view, 6> kArt = {"Vertretung", "Entfall",   "Raum-Vtr.",
                                                  "Verlegung",  "Betreuung", "Pausenaufsicht"};
// The third text is markup for a blank cell, which works because cells are filled without
// escaping.
constexpr std::array<std::string_view, 4> kTexts1252 = {"Aufgaben: Seite 42",
                                                        "selbst\xE4"
                                                        "ndig arbeiten",
                                                        "&nbsp;", "Vokabeltest verschoben"};

// One of the school's 36 classes ("07C"), every seventeenth substitution
// for two of them, joined by `separator` as the export joins them.
std::string Classes(std::size_t i, std::string_view separator) {
  // Grades run from 5 to 13 and the letter moves on after nine names, so k from 0 to 35 gives 36
  // different names, "05A" to "13D".
  const auto name = [](std::size_t k) {
    const std::size_t grade = 5 + k % 9;
    return std::string(grade < 10 ? "0" : "") + std::to_string(grade) +
           static_cast<char>('A' + k / 9 % 4);
  };
  std::string classes = name(i / 2 % 36);
  // Adding 9 keeps the grade and takes the next letter, with D wrapping to A. For i = 34, k is 17
  // and 26, which gives "13B" and "13C"; for i = 68 it is 34 and 43, "12D" and "12A".
  if (i % 17 == 0) {
    classes += std::string(separator) + name(i / 2 % 36 + 9);
  }
  return classes;
}

// Inserts the text as it stands, because callers pass markup such as "&nbsp;" or a span; a plain
// text with "<" or "&" has to be escaped before it gets here.
std::string Cell(std::string_view text) {
  return "<td class=\"list\" align=\"center\">" + std::string(text) + "</td>";
}

// "21.12.2026", as a monitor page writes a date.
std::string MonitorDate(const year_month_day& date) {
  // Day and month are not padded, so 5 January 2027 becomes "5.1.2027", unlike the fixed eight
  // digits of CompactDate.
  return std::to_string(static_cast<unsigned>(date.day())) + "." +
         std::to_string(static_cast<unsigned>(date.month())) + "." +
         std::to_string(static_cast<int>(date.year()));
}

// "20261221", as GPU014 writes a date.
std::string CompactDate(const year_month_day& date) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d%02u%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return buffer;
}

// One substitution's row of the teacher view; every tenth text spills into a
// continuation row.
std::string MonitorRow(std::size_t i) {
  const std::string_view art = kArt[i % kArt.size()];
  const bool cancelled = art == "Entfall";
  // Hours start at 1 to 8, and a double period may reach 9: i = 15 gives "8 - 9".
  std::string hour = std::to_string(i % 8 + 1);
  if (i % 3 == 0) {
    hour += " - " + std::to_string(i % 8 + 2);
  }
  // The order of the cases matters, since one index can meet several. i = 55 is divisible by 5 and
  // by 11 but is an "Entfall" (55 % 6 = 1), so it shows "---"; i = 10 shows "<s>SCH</s>?HER", and
  // i = 11 shows "+".
  std::string substitute = cancelled    ? "---"
                           : i % 5 == 0 ? "<s>" + std::string(kTeachers1252[i % 8]) + "</s>?" +
                                              std::string(kTeachers1252[(i + 1) % 8])
                           : i % 11 == 0 ? "+"
                                         : std::string(kTeachers1252[(i + 1) % 8]);
  std::string row = std::string("<tr class='list ") + (i % 2 == 0 ? "odd" : "even") + "'>";
  // The nine cells must keep the order of the column headings in MonitorPage, as the table has no
  // other link between a value and its column.
  row += Cell(hour);
  row += Cell("<span style=\"color: #010101\">" + std::string(art) + "</span>");
  row += Cell(Classes(i, ", "));
  row += Cell("&nbsp;");
  row += Cell(kTeachers1252[i % 8]);
  row += Cell(substitute);
  row += Cell(i % 4 == 0 ? "krank" : "&nbsp;");
  row += Cell(kTexts1252[i % kTexts1252.size()]);
  row += Cell(cancelled ? "---" : std::string(kRooms[i % kRooms.size()]));
  row += "</tr>\n";
  // These rows come on top of the requested row count. The index is odd here, so the row above is
  // also "even" and its text is never the blank one (i % 4 is 1 or 3); the second line thus
  // continues a real text.
  if (i % 10 == 9) {
    row += "<tr class='list even'>";
    // Column 7, counted from 0, is the one headed "Vertretungs-Text"; the other cells stay blank,
    // which marks the row as a continuation and not a substitution of its own.
    for (int column = 0; column < 9; ++column) {
      row += Cell(column == 7 ? "im Lernportal" : "&nbsp;");
    }
    row += "</tr>\n";
  }
  return row;
}

std::string MonitorPage(std::size_t number, std::size_t pages, const year_month_day& date,
                        std::string_view weekday, std::size_t pageOfDay, std::size_t pagesOfDay,
                        std::size_t rows, std::size_t firstSubstitution) {
  char next[32];
  // The modulo closes the chain: of 40 pages, page 7 refreshes to subst_008.htm and page 40 back
  // to subst_001.htm. `pages` must not be 0, which holds because the caller's loop then never
  // runs.
  std::snprintf(next, sizeof next, "subst_%03zu.htm", number % pages + 1);
  std::string page =
      "<html>\n<head>\n"
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">\n"
      "<meta http-equiv=\"refresh\" content=\"12; URL=" +
      std::string(next) +
      "\">\n<title>Untis Vertretungsplan</title>\n"
      "<link rel=\"stylesheet\" href=\"untis.css\">\n</head>\n<body>\n<center>\n"
      "<table class=\"mon_head\">\n<tr>\n"
      "<td valign=\"bottom\"><h1><strong>Untis</strong> 2026</h1></td>\n<td align=\"right\">\n"
      "<p>Gymnasium Musterstadt<br />\nSchuljahr 2026/2027 <span "
      "style=\"width:10px\">&nbsp;</span> Stand: 21.12.2026 07:42</p>\n</td>\n</tr>\n</table>\n";
  page += "<div class=\"mon_title\">" + MonitorDate(date) + " " + std::string(weekday) +
          ", Woche A (Seite " + std::to_string(pageOfDay) + " / " + std::to_string(pagesOfDay) +
          ")</div>\n";
  // The day's news stands only on the first page of each day, so a reader meets pages with and
  // without this table ahead of the list.
  if (pageOfDay == 1) {
    page +=
        "<table class=\"info\" >\n<tr class=\"info\"><th class=\"info\" align=\"center\" "
        "colspan=\"2\">Nachrichten zum Tag</th></tr>\n"
        "<tr class='info'><td class='info'>Abwesende Lehrer</td><td class='info'>M\xFC"
        "ller (1-6), Schmidt</td></tr>\n</table>\n";
  }
  page +=
      "<p>\n<table class=\"mon_list\" >\n<tr class='list'>"
      "<th class=\"list\" align=\"center\">Std</th><th class=\"list\" align=\"center\">Art</th>"
      "<th class=\"list\" align=\"center\">Klasse(n)</th>"
      "<th class=\"list\" align=\"center\">Sch\xFC"
      "lergruppe</th>"
      "<th class=\"list\" align=\"center\">(Lehrer)</th>"
      "<th class=\"list\" align=\"center\">Vertreter</th>"
      "<th class=\"list\" align=\"center\">Grund</th>"
      "<th class=\"list\" align=\"center\">Vertretungs-Text</th>"
      "<th class=\"list\" align=\"center\">Raum</th></tr>\n";
  // Each substitution twice: under the absent and under the substitute teacher.
  const std::size_t substitutions = rows / 2;
  // Both passes produce the same rows, only under different headings. An odd `rows` loses one row
  // to the halving above: 25 gives 12 substitutions and 24 rows.
  for (std::size_t copy = 0; copy < 2; ++copy) {
    for (std::size_t k = 0; k < substitutions; ++k) {
      const std::size_t i = firstSubstitution + k;
      // A heading covers up to five rows and takes its teacher from the first of them: the absent
      // one in the first pass, the next in the table, as MonitorRow does for the substitute, in
      // the second. Twelve substitutions get headings at k = 0, 5 and 10.
      if (k % 5 == 0) {
        const std::string_view teacher = kTeachers1252[(i + copy) % 8];
        page += "<tr class='list'><td class='list inline_header' colspan=\"9\" >" +
                std::string(teacher) + "  " + std::string(teacher) + "</td></tr>\n";
      }
      page += MonitorRow(i);
    }
  }
  page += "</table>\n</center>\n</body>\n</html>\n";
  return page;
}

// The school days (Monday to Friday) from four weeks before kExportToday.
std::vector<year_month_day> SchoolDaysAround(std::size_t count) {
  std::vector<year_month_day> result;
  // Counting in sys_days carries over month and year ends. The start is Monday, 23 November 2026,
  // so 40 days end on Friday, 15 January 2027; public holidays are not left out.
  sys_days day = sys_days(kExportToday) - days(28);
  while (result.size() < count) {
    const std::chrono::weekday weekday(day);
    if (weekday != std::chrono::Saturday && weekday != std::chrono::Sunday) {
      result.emplace_back(day);
    }
    day += days(1);
  }
  return result;
}

// Does not double quotes inside the text; a caller whose text may contain them has to do that
// first.
std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

constexpr std::array<std::string_view, 5> kGpuTypes = {"", "C", "R", "", "S"};
constexpr std::array<std::string_view, 4> kGpuTexts1252 = {"", "Aufgaben S. 42",
                                                           "selbst\xE4"
                                                           "ndig arbeiten",
                                                           "Klausur \"Analysis\""};

constexpr std::array<std::string_view, 8> kIndiwareTeachers = {"Her", "Mül", "Sch", "Bam",
                                                               "Krä", "Hub", "Wei", "Jäg"};
constexpr std::array<std::string_view, 8> kIndiwareSubjects = {"MA",  "DE", "EN", "PH",
                                                               "BIO", "SP", "GE", "CH"};
constexpr std::array<std::string_view, 5> kIndiwareInfos = {
    "für MA Frau Herkt", "DE Herr Müller fällt aus  ", "verlegt nach St.8", "verlegt von St.7-8  ",
    "selbst."};

// `i` runs on over the whole file and decides the content, while `period` and `lesson` are only
// written out. One lesson in twelve is changed, and of those one in three is a cancellation.
std::string IndiwareLesson(std::size_t i, unsigned period, unsigned lesson) {
  const bool changed = i % 12 == 0;
  const std::string_view subject = kIndiwareSubjects[i % kIndiwareSubjects.size()];
  const std::string_view teacher = kIndiwareTeachers[i % kIndiwareTeachers.size()];
  std::string xml =
      "<Std><St>" + std::to_string(period) + "</St><Beginn>07:30</Beginn>" + "<Ende>08:15</Ende>";
  // Tested before the other change, since multiples of 36 are also multiples of 12: i = 36 is
  // cancelled, i = 12 gets the substitute "Jäg" in room R112.
  if (changed && i % 36 == 0) {
    xml +=
        "<Fa FaAe=\"FaGeaendert\">---</Fa><Le LeAe=\"LeGeaendert\"></Le>"
        "<Ra RaAe=\"RaGeaendert\"></Ra>";
  } else if (changed) {
    // For i = 24 the room is "&amp;nbsp;", which an XML parser hands on as the literal text
    // "&nbsp;", so a reader has to deal with that entity itself.
    xml += "<Fa>" + std::string(subject) + "</Fa><Le LeAe=\"LeGeaendert\">" +
           std::string(kIndiwareTeachers[(i + 3) % kIndiwareTeachers.size()]) + "</Le><Ra>" +
           (i % 24 == 0 ? std::string("&amp;nbsp;") : "R" + std::to_string(100 + i % 50)) + "</Ra>";
  } else {
    xml += "<Fa>" + std::string(subject) + "</Fa><Le>" + std::string(teacher) + "</Le><Ra>R" +
           std::to_string(100 + i % 50) + "</Ra>";
  }
  xml += "<Nr>" + std::to_string(lesson) + "</Nr><If>" +
         (changed ? std::string(kIndiwareInfos[i / 12 % kIndiwareInfos.size()]) : "") +
         "</If></Std>\n";
  return xml;
}

}  // namespace

// The weekday names below are literals, like the dates in the page header and in the XML; they
// don't follow kExportToday and have to be changed along with it.
std::vector<ExportFile> UntisMonitorPages(std::size_t pages, std::size_t rowsPerPage) {
  const year_month_day nextDay{sys_days(kExportToday) + days(1)};
  // Rounds up, so an odd count gives today the extra page: 5 pages split into 3 and 2, and a
  // single page leaves none for the next day.
  const std::size_t todayPages = (pages + 1) / 2;
  std::vector<ExportFile> files;
  for (std::size_t number = 1; number <= pages; ++number) {
    const bool today = number <= todayPages;
    const std::size_t pageOfDay = today ? number : number - todayPages;
    const std::size_t pagesOfDay = today ? todayPages : pages - todayPages;
    char name[32];
    std::snprintf(name, sizeof name, "subst_%03zu.htm", number);
    // The first index uses the same halving as MonitorPage, so numbering runs on without gaps or
    // overlaps: with 24 rows, page 2 starts at substitution 12.
    files.push_back({name, MonitorPage(number, pages, today ? kExportToday : nextDay,
                                       today ? "Montag" : "Dienstag", pageOfDay, pagesOfDay,
                                       rowsPerPage, (number - 1) * (rowsPerPage / 2))});
  }
  return files;
}

ExportFile UntisGpu014(std::size_t rows) {
  const std::vector<year_month_day> dates = SchoolDaysAround(40);
  std::string text;
  std::size_t row = 0;
  // `number` counts substitutions and `row` counts lines; only the inner loop advances `row`. With
  // no rows requested the body never runs, so the division by `rows` below is never by zero.
  for (std::size_t number = 1; row < rows; ++number) {
    // Scales the row to a date index below 40: with 10,000 rows each date spans 250, so row 250
    // falls on the second date. Taken once per substitution, it keeps both lines of a double
    // period on one day.
    const year_month_day date = dates[row * dates.size() / rows];
    // The second condition keeps the row count exact: when only one row is left, a double period
    // shrinks to a single one.
    const std::size_t periods = number % 3 == 0 && row + 1 < rows ? 2 : 1;
    const unsigned first = static_cast<unsigned>(number % 7 + 1);
    for (std::size_t p = 0; p < periods; ++p, ++row) {
      const std::string_view type = kGpuTypes[number % kGpuTypes.size()];
      const bool cancelled = type == "C";
      text += std::to_string(number) + ",";
      text += Quoted(CompactDate(date)) + ",";
      text += std::to_string(first + p) + "," + std::to_string(number % 90) + "," +
              std::to_string(200 + number % 400) + ",";
      text += Quoted(kTeachers1252[number % 8]) + ",";
      // A cancellation leaves its substitute fields as empty quotes instead of dropping them, so
      // later columns keep their position.
      text += Quoted(cancelled ? "" : kTeachers1252[(number + 1) % 8]) + ",";
      text += Quoted(kSubjects[number % kSubjects.size()]) + ",\"\",";
      text += Quoted(cancelled ? "" : kSubjects[number % kSubjects.size()]) + ",\"\",";
      text += Quoted(kRooms[number % kRooms.size()]) + ",";
      text += Quoted(cancelled ? "" : kRooms[(number + 2) % kRooms.size()]) + ",\"\",";
      text += Quoted(Classes(number, "~")) + ",";
      text += Quoted(number % 4 == 0 ? "krank" : "") + ",";
      std::string note(kGpuTexts1252[number % kGpuTexts1252.size()]);
      // A quote within a quoted field is written twice. The doubled text is a literal, so it has
      // to be kept in step with the last entry of kGpuTexts1252.
      if (note.find('"') != std::string::npos) {
        note = "Klausur \"\"Analysis\"\"";
      }
      text += Quoted(note) + ",";
      text += std::string(cancelled ? "1" : type == "R" ? "65536" : "0") + ",\"\",";
      text += std::string(type) + ",202612200900,0\r\n";
    }
  }
  return {"GPU014.TXT", text};
}

ExportFile IndiwareMobilDay(std::size_t bytes) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VpMobil>\n<Kopf>\n<planart>K</planart>\n"
      "<zeitstempel>20.12.2026, 18:05</zeitstempel>\n"
      "<DatumPlan>Montag, 21. Dezember 2026</DatumPlan>\n"
      "<datei>PlanKl20261221.xml</datei>\n<nativ>0</nativ>\n<woche>1</woche>\n"
      "<tageprowoche>5</tageprowoche>\n</Kopf>\n<FreieTage>\n";
  for (const char* free :
       {"261223", "261224", "261225", "261228", "261229", "261230", "261231", "270101"}) {
    xml += "<ft>" + std::string(free) + "</ft>\n";
  }
  xml += "</FreieTage>\n<Klassen>\n";
  // Built ahead of the classes so that its length counts towards the requested size.
  const std::string closing =
      "</Klassen>\n<ZusatzInfo>\n<ZiZeile>Abwesende Lehrer: Müller, Schulz</ZiZeile>\n"
      "</ZusatzInfo>\n</VpMobil>\n";
  std::size_t lessonIndex = 0;
  // Adds whole classes until the size is reached, so the result may exceed `bytes` by up to one
  // class; a very small request yields a document without classes.
  for (std::size_t k = 0; xml.size() + closing.size() < bytes; ++k) {
    const unsigned grade = static_cast<unsigned>(5 + k % 9);
    // Nine grades times 26 letters give 234 names; after that a number keeps them unique: k = 0 is
    // "5a", k = 9 is "5b" and k = 234 is "5a1".
    const std::string name = std::to_string(grade) + static_cast<char>('a' + k / 9 % 26) +
                             (k >= 234 ? std::to_string(k / 234) : "");
    const unsigned courses = grade >= 11 ? 8 : 2;
    xml += "<Kl>\n<Kurz>" + name + "</Kurz>\n<Hash/>\n<KlStunden>\n";
    for (unsigned period = 1; period <= 10; ++period) {
      xml += "<KlSt ZeitVon=\"07:30\" ZeitBis=\"08:15\">" + std::to_string(period) + "</KlSt>\n";
    }
    xml += "</KlStunden>\n<Kurse/>\n<Unterricht>\n";
    // A class uses at most 16 numbers of its block of 100, so lesson numbers don't collide between
    // classes.
    const unsigned firstLesson = static_cast<unsigned>(1000 + k * 100);
    for (unsigned course = 0; course < courses * 2; ++course) {
      xml += "<Ue><UeNr UeLe=\"" + std::string(kIndiwareTeachers[course % 8]) + "\" UeFa=\"" +
             std::string(kIndiwareSubjects[course % 8]) + "\">" +
             std::to_string(firstLesson + course) + "</UeNr></Ue>\n";
    }
    xml += "</Unterricht>\n<Pl>\n";
    for (unsigned period = 1; period <= 10; ++period) {
      // The modulo picks a number declared under <Unterricht> above: for the first class, with
      // numbers 1000 to 1003, period 3 and course 1 give 1000. `lessonIndex` is not reset per
      // class, so changes fall on different periods from class to class.
      for (unsigned course = 0; course < courses; ++course, ++lessonIndex) {
        xml += IndiwareLesson(lessonIndex, period, firstLesson + (period + course) % (courses * 2));
      }
    }
    xml += "</Pl>\n</Kl>\n";
  }
  xml += closing;
  return {"PlanKl20261221.xml", xml};
}

}  // namespace vertretungsbot::bench
