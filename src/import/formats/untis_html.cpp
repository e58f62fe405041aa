#include "import/formats/untis_html.hpp"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/ascii.hpp"
#include "html/gumbo_tree.hpp"
#include "html/html_document.hpp"
#include "import/formats/cell_text.hpp"
#include "import/formats/export_stamp.hpp"
#include "import/text_encoding.hpp"

namespace vertretungsbot::import {
namespace {

// What a column holds. The fallbacks ("(Fach)", "(Raum)") count where the
// primary column is empty or missing; the type columns make the note's label.
enum class Kind {
  kHour,
  kClass,
  kRepresentative,
  kTeacher,
  kSubject,
  kSubjectFallback,
  kRoom,
  kRoomFallback,
  kNote,
  kType,       // Art: the export's type word
  kCancelled,  // Entfall: "x"
  kMovedFrom,  // Vertr. von
  kMovedTo,    // (Le.) nach
  kIgnore,
  kReason,  // an absence reason: never read
};
constexpr std::size_t kKindCount = static_cast<std::size_t>(Kind::kReason) + 1;

struct KnownHeader {
  std::string_view header;  // lower case, blanks collapsed
  Kind kind;
};

constexpr KnownHeader kKnownHeaders[] = {
    {"std", Kind::kHour},
    {"std.", Kind::kHour},
    {"st", Kind::kHour},
    {"stunde", Kind::kHour},
    {"stunden", Kind::kHour},
    {"klasse(n)", Kind::kClass},
    {"klasse", Kind::kClass},
    {"klassen", Kind::kClass},
    {"kl", Kind::kClass},
    {"kl.", Kind::kClass},
    {"vertreter", Kind::kRepresentative},
    {"vertreter(in)", Kind::kRepresentative},
    {"vertr.", Kind::kRepresentative},
    {"vertretung", Kind::kRepresentative},
    {"lehrer", Kind::kRepresentative},
    {"(lehrer)", Kind::kTeacher},
    {"(leh)", Kind::kTeacher},
    {"statt lehrer", Kind::kTeacher},
    {"abwes. lehrer", Kind::kTeacher},
    {"für", Kind::kTeacher},
    {"fach", Kind::kSubject},
    {"vertretungsfach", Kind::kSubject},
    {"(fach)", Kind::kSubjectFallback},
    {"raum", Kind::kRoom},
    {"raum neu", Kind::kRoom},
    {"(raum)", Kind::kRoomFallback},
    {"statt raum", Kind::kRoomFallback},
    {"vertretungs-text", Kind::kNote},
    {"text", Kind::kNote},
    {"bemerkung", Kind::kNote},
    {"hinweis", Kind::kNote},
    {"info", Kind::kNote},
    {"bemerk.", Kind::kNote},
    {"bemerk. schüler", Kind::kNote},
    {"art", Kind::kType},
    {"entfall", Kind::kCancelled},
    {"entf.", Kind::kCancelled},
    {"vertr. von", Kind::kMovedFrom},
    {"(le.) nach", Kind::kMovedTo},
    {"schülergruppe", Kind::kIgnore},
    {"datum", Kind::kIgnore},
    {"vtr-nr.", Kind::kIgnore},
};

// Art values and the label the note shows for them; others are shown as
// written. A plain substitution needs no label.
struct TypeWord {
  std::string_view word;  // lower case
  std::string_view label;
};

constexpr TypeWord kTypeWords[] = {
    {"vertretung", ""},
    {"entfall", "Entfall"},
    {"raum-vtr.", "Raumänderung"},
    {"raumvertretung", "Raumänderung"},
    {"raumänderung", "Raumänderung"},
    {"verlegung", "verlegt"},
    {"betreuung", "Betreuung"},
    {"sondereins.", "Sondereinsatz"},
    {"freisetzung", "Freisetzung"},
    {"tausch", "Tausch"},
    {"veranst.", "Veranstaltung"},
    {"klausur", "Klausur"},
    {"pausenaufsicht", "Pausenaufsicht"},
    {"statt-vertretung", "Statt-Vertretung"},
};

constexpr std::string_view kNoSubstitutions[] = {"Vertretungen sind nicht freigegeben",
                                                 "Keine Vertretungen"};

std::string_view FieldName(Kind kind) {
  switch (kind) {
    case Kind::kHour:
      return "hour";
    case Kind::kClass:
      return "class";
    case Kind::kRepresentative:
      return "representative";
    case Kind::kTeacher:
      return "teacher";
    case Kind::kSubject:
    case Kind::kSubjectFallback:
      return "subject";
    case Kind::kRoom:
    case Kind::kRoomFallback:
      return "room";
    case Kind::kNote:
      return "note";
    case Kind::kType:
    case Kind::kCancelled:
    case Kind::kMovedFrom:
    case Kind::kMovedTo:
      return "type";
    case Kind::kIgnore:
    case Kind::kReason:
      break;
  }
  return "ignore";
}

Kind KindOf(config::PlanField field) {
  switch (field) {
    case config::PlanField::kHour:
      return Kind::kHour;
    case config::PlanField::kClass:
      return Kind::kClass;
    case config::PlanField::kRepresentative:
      return Kind::kRepresentative;
    case config::PlanField::kTeacher:
      return Kind::kTeacher;
    case config::PlanField::kSubject:
      return Kind::kSubject;
    case config::PlanField::kRoom:
      return Kind::kRoom;
    case config::PlanField::kNote:
      return Kind::kNote;
    case config::PlanField::kIgnore:
      break;
  }
  return Kind::kIgnore;
}

std::string HeaderKey(std::string_view header) { return AsciiLowered(CleanValue(header)); }

std::optional<Kind> MapHeader(const std::string& header, const ReadOptions& options) {
  const std::string key = HeaderKey(header);
  // Whatever the settings say, a reason is never read.
  if (key.find("grund") != std::string::npos) {
    return Kind::kReason;
  }
  for (const auto& [name, field] : options.columns) {
    if (HeaderKey(name) == key) {
      return KindOf(field);
    }
  }
  for (const KnownHeader& known : kKnownHeaders) {
    if (known.header == key) {
      return known.kind;
    }
  }
  return std::nullopt;
}

bool HasClass(const html::HtmlDocument& doc, const GumboNode* node, std::string_view name) {
  const std::optional<std::string> classes = doc.Attribute(*node, "class");
  if (!classes) {
    return false;
  }
  std::string_view rest = *classes;
  while (!rest.empty()) {
    const std::size_t start = rest.find_first_not_of(" \t\n\r\f");
    if (start == std::string_view::npos) {
      break;
    }
    rest.remove_prefix(start);
    const std::size_t end = std::min(rest.find_first_of(" \t\n\r\f"), rest.size());
    if (rest.substr(0, end) == name) {
      return true;
    }
    rest.remove_prefix(end);
  }
  return false;
}

bool IsTag(const GumboNode* node, GumboTag tag) {
  return html::IsElement(node) && node->v.element.tag == tag;
}

bool IsTextNode(const GumboNode* node) {
  return node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
         node->type == GUMBO_NODE_CDATA;
}

// Visits the tree below `root` in document order without recursion; `visit`
// returns whether to go into the node's children.
template <typename Visit>
void Walk(const GumboNode* root, Visit visit) {
  std::vector<const GumboNode*> pending{root};
  while (!pending.empty()) {
    const GumboNode* node = pending.back();
    pending.pop_back();
    if (!visit(node)) {
      continue;
    }
    if (const GumboVector* children = html::Children(node)) {
      for (unsigned i = children->length; i > 0; --i) {
        pending.push_back(html::Child(*children, i - 1));
      }
    }
  }
}

std::string AllText(const html::HtmlDocument& doc, const GumboNode* root) {
  std::string text;
  Walk(root, [&](const GumboNode* node) {
    if (IsTextNode(node)) {
      text += doc.Text(*node);
    } else if (IsTag(node, GUMBO_TAG_BR)) {
      text += ' ';
    }
    return true;
  });
  return text;
}

unsigned Line(const GumboNode* node) { return node->v.element.start_pos.line; }

std::string At(const GumboNode* node) { return "line " + std::to_string(Line(node)) + ": "; }

// A cell's text, with what is struck through apart: the original value.
struct CellText {
  std::string now;
  std::string old;
  bool struck = false;
};

bool IsStrikeTag(const GumboNode* node) {
  return IsTag(node, GUMBO_TAG_S) || IsTag(node, GUMBO_TAG_STRIKE) || IsTag(node, GUMBO_TAG_DEL);
}

CellText ReadCell(const html::HtmlDocument& doc, const GumboNode* cell) {
  CellText text;
  Walk(cell, [&](const GumboNode* node) {
    if (node != cell && IsStrikeTag(node)) {
      text.old += AllText(doc, node);
      text.old += ' ';
      text.struck = true;
      return false;
    }
    if (IsTextNode(node)) {
      text.now += doc.Text(*node);
    } else if (IsTag(node, GUMBO_TAG_BR)) {
      text.now += ' ';
    }
    return true;
  });
  return text;
}

// The new value after a struck one, less the arrow before it: "→", "->" or,
// where the page's encoding had no arrow, "?".
std::string WithoutArrow(std::string value) {
  for (const std::string_view arrow : {"\xE2\x86\x92", "->", "?"}) {
    if (value.compare(0, arrow.size(), arrow) == 0) {
      return CleanValue(std::string_view(value).substr(arrow.size()));
    }
  }
  return value;
}

// One cell's value as the entry shows it. An old value and a new one read
// "MAJ → BAM", so that both the change and the original stay visible. A value
// struck through without a new one is a fact about its own field: the
// original is gone from it. In a Vertreter, Fach or Raum cell that leaves the
// field empty (the struck value is kept apart as `gone`); a teacher column
// holds the absent teacher, struck or not.
struct CellValue {
  std::string value;
  std::string gone;     // struck through, nothing new: the original
  bool dashes = false;  // "---": none
};

bool IsPrimary(Kind kind) {
  return kind == Kind::kRepresentative || kind == Kind::kSubject || kind == Kind::kRoom;
}

CellValue ValueOf(const CellText& text, Kind kind) {
  CellValue cell;
  std::string now = CleanValue(text.now);
  cell.dashes = !text.struck && IsDashes(text.now);
  if (kind == Kind::kRepresentative && now == "+") {
    now.clear();  // no substitute
  }
  if (!text.struck) {
    cell.value = std::move(now);
    return cell;
  }
  const std::string old = CleanValue(text.old);
  now = WithoutArrow(std::move(now));
  if (now.empty()) {
    if (IsPrimary(kind)) {
      cell.gone = old;
    } else {
      cell.value = old;
    }
  } else if (old.empty() || old == now) {
    cell.value = std::move(now);
  } else {
    cell.value = old + " \xE2\x86\x92 " + now;
  }
  return cell;
}

// A data row before it becomes an entry: a continuation row still adds to its
// values. What its cells were like stays beside them for the rules below.
struct Row {
  std::chrono::year_month_day date;
  std::string groupClass;
  std::string groupTeacher;
  std::array<std::vector<std::string>, kKindCount> values;
  std::array<std::string, kKindCount> gone;  // the first value struck with nothing new
  std::size_t primaries = 0;                 // its Vertreter, Fach and Raum cells
  std::size_t primariesNone = 0;             // of them "---", empty or struck with nothing new
  std::size_t primariesMarked = 0;           // of them "---" or struck with nothing new
  std::size_t filled = 0;                    // cells with a value
  Kind filledKind = Kind::kIgnore;           // the column of the last of them
};

std::string First(const std::vector<std::string>& values) {
  for (const std::string& value : values) {
    if (!value.empty()) {
      return value;
    }
  }
  return {};
}

std::string Joined(const std::vector<std::string>& values, std::string_view separator) {
  std::string out;
  for (const std::string& value : values) {
    if (!value.empty()) {
      if (!out.empty()) {
        out += separator;
      }
      out += value;
    }
  }
  return out;
}

std::vector<std::string>& ValuesOf(Row& row, Kind kind) {
  return row.values[static_cast<std::size_t>(kind)];
}

const std::vector<std::string>& ValuesOf(const Row& row, Kind kind) {
  return row.values[static_cast<std::size_t>(kind)];
}

std::string TypeLabel(const std::string& word) {
  const std::string key = AsciiLowered(word);
  for (const TypeWord& known : kTypeWords) {
    if (known.word == key) {
      return std::string(known.label);
    }
  }
  for (const std::string_view arrow : {"->", "\xE2\x86\x92"}) {
    if (key.compare(0, arrow.size(), arrow) == 0) {
      return "verlegt " + word;
    }
  }
  return word;
}

struct Table {
  std::vector<Kind> kinds;  // per column
  bool hasClass = false;
  bool hasTeacher = false;  // a teacher or a representative column
  bool hasType = false;     // an Art or an Entfall column: the type says what a row is
};

bool SaysNoSubstitutions(std::string_view text) {
  return std::any_of(
      std::begin(kNoSubstitutions), std::end(kNoSubstitutions),
      [text](std::string_view phrase) { return text.find(phrase) != std::string_view::npos; });
}

// The class of a group row: "1A  1A" is the short name, two blanks, the long
// name.
std::string GroupShortName(std::string text) {
  std::replace(text.begin(), text.end(), '\t', ' ');
  for (std::size_t pos = text.find("\xC2\xA0"); pos != std::string::npos;
       pos = text.find("\xC2\xA0")) {
    text.replace(pos, 2, " ");
  }
  const std::size_t start = text.find_first_not_of(" \r\n");
  if (start == std::string::npos) {
    return {};
  }
  const std::size_t gap = text.find("  ", start);
  return CleanValue(std::string_view(text).substr(
      start, gap == std::string::npos ? std::string::npos : gap - start));
}

unsigned ColumnSpan(const html::HtmlDocument& doc, const GumboNode* cell) {
  const std::optional<std::string> span = doc.Attribute(*cell, "colspan");
  if (!span) {
    return 1;
  }
  unsigned value = 0;
  for (const char c : *span) {
    if (c < '0' || c > '9') {
      break;
    }
    value = std::min(value * 10 + static_cast<unsigned>(c - '0'), 1000U);
  }
  return std::max(value, 1U);
}

std::vector<const GumboNode*> Cells(const GumboNode* row) {
  std::vector<const GumboNode*> cells;
  const GumboVector& children = row->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    const GumboNode* child = html::Child(children, i);
    if (IsTag(child, GUMBO_TAG_TD) || IsTag(child, GUMBO_TAG_TH)) {
      cells.push_back(child);
    }
  }
  return cells;
}

std::vector<const GumboNode*> Rows(const GumboNode* table) {
  std::vector<const GumboNode*> rows;
  Walk(table, [&](const GumboNode* node) {
    if (node != table && IsTag(node, GUMBO_TAG_TABLE)) {
      return false;
    }
    if (IsTag(node, GUMBO_TAG_TR)) {
      rows.push_back(node);
      return false;
    }
    return true;
  });
  return rows;
}

std::string UnknownColumn(const GumboNode* row, const std::string& header) {
  return At(row) + "unknown column \"" + header +
         "\": map it to a field, or to ignore, under columns in the import section";
}

unsigned RowSpan(const html::HtmlDocument& doc, const GumboNode* cell) {
  const std::optional<std::string> span = doc.Attribute(*cell, "rowspan");
  return span && !span->empty() && span->front() >= '2' && span->front() <= '9' ? 2 : 1;
}

bool IsHeaderRow(const std::vector<const GumboNode*>& cells) {
  return !cells.empty() && std::all_of(cells.begin(), cells.end(), [](const GumboNode* cell) {
    return IsTag(cell, GUMBO_TAG_TH);
  });
}

bool StartsLowerCase(std::string_view text) {
  return (!text.empty() && text.front() >= 'a' && text.front() <= 'z') ||
         text.starts_with("\xC3\xA4") || text.starts_with("\xC3\xB6") ||
         text.starts_with("\xC3\xBC") || text.starts_with("\xC3\x9F");
}

// A header broken over two rows, its parts joined top to bottom: "statt" over
// "Lehrer" is "statt Lehrer"; a part ending in "-" joins without a blank, and
// loses the hyphen where a word was broken ("Ver-" over "treter").
std::string JoinedHeader(std::string top, const std::string& bottom) {
  if (top.empty() || bottom.empty()) {
    return top.empty() ? bottom : top;
  }
  if (top.back() != '-') {
    return top + " " + bottom;
  }
  if (StartsLowerCase(bottom)) {
    top.pop_back();
  }
  return top + bottom;
}

// The headers of a header row, or of two (the second of th cells only): one
// per column group, with the number of columns it spans.
struct HeaderColumn {
  std::string header;
  unsigned span = 1;
};

std::vector<HeaderColumn> HeaderColumns(const html::HtmlDocument& doc,
                                        const std::vector<const GumboNode*>& top,
                                        const std::vector<const GumboNode*>* bottom) {
  std::vector<HeaderColumn> headers;
  if (bottom == nullptr) {
    for (const GumboNode* cell : top) {
      headers.push_back({CleanValue(AllText(doc, cell)), ColumnSpan(doc, cell)});
    }
    return headers;
  }
  // Per column: the top cell, and the bottom cell unless the top one spans
  // both rows (kNone: no cell).
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<std::pair<std::size_t, std::size_t>> cellsOf;
  for (std::size_t i = 0; i < top.size(); ++i) {
    for (unsigned span = ColumnSpan(doc, top[i]); span > 0; --span) {
      cellsOf.emplace_back(i, kNone);
    }
  }
  std::size_t column = 0;
  for (std::size_t i = 0; i < bottom->size(); ++i) {
    for (unsigned span = ColumnSpan(doc, (*bottom)[i]); span > 0; --span) {
      while (column < cellsOf.size() && RowSpan(doc, top[cellsOf[column].first]) > 1) {
        ++column;
      }
      if (column == cellsOf.size()) {
        cellsOf.emplace_back(kNone, kNone);
      }
      cellsOf[column++].second = i;
    }
  }
  const auto text = [&doc](const std::vector<const GumboNode*>& cells, std::size_t index) {
    return index == kNone ? std::string() : CleanValue(AllText(doc, cells[index]));
  };
  for (std::size_t c = 0; c < cellsOf.size(); ++c) {
    if (c > 0 && cellsOf[c] == cellsOf[c - 1]) {
      ++headers.back().span;
    } else {
      headers.push_back(
          {JoinedHeader(text(top, cellsOf[c].first), text(*bottom, cellsOf[c].second)), 1});
    }
  }
  return headers;
}

// The header row (and a second one of th cells below it): the kind of each
// column (a th spans as many as its colspan), and each header as found with
// its field, added to `columns`. Fails on a row without th cells and on a
// header that is neither known nor in options.columns.
Result<Table> MapHeaderRows(const html::HtmlDocument& doc, const GumboNode* row,
                            const std::vector<const GumboNode*>* second, const ReadOptions& options,
                            std::vector<ColumnMapping>& columns) {
  const std::vector<const GumboNode*> cells = Cells(row);
  if (std::none_of(cells.begin(), cells.end(),
                   [](const GumboNode* cell) { return IsTag(cell, GUMBO_TAG_TH); })) {
    return Fail(At(row) + "table.mon_list has no header row of th cells");
  }
  Table table;
  for (const HeaderColumn& column : HeaderColumns(doc, cells, second)) {
    const std::optional<Kind> kind = MapHeader(column.header, options);
    if (!kind) {
      return Fail(UnknownColumn(row, column.header));
    }
    columns.push_back({column.header, std::string(FieldName(*kind))});
    table.hasClass = table.hasClass || *kind == Kind::kClass;
    table.hasTeacher =
        table.hasTeacher || *kind == Kind::kTeacher || *kind == Kind::kRepresentative;
    table.hasType = table.hasType || *kind == Kind::kType || *kind == Kind::kCancelled;
    table.kinds.insert(table.kinds.end(), column.span, *kind);
  }
  return table;
}

// What a row below the header is.
enum class RowShape {
  kEmpty,     // no cells
  kGroup,     // an inline_header: the class or teacher of the rows below
  kSaysNone,  // one cell across the table: the day has no substitutions
  kBlank,     // one cell across the table, holding nothing
  kMessage,   // one cell across the table: a message to the group, never an entry
  kData,      // a lesson, or the continuation of the one above
};

RowShape ShapeOf(const html::HtmlDocument& doc, const std::vector<const GumboNode*>& cells,
                 const Table& table) {
  if (cells.empty()) {
    return RowShape::kEmpty;
  }
  if (std::any_of(cells.begin(), cells.end(),
                  [&](const GumboNode* cell) { return HasClass(doc, cell, "inline_header"); })) {
    return RowShape::kGroup;
  }
  if (cells.size() == 1 && table.kinds.size() > 1) {
    // A lesson fills its columns; one cell alone (spanning the table or not)
    // is a text to the rows' group ("Tagestext nur für Lehrer ...").
    const std::string text = AllText(doc, cells.front());
    if (SaysNoSubstitutions(text)) {
      return RowShape::kSaysNone;
    }
    return CleanValue(text).empty() ? RowShape::kBlank : RowShape::kMessage;
  }
  return RowShape::kData;
}

// The group that the rows below a group row belong to.
struct Group {
  std::string className;
  std::string teacher;
  bool seen = false;  // a group row stood above, naming a group or "--"
};

// A group row names the class where the table has no class column (a class
// view), else a teacher (a teacher view).
void ReadGroupRow(const html::HtmlDocument& doc, const GumboNode* row, const Table& table,
                  Group& group) {
  std::string name = GroupShortName(AllText(doc, row));
  if (name == "--") {
    name.clear();  // no group: the rows below belong to no class or teacher
  }
  group.seen = true;
  if (table.hasClass) {
    group.teacher = std::move(name);
  } else {
    group.className = std::move(name);
  }
}

// A cell's value as its field holds it: hours as "3-4", classes as "5a, 5b"
// without the parentheses of a class that loses the lesson ("(05A3)").
std::string FieldValue(Kind kind, std::string value) {
  if (kind == Kind::kHour) {
    return CleanHours(value);
  }
  if (kind == Kind::kClass && value.find_first_of(",()") != std::string::npos) {
    return ClassesWithoutParentheses(JoinClasses(value, ','));
  }
  return value;
}

// The cells of a data row, each under its column's kind. Fails on a row of
// more columns than the header.
Result<Row> ReadDataRow(const html::HtmlDocument& doc, const GumboNode* rowNode,
                        const std::vector<const GumboNode*>& cells, const Table& table,
                        std::chrono::year_month_day date, const Group& group) {
  Row row;
  row.date = date;
  row.groupClass = group.className;
  row.groupTeacher = group.teacher;
  std::size_t column = 0;
  for (const GumboNode* cell : cells) {
    const unsigned span = ColumnSpan(doc, cell);
    if (column + span > table.kinds.size()) {
      return Fail(At(rowNode) + "a row of more cells than the header's " +
                  std::to_string(table.kinds.size()));
    }
    const Kind kind = table.kinds[column];
    column += span;
    if (kind == Kind::kReason || kind == Kind::kIgnore) {
      continue;
    }
    CellValue value = ValueOf(ReadCell(doc, cell), kind);
    if (IsPrimary(kind)) {
      const bool marked = value.dashes || !value.gone.empty();
      ++row.primaries;
      row.primariesMarked += marked ? 1U : 0U;
      row.primariesNone += marked || value.value.empty() ? 1U : 0U;
    }
    std::string& gone = row.gone[static_cast<std::size_t>(kind)];
    if (gone.empty()) {
      gone = std::move(value.gone);
    }
    std::string text = FieldValue(kind, std::move(value.value));
    if (!text.empty()) {
      ++row.filled;
      row.filledKind = kind;
    }
    ValuesOf(row, kind).push_back(std::move(text));
  }
  return row;
}

// Whether a row's cells say that the lesson is cancelled, in a layout without
// a type column: nobody, no subject and no room, each of the Vertreter, Fach
// and Raum cells the table has "---", empty or struck with nothing new, and
// at least one of them "---" or struck (a row of empty cells says nothing).
bool CellsSayCancelled(const Row& row) {
  return row.primaries > 0 && row.primariesNone == row.primaries && row.primariesMarked > 0;
}

// A row whose only value is a text that spilled over from the row above,
// under any column but the hour's.
bool ContinuesRowAbove(const Row& row, bool previousIsData) {
  return previousIsData && row.filled == 1 && row.filledKind != Kind::kHour &&
         row.primariesMarked == 0;
}

// The continuation's text after the last value of its column in the row
// above.
void AppendContinuation(Row& above, const Row& continuation) {
  std::vector<std::string>& target = ValuesOf(above, continuation.filledKind);
  const std::string addition = First(ValuesOf(continuation, continuation.filledKind));
  auto last = std::find_if(target.rbegin(), target.rend(),
                           [](const std::string& value) { return !value.empty(); });
  if (last == target.rend()) {
    target.push_back(addition);
  } else {
    *last += " " + addition;
  }
}

// A data row that is no entry: no value, and not cancelled.
bool SaysNothing(const Row& row) { return row.filled == 0 && !CellsSayCancelled(row); }

// The row's types: the labels that begin the note (its Art words as the note
// shows them; "Entfall" for an Entfall column's mark, or for cells that say
// the lesson is cancelled where no type column says what the row is; the
// moves) and the Art words as written, for `skip`.
struct Types {
  std::vector<std::string> labels;
  std::vector<std::string> texts;
  bool cancelled = false;  // the lesson does not take place
};

// Art words of a lesson that does not take place.
bool SaysCancelled(const std::string& word) {
  const std::string key = AsciiLowered(word);
  return key == "entfall" || key == "freisetzung";
}

Types TypesOf(const Row& row, const Table& table) {
  Types types;
  for (const std::string& word : ValuesOf(row, Kind::kType)) {
    if (!word.empty()) {
      types.texts.push_back(word);
      types.labels.push_back(TypeLabel(word));
      types.cancelled = types.cancelled || SaysCancelled(word);
    }
  }
  const std::string from = First(ValuesOf(row, Kind::kMovedFrom));
  const std::string to = First(ValuesOf(row, Kind::kMovedTo));
  // A move is a kind of its own: its cells empty where the lesson was.
  const bool moved = !from.empty() || !to.empty();
  if (!First(ValuesOf(row, Kind::kCancelled)).empty() ||
      (!table.hasType && !moved && CellsSayCancelled(row))) {
    types.labels.emplace_back("Entfall");
    types.cancelled = true;
  }
  if (!from.empty()) {
    types.labels.push_back("verlegt von " + from);
  }
  if (!to.empty()) {
    types.labels.push_back("verlegt nach " + to);
  }
  return types;
}

// Whether a teacher view lists the row under its absent teacher's group row,
// where Untis may give the substitution another type ("Absenz").
bool ListedUnderAbsentTeacher(const Row& row, const Table& table,
                              const plan::Representation& entry) {
  return table.hasClass && !row.groupTeacher.empty() && row.groupTeacher == entry.Teacher &&
         !entry.Representative.empty() && entry.Representative != entry.Teacher;
}

// The entry of a row, or nullopt for a row without a class and where `skip`
// leaves it out. The class comes from the class column, else the group row;
// the teacher from a teacher column, else (in a table with neither teacher
// nor representative column) the group row;
// subject and room from their columns, else the original ones, else (of a
// cancelled lesson) the struck ones.
std::optional<DatedEntry> EntryOf(const Row& row, const Table& table, const ReadOptions& options) {
  const Types types = TypesOf(row, table);
  DatedEntry dated{row.date, {}};
  plan::Representation& e = dated.entry;
  e.Class = table.hasClass ? First(ValuesOf(row, Kind::kClass)) : row.groupClass;
  if (IsSkipped(options.skip, types.labels, types.texts, e.Class)) {
    return std::nullopt;
  }
  const auto gone = [&row](Kind kind) -> const std::string& {
    return row.gone[static_cast<std::size_t>(kind)];
  };
  e.Hour = First(ValuesOf(row, Kind::kHour));
  e.Representative = First(ValuesOf(row, Kind::kRepresentative));
  e.Teacher = First(ValuesOf(row, Kind::kTeacher));
  if (!table.hasTeacher && e.Teacher.empty()) {
    e.Teacher = row.groupTeacher;
  }
  e.Subject = First(ValuesOf(row, Kind::kSubject));
  if (e.Subject.empty()) {
    e.Subject = First(ValuesOf(row, Kind::kSubjectFallback));
  }
  if (e.Subject.empty() && types.cancelled) {
    e.Subject = gone(Kind::kSubject);
  }
  e.Room = First(ValuesOf(row, Kind::kRoom));
  if (e.Room.empty()) {
    e.Room = First(ValuesOf(row, Kind::kRoomFallback));
  }
  if (e.Room.empty() && types.cancelled) {
    e.Room = gone(Kind::kRoom);
  }
  e.Note = ComposeNote(types.labels, Joined(ValuesOf(row, Kind::kNote), " "));
  dated.underAbsentTeacher = ListedUnderAbsentTeacher(row, table, e);
  return dated;
}

// The rows below the header, continuations added to the rows above them;
// `saysNone` is set by a row that says the day has no substitutions. Fails on
// a row of more cells than the header and on a lesson whose class is unknown.
Result<std::vector<Row>> ReadDataRows(const html::HtmlDocument& doc,
                                      std::span<const GumboNode* const> rows, const Table& table,
                                      std::chrono::year_month_day date, bool& saysNone) {
  std::vector<Row> records;
  Group group;
  bool previousIsData = false;
  for (const GumboNode* rowNode : rows) {
    const std::vector<const GumboNode*> cells = Cells(rowNode);
    switch (ShapeOf(doc, cells, table)) {
      case RowShape::kEmpty:
      case RowShape::kBlank:
        continue;
      case RowShape::kSaysNone:
        saysNone = true;
        continue;
      case RowShape::kMessage:
        previousIsData = false;
        continue;
      case RowShape::kGroup:
        ReadGroupRow(doc, rowNode, table, group);
        previousIsData = false;
        continue;
      case RowShape::kData:
        break;
    }
    Row row;
    VB_TRY_ASSIGN(row, ReadDataRow(doc, rowNode, cells, table, date, group));
    if (ContinuesRowAbove(row, previousIsData)) {
      AppendContinuation(records.back(), row);
      continue;
    }
    if (SaysNothing(row)) {
      continue;
    }
    if (!table.hasClass && !group.seen) {
      // Left out as a row without a class, it would be dropped unseen.
      return Fail(At(rowNode) +
                  "a row without a class: the table has no class column and no group row above it");
    }
    records.push_back(std::move(row));
    previousIsData = true;
  }
  return records;
}

// The rows of one table.mon_list; `saysNone` is set when the table says the
// day has no substitutions.
Result<std::monostate> ReadTable(const html::HtmlDocument& doc, const GumboNode* node,
                                 std::chrono::year_month_day date, const ReadOptions& options,
                                 UntisHtmlPage& parsed, bool& saysNone) {
  const std::vector<const GumboNode*> rows = Rows(node);
  std::size_t first = 0;
  while (first < rows.size() && Cells(rows[first]).empty()) {
    ++first;
  }
  if (first == rows.size()) {
    if (!saysNone && !SaysNoSubstitutions(AllText(doc, node))) {
      return Fail(At(node) + "table.mon_list has no rows, and no \"Keine Vertretungen\"");
    }
    saysNone = true;
    return std::monostate{};
  }
  // A day without substitutions is a table without a header row, its one
  // cell saying so.
  const std::vector<const GumboNode*> top = Cells(rows[first]);
  if (!IsHeaderRow(top) && SaysNoSubstitutions(AllText(doc, node)) &&
      std::all_of(rows.begin(), rows.end(),
                  [](const GumboNode* row) { return Cells(row).size() <= 1; })) {
    saysNone = true;
    return std::monostate{};
  }
  std::size_t firstData = first + 1;
  std::vector<const GumboNode*> second;
  if (firstData < rows.size()) {
    second = Cells(rows[firstData]);
    if (IsHeaderRow(top) && IsHeaderRow(second)) {
      ++firstData;
    } else {
      second.clear();
    }
  }
  Table table;
  VB_TRY_ASSIGN(table, MapHeaderRows(doc, rows[first], second.empty() ? nullptr : &second, options,
                                     parsed.columns));
  std::vector<Row> records;
  VB_TRY_ASSIGN(records,
                ReadDataRows(doc, std::span(rows).subspan(firstData), table, date, saysNone));
  for (const Row& row : records) {
    if (std::optional<DatedEntry> entry = EntryOf(row, table, options)) {
      parsed.entries.push_back(std::move(*entry));
    }
  }
  return std::monostate{};
}

std::optional<std::chrono::year_month_day> TitleDate(std::string_view title) {
  // d.m.yyyy, one or two digits, then anything.
  unsigned parts[3] = {0, 0, 0};
  std::size_t pos = title.find_first_not_of(" \t\r\n");
  if (pos == std::string_view::npos) {
    return std::nullopt;
  }
  for (int part = 0; part < 3; ++part) {
    const std::size_t start = pos;
    const std::size_t maxDigits = part == 2 ? 4 : 2;
    while (pos < title.size() && pos - start < maxDigits && title[pos] >= '0' &&
           title[pos] <= '9') {
      parts[part] = parts[part] * 10 + static_cast<unsigned>(title[pos] - '0');
      ++pos;
    }
    if (pos == start || (part == 2 && pos - start != 4)) {
      return std::nullopt;
    }
    if (part < 2) {
      if (pos >= title.size() || title[pos] != '.') {
        return std::nullopt;
      }
      ++pos;
    }
  }
  if (pos < title.size() && title[pos] >= '0' && title[pos] <= '9') {
    return std::nullopt;
  }
  return MakeDate(static_cast<int>(parts[2]), parts[1], parts[0]);
}

// The "(Seite 2 / 5)" of a title, as {2, 5}; nullopt when it shows none.
std::optional<std::pair<unsigned, unsigned>> TitlePage(std::string_view title) {
  const std::size_t word = title.find("Seite");
  if (word == std::string_view::npos) {
    return std::nullopt;
  }
  std::size_t pos = word + 5;
  const auto number = [&]() -> std::optional<unsigned> {
    pos = std::min(title.find_first_not_of(' ', pos), title.size());
    unsigned value = 0;
    const std::size_t start = pos;
    while (pos < title.size() && pos - start < 4 && title[pos] >= '0' && title[pos] <= '9') {
      value = value * 10 + static_cast<unsigned>(title[pos] - '0');
      ++pos;
    }
    return pos == start ? std::nullopt : std::optional<unsigned>(value);
  };
  const std::optional<unsigned> page = number();
  pos = std::min(title.find_first_not_of(' ', pos), title.size());
  if (!page || pos == title.size() || title[pos] != '/') {
    return std::nullopt;
  }
  ++pos;
  const std::optional<unsigned> count = number();
  if (!count || *page == 0 || *page > *count) {
    return std::nullopt;
  }
  return std::pair{*page, *count};
}

// "12; URL=subst_002.htm" -> "subst_002.htm"
std::string RefreshTarget(std::string_view content) {
  const std::size_t semicolon = content.find_first_of(";,");
  if (semicolon == std::string_view::npos) {
    return {};
  }
  std::string_view rest = content.substr(semicolon + 1);
  rest.remove_prefix(std::min(rest.find_first_not_of(" \t\r\n"), rest.size()));
  if (StartsWithIgnoringAsciiCase(rest, "url")) {
    std::string_view afterName = rest.substr(3);
    afterName.remove_prefix(std::min(afterName.find_first_not_of(" \t\r\n"), afterName.size()));
    if (!afterName.empty() && afterName.front() == '=') {
      rest = afterName.substr(1);
      rest.remove_prefix(std::min(rest.find_first_not_of(" \t\r\n"), rest.size()));
    }
  }
  if (!rest.empty() && (rest.front() == '\'' || rest.front() == '"')) {
    const char quote = rest.front();
    rest.remove_prefix(1);
    rest = rest.substr(0, rest.find(quote));
  }
  return CleanValue(rest);
}

// Deeper than any monitor page goes; the parser's time grows with the
// square of the depth of open elements.
constexpr std::size_t kMaxOpenElements = 2000;

bool IsAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsAsciiAlnum(char c) { return IsAsciiAlpha(c) || (c >= '0' && c <= '9'); }

bool IsOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Elements that never stay open: void ones, and those whose end tag HTML
// implies at the next of their kind or at their parent's end.
bool ClosesByItself(std::string_view name) {
  return IsOneOf(name,
                 {"area",   "base",  "basefont", "bgsound",  "br",     "col",  "embed", "frame",
                  "hr",     "image", "img",      "input",    "keygen", "link", "meta",  "param",
                  "source", "track", "wbr",      "html",     "head",   "body", "p",     "li",
                  "dt",     "dd",    "option",   "optgroup", "tr",     "td",   "th",    "tbody",
                  "thead",  "tfoot", "colgroup", "caption",  "rb",     "rt",   "rtc",   "rp"});
}

// The line of the first start tag at which more than kMaxOpenElements
// elements would be open, counting each element name's start tags less its
// end tags; nullopt for a page within that depth. Looks at the tags only, so
// that it costs one pass over the text.
std::optional<std::size_t> TooDeepAt(std::string_view text) {
  std::vector<std::pair<std::string, std::size_t>> open;  // name, start tags not yet ended
  std::size_t total = 0;
  for (std::size_t pos = text.find('<'); pos != std::string_view::npos;
       pos = text.find('<', pos + 1)) {
    if (text.substr(pos, 4) == "<!--") {
      pos = text.find("-->", pos + 4);
      if (pos == std::string_view::npos) {
        break;
      }
      continue;
    }
    const bool end = pos + 1 < text.size() && text[pos + 1] == '/';
    std::size_t nameEnd = pos + (end ? 2 : 1);
    const std::size_t nameStart = nameEnd;
    while (nameEnd < text.size() && IsAsciiAlnum(text[nameEnd])) {
      ++nameEnd;
    }
    if (nameEnd == nameStart || !IsAsciiAlpha(text[nameStart])) {
      continue;
    }
    const std::string name = AsciiLowered(text.substr(nameStart, nameEnd - nameStart));
    if (!end && IsOneOf(name, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed",
                               "noframes"})) {
      // Raw text up to its end tag holds no elements.
      std::size_t close = text.find("</", nameEnd);
      while (close != std::string_view::npos &&
             !StartsWithIgnoringAsciiCase(text.substr(close + 2), name)) {
        close = text.find("</", close + 2);
      }
      if (close == std::string_view::npos) {
        break;
      }
      pos = close;
      continue;
    }
    if (ClosesByItself(name)) {
      continue;
    }
    auto counted = std::find_if(open.begin(), open.end(),
                                [&name](const auto& item) { return item.first == name; });
    if (end) {
      if (counted != open.end() && counted->second > 0) {
        --counted->second;
        --total;
      }
      continue;
    }
    if (counted == open.end()) {
      open.emplace_back(name, 0);
      counted = std::prev(open.end());
    }
    ++counted->second;
    if (++total > kMaxOpenElements) {
      return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + pos, '\n'));
    }
  }
  return std::nullopt;
}

bool IsBlankText(std::string_view text) {
  return text.find_first_not_of(" \t\r\n\f") == std::string_view::npos;
}

struct Day {
  std::chrono::year_month_day date;
  unsigned line;
  bool hasTable = false;
  bool saysNone = false;
};

}  // namespace

Result<UntisHtmlPage> ReadUntisHtml(std::string_view bytes, const ReadOptions& options) {
  std::string text;
  VB_TRY_ASSIGN(text, DecodeExportText(bytes, options.encoding));
  if (IsBlankText(text)) {
    return Fail("the file is empty");
  }
  if (const std::optional<std::size_t> line = TooDeepAt(text)) {
    return Fail("line " + std::to_string(*line) + ": elements nested deeper than " +
                std::to_string(kMaxOpenElements) + ": not an Untis monitor page");
  }
  const html::HtmlDocument doc(text);
  UntisHtmlPage parsed;
  std::vector<Day> days;
  std::optional<Error> failure;
  Walk(&doc.Document(), [&](const GumboNode* node) {
    if (failure) {
      return false;
    }
    if (IsTextNode(node)) {
      if (!days.empty() && SaysNoSubstitutions(doc.Text(*node))) {
        days.back().saysNone = true;
      }
      return false;
    }
    if (node->type == GUMBO_NODE_DOCUMENT) {
      return true;
    }
    if (!html::IsElement(node)) {
      return false;
    }
    if (IsTag(node, GUMBO_TAG_META) && parsed.refresh.empty()) {
      const std::optional<std::string> equiv = doc.Attribute(*node, "http-equiv");
      if (equiv && EqualsIgnoringAsciiCase(CleanValue(*equiv), "refresh")) {
        parsed.refresh = RefreshTarget(doc.Attribute(*node, "content").value_or(""));
      }
      return false;
    }
    if (IsTag(node, GUMBO_TAG_FRAME)) {
      parsed.frames.push_back(doc.Attribute(*node, "src").value_or(""));
      return false;
    }
    if (HasClass(doc, node, "mon_title")) {
      const std::string title = CleanValue(AllText(doc, node));
      const std::optional<std::chrono::year_month_day> date = TitleDate(title);
      if (!date) {
        failure = Error(At(node) + "div.mon_title \"" + title + "\" holds no date d.m.yyyy");
        return false;
      }
      days.push_back({*date, Line(node)});
      parsed.dates.push_back(*date);
      if (const auto page = TitlePage(title)) {
        parsed.pages.push_back({*date, page->first, page->second});
      }
      return false;
    }
    if (IsTag(node, GUMBO_TAG_TABLE) && HasClass(doc, node, "mon_list")) {
      if (days.empty()) {
        failure = Error(At(node) + "table.mon_list before any div.mon_title with the date");
        return false;
      }
      days.back().hasTable = true;
      auto read = ReadTable(doc, node, days.back().date, options, parsed, days.back().saysNone);
      if (!read) {
        failure = std::move(read).error();
      }
      return false;
    }
    return true;
  });
  if (failure) {
    return tl::unexpected(std::move(*failure));
  }
  if (days.empty() && !parsed.frames.empty()) {
    parsed.refresh.clear();  // each frame's chain refreshes itself
    return parsed;
  }
  if (days.empty()) {
    return Fail("no div.mon_title with a date: not an Untis monitor page");
  }
  for (const Day& day : days) {
    if (!day.hasTable && !day.saysNone) {
      return Fail("line " + std::to_string(day.line) +
                  ": no table.mon_list under the date, and no \"Keine Vertretungen\"");
    }
  }
  // A page cut off in the middle still parses; its end tag tells it apart.
  const std::string lowered = AsciiLowered(text);
  if (lowered.rfind("</html") == std::string::npos) {
    return Fail("byte " + std::to_string(bytes.size()) +
                ": the page ends before </html>: truncated");
  }
  SortDates(parsed.dates);
  parsed.stand = FindUntisStand(text);
  return parsed;
}

}  // namespace vertretungsbot::import
