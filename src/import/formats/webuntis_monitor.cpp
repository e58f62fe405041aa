#include "import/formats/webuntis_monitor.hpp"

#include <gumbo.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/ascii.hpp"
#include "html/gumbo_tree.hpp"
#include "html/html_document.hpp"
#include "import/formats/cell_text.hpp"
#include "json/writer.hpp"

namespace vertretungsbot::import {
namespace {

constexpr std::string_view kCauses = kMonitorCauses;

// The settings that shape the rows and that --explain shows, in this order.
constexpr std::string_view kReadSettings[] = {
    "groupBy",
    "numberOfDays",
    "showHour",
    "showTime",
    "showClass",
    "showSubject",
    "showRoom",
    "showTeacher",
    "showSubstText",
    "showInfo",
    "showStudentgroup",
    "showUnitTime",
    "showCancel",
    "showOnlyCancel",
    "showBreakSupervisions",
    "showEvent",
    "enableSubstitutionFrom",
    "showSubstitutionFrom",
    "mergeBlocks",
    "hideCancelWithSubstitution",
};

// What a row's cell holds, by its place.
enum class Column { kHour, kTime, kClass, kSubject, kRoom, kTeacher, kText };

// Type words of the text columns and the label the note shows for them, as
// the other readers label them; a plain substitution needs none. Other
// texts stay note text as written.
struct TypeWord {
  std::string_view word;  // lower case
  std::string_view label;
};

constexpr TypeWord kTypeWords[] = {
    {"vertretung", ""},
    {"entfall", "Entfall"},
    {"ausfall", "Entfall"},
    {"raumänderung", "Raumänderung"},
    {"raum-vtr.", "Raumänderung"},
    {"raumvertretung", "Raumänderung"},
    {"verlegung", "verlegt"},
    {"betreuung", "Betreuung"},
    {"sondereinsatz", "Sondereinsatz"},
    {"sondereins.", "Sondereinsatz"},
    {"freisetzung", "Freisetzung"},
    {"tausch", "Tausch"},
    {"veranstaltung", "Veranstaltung"},
    {"veranst.", "Veranstaltung"},
    {"klausur", "Klausur"},
    {"prüfung", "Prüfung"},
    {"pausenaufsicht", "Pausenaufsicht"},
    {"aufsicht", "Pausenaufsicht"},
    {"statt-vertretung", "Statt-Vertretung"},
};

constexpr std::string_view kCancelled = "Entfall";
constexpr std::string_view kBreakSupervision = "Pausenaufsicht";

std::string Compact(const json::Value& value) {
  switch (value.kind) {
    case json::Kind::kNull:
      return "null";
    case json::Kind::kBool:
      return value.boolean ? "true" : "false";
    case json::Kind::kNumber:
      return value.text;
    case json::Kind::kString:
      return json::Quoted(value.text);
    case json::Kind::kArray:
      return "[...]";
    case json::Kind::kObject:
      return "{...}";
  }
  return {};
}

const json::Value* Member(const json::Value* object, std::string_view key) {
  return object != nullptr && object->kind == json::Kind::kObject ? json::FindMember(*object, key)
                                                                  : nullptr;
}

// true, a number other than 0, "true" or "1": the monitor page's scripts take
// each of them as set.
bool IsSet(const json::Value* value) {
  if (value == nullptr) {
    return false;
  }
  switch (value->kind) {
    case json::Kind::kBool:
      return value->boolean;
    case json::Kind::kNumber:
      return value->text.find_first_not_of("0.-+eE") != std::string::npos;
    case json::Kind::kString:
      return value->text == "true" || value->text == "1";
    default:
      return false;
  }
}

// A scalar as text: a string as it is, a number as written; anything else is
// no text.
std::string ScalarText(const json::Value* value) {
  if (value != nullptr &&
      (value->kind == json::Kind::kString || value->kind == json::Kind::kNumber)) {
    return value->text;
  }
  return {};
}

// The class names of cssClasses or of one column of cellClasses: a list of
// texts or one text.
void AddClassNames(const json::Value* value, std::vector<std::string>& names) {
  if (value == nullptr) {
    return;
  }
  if (value->kind == json::Kind::kString) {
    names.push_back(AsciiLowered(value->text));
  } else if (value->kind == json::Kind::kArray) {
    for (const json::Value& item : value->items) {
      if (item.kind == json::Kind::kString) {
        names.push_back(AsciiLowered(item.text));
      }
    }
  }
}

bool AnyContains(const std::vector<std::string>& names, std::string_view part) {
  return std::any_of(names.begin(), names.end(), [part](const std::string& name) {
    return name.find(part) != std::string::npos;
  });
}

// --- cells ---------------------------------------------------------------

enum class Mark { kPlain, kNew, kOld };

// A run of a cell's text under one mark: substMonitorSubstElem is the new
// value, cancelStyle (or struck text) the old one.
struct Piece {
  Mark mark;
  std::string text;
};

bool HasClassPart(const html::HtmlDocument& doc, const GumboNode& node, std::string_view part) {
  const std::optional<std::string> classes = doc.Attribute(node, "class");
  return classes && AsciiLowered(*classes).find(part) != std::string::npos;
}

bool IsTag(const GumboNode* node, GumboTag tag) {
  return html::IsElement(node) && node->v.element.tag == tag;
}

// The cell's text with tags removed and character references decoded, in
// pieces by their mark. Cells without markup need no parser.
std::vector<Piece> ReadCellPieces(std::string_view html) {
  if (html.find_first_of("<&") == std::string_view::npos) {
    return {{Mark::kPlain, std::string(html)}};
  }
  std::vector<Piece> pieces;
  const html::HtmlDocument doc(html);
  const auto add = [&pieces](Mark mark, std::string text) {
    if (!pieces.empty() && pieces.back().mark == mark) {
      pieces.back().text += text;
    } else {
      pieces.push_back({mark, std::move(text)});
    }
  };
  // Without recursion: a cell may nest deeper than the stack allows.
  std::vector<std::pair<const GumboNode*, Mark>> pending{{&doc.Document(), Mark::kPlain}};
  while (!pending.empty()) {
    const auto [node, inherited] = pending.back();
    pending.pop_back();
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
        node->type == GUMBO_NODE_CDATA) {
      add(inherited, doc.Text(*node));
      continue;
    }
    if (IsTag(node, GUMBO_TAG_BR)) {
      add(inherited, " ");
      continue;
    }
    Mark mark = inherited;
    if (html::IsElement(node)) {
      if (HasClassPart(doc, *node, "substmonitorsubstelem")) {
        mark = Mark::kNew;
      } else if (HasClassPart(doc, *node, "cancel") || IsTag(node, GUMBO_TAG_S) ||
                 IsTag(node, GUMBO_TAG_STRIKE) || IsTag(node, GUMBO_TAG_DEL)) {
        mark = Mark::kOld;
      }
    }
    if (const GumboVector* children = html::Children(node)) {
      for (unsigned i = children->length; i > 0; --i) {
        pending.emplace_back(html::Child(*children, i - 1), mark);
      }
    }
  }
  return pieces;
}

std::string WholeText(const std::vector<Piece>& pieces) {
  std::string text;
  for (const Piece& piece : pieces) {
    text += piece.text;
  }
  return text;
}

void AddUnique(std::vector<std::string>& values, std::string value) {
  if (!value.empty() && std::find(values.begin(), values.end(), value) == values.end()) {
    values.push_back(std::move(value));
  }
}

// The values of a teacher, room or subject cell, each list in the cell's
// order: a plain value is unchanged, a new one is there now, and an old one
// (marked, or in parentheses after the new one: "204 (209)") was there
// before. Items part at commas; "---" is no one.
struct CellValues {
  std::vector<std::string> plain;
  std::vector<std::string> now;
  std::vector<std::string> before;
  bool onlyOld = false;  // text, all of it marked old: the lesson's cancelled value
};

CellValues ReadCellValues(const std::vector<Piece>& pieces) {
  CellValues values;
  bool anyOld = false;
  bool anyOther = false;
  std::string token;
  Mark tokenMark = Mark::kPlain;
  const auto flush = [&] {
    std::string value = CleanValue(token);
    token.clear();
    if (value.empty()) {
      return;
    }
    switch (tokenMark) {
      case Mark::kPlain:
        AddUnique(values.plain, std::move(value));
        break;
      case Mark::kNew:
        AddUnique(values.now, std::move(value));
        break;
      case Mark::kOld:
        AddUnique(values.before, std::move(value));
        break;
    }
  };
  int depth = 0;
  for (const Piece& piece : pieces) {
    for (const char c : piece.text) {
      if (c == ',' || c == '(' || c == ')') {
        flush();
        depth = c == '(' ? depth + 1 : c == ')' ? std::max(depth - 1, 0) : depth;
        continue;
      }
      const Mark mark = depth > 0 ? Mark::kOld : piece.mark;
      if (mark != tokenMark) {
        flush();
        tokenMark = mark;
      }
      token += c;
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
        (piece.mark == Mark::kOld ? anyOld : anyOther) = true;
      }
    }
  }
  flush();
  values.onlyOld = anyOld && !anyOther;
  return values;
}

std::string Joined(const std::vector<std::string>& first, const std::vector<std::string>& second) {
  std::vector<std::string> all = first;
  for (const std::string& value : second) {
    AddUnique(all, value);
  }
  std::string out;
  for (const std::string& value : all) {
    if (!out.empty()) {
      out += ", ";
    }
    out += value;
  }
  return out;
}

// A room or subject: "209 → 204" where it changed, as the other readers
// show a change within one field; the value before where nothing new came.
std::string NowAndBefore(const CellValues& values) {
  const std::string now = Joined(values.plain, values.now);
  const std::string before = Joined(values.plain, values.before);
  if (values.now.empty() || before.empty() || before == now) {
    return values.now.empty() ? before : now;
  }
  return before + " \xE2\x86\x92 " + now;
}

std::string ClassList(std::string text) {
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '(' || c == ')'; }),
             text.end());
  return JoinClasses(text, ',');
}

std::string TypeLabel(std::string_view text, bool& known) {
  const std::string key = AsciiLowered(text);
  for (const TypeWord& type : kTypeWords) {
    if (type.word == key) {
      known = true;
      return std::string(type.label);
    }
  }
  known = false;
  return {};
}

// --- rows ----------------------------------------------------------------

std::vector<Column> Columns(const MonitorSettings& settings) {
  std::vector<Column> columns;
  const std::pair<bool, Column> shown[] = {
      {settings.showHour, Column::kHour},   {settings.showTime, Column::kTime},
      {settings.showClass, Column::kClass}, {settings.showSubject, Column::kSubject},
      {settings.showRoom, Column::kRoom},   {settings.showTeacher, Column::kTeacher},
  };
  for (const auto& [on, column] : shown) {
    if (on) {
      columns.push_back(column);
    }
  }
  return columns;
}

std::vector<ColumnMapping> ColumnMappings(const MonitorSettings& settings) {
  std::vector<ColumnMapping> mappings;
  const auto add = [&mappings](bool on, const char* flag, const char* field) {
    if (on) {
      mappings.push_back({flag, field});
    }
  };
  add(settings.showHour, "showHour", "hour");
  add(settings.showTime, "showTime", settings.showHour ? "ignore" : "hour");
  add(settings.showClass, "showClass", "class");
  add(settings.showSubject, "showSubject", "subject");
  add(settings.showRoom, "showRoom", "room");
  add(settings.showTeacher, "showTeacher", "representative, teacher");
  mappings.push_back({"the cells after them", "note"});
  return mappings;
}

std::optional<plan::Representation> EntryOfRow(const json::Value& row,
                                               const std::vector<Column>& columns,
                                               const MonitorSettings& settings,
                                               const ReadOptions& options) {
  const json::Value* data = Member(&row, "data");
  std::vector<std::string> classNames;
  AddClassNames(Member(&row, "cssClasses"), classNames);
  if (const json::Value* cellClasses = Member(&row, "cellClasses");
      cellClasses != nullptr && cellClasses->kind == json::Kind::kObject) {
    for (const json::Member& column : cellClasses->members) {
      AddClassNames(&column.value, classNames);
    }
  }
  bool cancelled = AnyContains(classNames, "cancel");
  bool breakSupervision = AnyContains(classNames, "supervision");

  std::string hour;
  std::string time;
  std::string classes;
  bool hasClassColumn = false;
  bool hasTeacherColumn = false;
  CellValues subject;
  CellValues room;
  CellValues teacher;
  std::vector<std::string> labels;
  std::vector<std::string> typeTexts;
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < data->items.size(); ++i) {
    const Column column = i < columns.size() ? columns[i] : Column::kText;
    const std::vector<Piece> pieces = ReadCellPieces(ScalarText(&data->items[i]));
    switch (column) {
      case Column::kHour:
        hour = CleanHours(WholeText(pieces));
        break;
      case Column::kTime:
        time = CleanHours(WholeText(pieces));
        break;
      case Column::kClass: {
        hasClassColumn = true;
        classes = ClassList(WholeText(pieces));
        cancelled = cancelled || ReadCellValues(pieces).onlyOld;
        break;
      }
      case Column::kSubject:
        subject = ReadCellValues(pieces);
        cancelled = cancelled || subject.onlyOld;
        break;
      case Column::kRoom:
        room = ReadCellValues(pieces);
        break;
      case Column::kTeacher:
        hasTeacherColumn = true;
        teacher = ReadCellValues(pieces);
        cancelled = cancelled || teacher.onlyOld;
        break;
      case Column::kText: {
        std::string text = CleanValue(WholeText(pieces));
        if (text.empty()) {
          break;
        }
        bool known = false;
        std::string label = TypeLabel(text, known);
        if (!known) {
          texts.push_back(std::move(text));
          break;
        }
        cancelled = cancelled || label == kCancelled;
        breakSupervision = breakSupervision || label == kBreakSupervision;
        typeTexts.push_back(std::move(text));
        labels.push_back(std::move(label));
        break;
      }
    }
  }
  for (const std::vector<std::string>* values : {&subject.plain, &subject.now, &subject.before}) {
    for (const std::string& value : *values) {
      bool known = false;
      breakSupervision = breakSupervision || TypeLabel(value, known) == kBreakSupervision;
    }
  }
  if (cancelled) {
    labels.emplace_back(kCancelled);
  }

  plan::Representation e;
  const std::string group =
      CleanValue(WholeText(ReadCellPieces(ScalarText(Member(&row, "group")))));
  e.Class = hasClassColumn ? classes : settings.groupBy == 1 ? group : std::string();
  if (breakSupervision || IsSkipped(options.skip, labels, typeTexts, e.Class)) {
    return std::nullopt;
  }
  e.Hour = hour.empty() ? time : hour;
  // Whoever teaches now; in a cancellation only someone named as new.
  e.Representative = Joined(cancelled ? std::vector<std::string>() : teacher.plain, teacher.now);
  e.Teacher = Joined(teacher.plain, teacher.before);
  if (!hasTeacherColumn && settings.groupBy == 2) {
    e.Teacher = group;
  }
  e.Subject = NowAndBefore(subject);
  e.Room = NowAndBefore(room);
  std::string text;
  for (const std::string& part : texts) {
    if (!text.empty()) {
      text += ", ";
    }
    text += part;
  }
  e.Note = ComposeNote(labels, text);
  return e;
}

// A date YYYYMMDD as a number (or a text of its digits); nullopt for null or
// none given.
Result<std::optional<std::chrono::year_month_day>> DateOf(const json::Value* value,
                                                          std::string_view key) {
  if (value == nullptr || value->kind == json::Kind::kNull) {
    return std::nullopt;
  }
  const std::string& text = value->text;
  std::optional<std::chrono::year_month_day> date;
  if ((value->kind == json::Kind::kNumber || value->kind == json::Kind::kString) &&
      text.size() == 8 && text.find_first_not_of("0123456789") == std::string::npos) {
    date =
        MakeDate(std::stoi(text.substr(0, 4)), static_cast<unsigned>(std::stoi(text.substr(4, 2))),
                 static_cast<unsigned>(std::stoi(text.substr(6, 2))));
  }
  if (!date) {
    return Fail("the WebUntis answer's " + std::string(key) + " " + Compact(*value) +
                " is no date YYYYMMDD");
  }
  return date;
}

}  // namespace

Result<MonitorSettings> ReadMonitorSettings(std::string_view answer) {
  Result<json::Value> parsed = json::Parse(answer);
  if (!parsed) {
    return Fail("the WebUntis answer to the settings request is not JSON (" +
                parsed.error().Text() + "): " + std::string(kCauses));
  }
  const json::Value* payload = Member(&*parsed, "payload");
  if (payload == nullptr || payload->kind != json::Kind::kObject) {
    return Fail("the WebUntis answer to the settings request has no payload: " +
                std::string(kCauses));
  }
  MonitorSettings settings;
  settings.payload = *payload;
  const std::string groupBy = ScalarText(Member(payload, "groupBy"));
  settings.groupBy = groupBy == "1" ? 1 : groupBy == "2" ? 2 : 0;
  settings.showHour = IsSet(Member(payload, "showHour"));
  settings.showTime = IsSet(Member(payload, "showTime"));
  settings.showClass = IsSet(Member(payload, "showClass"));
  settings.showSubject = IsSet(Member(payload, "showSubject"));
  settings.showRoom = IsSet(Member(payload, "showRoom"));
  settings.showTeacher = IsSet(Member(payload, "showTeacher"));
  for (const std::string_view key : kReadSettings) {
    const json::Value* value = Member(payload, key);
    settings.read.push_back({std::string(key), value != nullptr ? Compact(*value) : "not given"});
  }
  return settings;
}

Result<MonitorDay> ReadMonitorDay(std::string_view answer, const MonitorSettings& settings,
                                  std::chrono::year_month_day asked, const ReadOptions& options) {
  Result<json::Value> parsed = json::Parse(answer);
  if (!parsed) {
    return Fail("the WebUntis answer to the data request is not JSON (" + parsed.error().Text() +
                "): " + std::string(kCauses));
  }
  const json::Value* payload = Member(&*parsed, "payload");
  if (IsSet(Member(payload, "importInProgress"))) {
    return Fail("the school's WebUntis is importing its plan: try again in a few minutes");
  }
  const json::Value* rows = Member(payload, "rows");
  if (rows == nullptr || rows->kind != json::Kind::kArray) {
    return Fail("the WebUntis answer to the data request has no payload.rows: " +
                std::string(kCauses));
  }

  MonitorDay day;
  day.lastUpdate = ScalarText(Member(payload, "lastUpdate"));
  day.showingNextDate = IsSet(Member(payload, "showingNextDate"));
  std::optional<std::chrono::year_month_day> date;
  VB_TRY_ASSIGN(date, DateOf(Member(payload, "date"), "date"));
  std::optional<std::chrono::year_month_day> nextDate;
  VB_TRY_ASSIGN(nextDate, DateOf(Member(payload, "nextDate"), "nextDate"));
  std::optional<std::chrono::year_month_day> rowsDate = date ? *date : asked;
  if (day.showingNextDate) {
    rowsDate = nextDate;
    if (!rowsDate && !rows->items.empty()) {
      return Fail("the WebUntis answer shows the rows of the next day without its date (nextDate)");
    }
  }
  if (rowsDate) {
    day.parsed.dates.push_back(*rowsDate);
  }
  day.columns = ColumnMappings(settings);

  const std::vector<Column> columns = Columns(settings);
  std::unordered_set<std::string> seen;
  for (std::size_t i = 0; i < rows->items.size(); ++i) {
    const json::Value& row = rows->items[i];
    const json::Value* data = Member(&row, "data");
    if (data == nullptr || data->kind != json::Kind::kArray) {
      return Fail("row " + std::to_string(i + 1) + " of the WebUntis answer has no data list");
    }
    std::optional<plan::Representation> entry = EntryOfRow(row, columns, settings, options);
    if (!entry) {
      continue;
    }
    // One lesson listed under each of its classes or teachers is one entry.
    std::string key;
    for (const auto& field : plan::kRepresentationFields) {
      key += (*entry).*field.member;
      key += '\x1F';
    }
    if (seen.insert(std::move(key)).second) {
      day.parsed.entries.push_back({*rowsDate, std::move(*entry)});
    }
  }
  return day;
}

}  // namespace vertretungsbot::import
