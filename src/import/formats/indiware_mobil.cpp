#include "import/formats/indiware_mobil.hpp"

#include <expat.h>

#include <array>
#include <cstddef>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/ascii.hpp"
#include "import/formats/cell_text.hpp"
#include "import/formats/export_stamp.hpp"
#include "import/formats/period_ranges.hpp"
#include "import/text_encoding.hpp"

namespace vertretungsbot::import {
namespace {

// The plan is a few levels deep; anything deeper is not of the format.
constexpr std::size_t kMaxDepth = 64;
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
constexpr std::string_view kRoot = "VpMobil";

struct Node {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string text;
  std::vector<std::size_t> children;
  std::size_t offset = 0;  // of its start tag in the text, for its line
};

// The elements the plan is read from; the others are never looked at, so they
// (and what they hold) are not kept.
constexpr std::string_view kReadElements[] = {
    "VpMobil", "Kopf",       "DatumPlan", "zeitstempel", "FreieTage", "ft",   "Klassen", "Kl",
    "Kurz",    "Unterricht", "Ue",        "UeNr",        "UeLe",      "UeFa", "Pl",      "Std",
    "Fa",      "Le",         "Ra",        "If",          "Nr",        "St",
};

bool IsRead(std::string_view name) {
  for (const std::string_view read : kReadElements) {
    if (name == read) {
      return true;
    }
  }
  return false;
}

// The document as a flat list of elements, the root first: no recursion to
// build it or to let it go.
struct Tree {
  std::deque<Node> nodes;         // grows without moving what it holds
  std::vector<std::size_t> open;  // the elements not yet closed, kNone where not kept
  std::optional<std::string> failure;
  XML_Parser parser = nullptr;
  const ReadOptions* options = nullptr;
  // The classes' entries, read as each <Kl> of the plan ends, so that only
  // one class is ever held as nodes; their date is set once the plan's is
  // known.
  std::vector<plan::Representation> classEntries;

  void Stop(const std::string& text) {
    StopAs("line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ": " + text);
  }

  // Stop with the failure's whole text, without a line.
  void StopAs(std::string text) {
    if (!failure) {
      failure = std::move(text);
    }
    XML_StopParser(parser, XML_FALSE);
  }
};

Tree& TreeOf(void* userData) { return *static_cast<Tree*>(userData); }

void ReadClassAtItsEnd(Tree& tree, std::size_t kl);

void OnStart(void* userData, const XML_Char* name, const XML_Char** attributes) {
  Tree& tree = TreeOf(userData);
  if (tree.open.size() >= kMaxDepth) {
    tree.Stop("elements nested deeper than " + std::to_string(kMaxDepth));
    return;
  }
  // At once: a monitor page would otherwise get a tag error from further in.
  if (tree.nodes.empty() && std::string_view(name) != kRoot) {
    tree.StopAs("the root element is <" + std::string(name) + ">, not <" + std::string(kRoot) +
                ">: not an Indiware mobile plan");
    return;
  }
  if ((!tree.open.empty() && tree.open.back() == kNone) || !IsRead(name)) {
    tree.open.push_back(kNone);
    return;
  }
  Node node;
  node.name = name;
  node.offset = static_cast<std::size_t>(XML_GetCurrentByteIndex(tree.parser));
  for (const XML_Char** a = attributes; *a != nullptr; a += 2) {
    node.attributes.emplace_back(a[0], a[1]);
  }
  const std::size_t index = tree.nodes.size();
  if (!tree.open.empty()) {
    tree.nodes[tree.open.back()].children.push_back(index);
  }
  tree.nodes.push_back(std::move(node));
  tree.open.push_back(index);
}

void OnEnd(void* userData, const XML_Char* /*name*/) {
  Tree& tree = TreeOf(userData);
  if (!tree.open.empty()) {
    const std::size_t ended = tree.open.back();
    tree.open.pop_back();
    if (ended != kNone) {
      ReadClassAtItsEnd(tree, ended);
    }
  }
}

void OnText(void* userData, const XML_Char* text, int length) {
  Tree& tree = TreeOf(userData);
  if (!tree.open.empty() && tree.open.back() != kNone) {
    tree.nodes[tree.open.back()].text.append(text, static_cast<std::size_t>(length));
  }
}

// Entity declarations are what an entity bomb or an external entity needs;
// the plan has none, so a document type with an internal subset is refused
// before its first declaration is read.
void OnDoctype(void* userData, const XML_Char* /*name*/, const XML_Char* /*systemId*/,
               const XML_Char* /*publicId*/, int hasInternalSubset) {
  if (hasInternalSubset != 0) {
    TreeOf(userData).Stop(
        "a document type declaration with an internal subset: entity declarations are refused");
  }
}

void OnEntityDeclaration(void* userData, const XML_Char* name, int /*isParameterEntity*/,
                         const XML_Char* /*value*/, int /*valueLength*/, const XML_Char* /*base*/,
                         const XML_Char* /*systemId*/, const XML_Char* /*publicId*/,
                         const XML_Char* /*notationName*/) {
  TreeOf(userData).Stop("the entity declaration of \"" + std::string(name) + "\" is refused");
}

void OnSkippedEntity(void* userData, const XML_Char* name, int /*isParameterEntity*/) {
  TreeOf(userData).Stop("the entity \"" + std::string(name) + "\" is not known");
}

int OnExternalEntity(XML_Parser parser, const XML_Char* /*context*/, const XML_Char* /*base*/,
                     const XML_Char* systemId, const XML_Char* /*publicId*/) {
  Tree& tree = TreeOf(XML_GetUserData(parser));
  tree.Stop("the external entity \"" + std::string(systemId != nullptr ? systemId : "") +
            "\" is never loaded");
  return XML_STATUS_ERROR;
}

class ParserHandle {
 public:
  // The text is UTF-8 already, whatever its declaration says.
  ParserHandle() : parser_(XML_ParserCreate("UTF-8")) {}
  ~ParserHandle() {
    if (parser_ != nullptr) {
      XML_ParserFree(parser_);
    }
  }
  ParserHandle(const ParserHandle&) = delete;
  ParserHandle& operator=(const ParserHandle&) = delete;
  XML_Parser Get() const { return parser_; }

 private:
  XML_Parser parser_;
};

Result<Tree> ParseXml(const std::string& text, const ReadOptions& options) {
  ParserHandle handle;
  if (handle.Get() == nullptr) {
    return Fail("no memory for the XML parser");
  }
  XML_Parser parser = handle.Get();
  Tree tree;
  tree.parser = parser;
  tree.options = &options;
  XML_SetUserData(parser, &tree);
  XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
  XML_SetElementHandler(parser, OnStart, OnEnd);
  XML_SetCharacterDataHandler(parser, OnText);
  XML_SetStartDoctypeDeclHandler(parser, OnDoctype);
  XML_SetEntityDeclHandler(parser, OnEntityDeclaration);
  XML_SetSkippedEntityHandler(parser, OnSkippedEntity);
  XML_SetExternalEntityRefHandler(parser, OnExternalEntity);
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return Fail("the file is too large for the XML parser");
  }
  if (XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE) != XML_STATUS_OK) {
    if (tree.failure) {
      return Fail(*tree.failure);
    }
    const std::string line = "line " + std::to_string(XML_GetCurrentLineNumber(parser));
    const XML_Error code = XML_GetErrorCode(parser);
    // Text where the root belongs is another format's file, such as a GPU014
    // (the parser's column is where it gave up, not where the text begins).
    if (tree.nodes.empty() && (code == XML_ERROR_SYNTAX || code == XML_ERROR_INVALID_TOKEN)) {
      return Fail(line + ": text, not the root element <" + std::string(kRoot) +
                  ">: not an Indiware mobile plan");
    }
    return Fail(line + ", column " + std::to_string(XML_GetCurrentColumnNumber(parser) + 1) + ": " +
                XML_ErrorString(code));
  }
  tree.parser = nullptr;
  return tree;
}

// Navigation over the flat tree.
class View {
 public:
  explicit View(const Tree& tree) : tree_(tree) {}

  const Node& operator[](std::size_t index) const { return tree_.nodes[index]; }

  std::size_t ChildNamed(std::size_t parent, std::string_view name) const {
    if (parent == kNone) {
      return kNone;
    }
    for (const std::size_t child : tree_.nodes[parent].children) {
      if (tree_.nodes[child].name == name) {
        return child;
      }
    }
    return kNone;
  }

  std::vector<std::size_t> ChildrenNamed(std::size_t parent, std::string_view name) const {
    std::vector<std::size_t> found;
    if (parent != kNone) {
      for (const std::size_t child : tree_.nodes[parent].children) {
        if (tree_.nodes[child].name == name) {
          found.push_back(child);
        }
      }
    }
    return found;
  }

  std::string TextOf(std::size_t parent, std::string_view name) const {
    const std::size_t child = ChildNamed(parent, name);
    return child == kNone ? std::string() : tree_.nodes[child].text;
  }

  std::string AttributeOf(std::size_t node, std::string_view name) const {
    if (node == kNone) {
      return {};
    }
    for (const auto& [key, value] : tree_.nodes[node].attributes) {
      if (key == name) {
        return value;
      }
    }
    return {};
  }

 private:
  const Tree& tree_;
};

constexpr std::array<std::string_view, 12> kMonths = {
    "januar", "februar", "märz",      "april",   "mai",      "juni",
    "juli",   "august",  "september", "oktober", "november", "dezember"};

// "Mittwoch, 21. Juni 2017"
std::optional<std::chrono::year_month_day> PlanDate(std::string_view text) {
  const std::size_t comma = text.find(',');
  std::string rest = CleanValue(comma == std::string_view::npos ? text : text.substr(comma + 1));
  unsigned day = 0;
  std::size_t pos = 0;
  while (pos < rest.size() && pos < 2 && rest[pos] >= '0' && rest[pos] <= '9') {
    day = day * 10 + static_cast<unsigned>(rest[pos] - '0');
    ++pos;
  }
  if (pos == 0 || pos >= rest.size() || rest[pos] != '.') {
    return std::nullopt;
  }
  const std::string tail = CleanValue(std::string_view(rest).substr(pos + 1));
  const std::size_t blank = tail.find(' ');
  if (blank == std::string::npos) {
    return std::nullopt;
  }
  std::string monthName = AsciiLowered(tail.substr(0, blank));
  if (monthName == "maerz") {
    monthName = "märz";
  }
  unsigned month = 0;
  for (std::size_t i = 0; i < kMonths.size(); ++i) {
    if (kMonths[i] == monthName) {
      month = static_cast<unsigned>(i) + 1;
      break;
    }
  }
  const std::string yearText = tail.substr(blank + 1);
  if (month == 0 || yearText.size() != 4 ||
      yearText.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  return MakeDate(std::stoi(yearText), month, day);
}

// "170621" (YYMMDD)
std::optional<std::chrono::year_month_day> FreeDay(std::string_view text) {
  const std::string value = CleanValue(text);
  if (value.size() != 6 || value.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  const auto two = [&value](std::size_t at) {
    return static_cast<unsigned>((value[at] - '0') * 10 + (value[at + 1] - '0'));
  };
  return MakeDate(2000 + static_cast<int>(two(0)), two(2), two(4));
}

// The teacher an info text names: "für Mat Frau Herkt" is Frau Herkt, who
// teaches Mat.
std::string TeacherFromInfo(std::string_view info) {
  constexpr std::string_view kFor = "für ";
  if (info.substr(0, kFor.size()) != kFor) {
    return {};
  }
  std::string_view rest = info.substr(kFor.size());
  rest = rest.substr(0, rest.find_first_of(",;("));
  std::string words = CleanValue(rest);
  const std::size_t blank = words.find(' ');
  if (blank == std::string::npos) {
    return {};
  }
  const std::string firstWord = words.substr(0, blank);
  for (const std::string_view title : {"Frau", "Herr", "Fr.", "Hr."}) {
    if (firstWord == title) {
      return words;
    }
  }
  return words.substr(blank + 1);
}

struct Lesson {
  std::string teacher;
  std::string subject;
};

bool Flagged(const View& view, std::size_t lesson, std::size_t element,
             std::string_view attribute) {
  return !CleanValue(view.AttributeOf(element, attribute)).empty() ||
         !CleanValue(view.AttributeOf(lesson, attribute)).empty();
}

// The line of the node's start tag, counted as the parser counts lines: a
// line ends at a line feed, a carriage return, or both together.
std::string At(std::string_view text, const Node& node) {
  std::size_t line = 1;
  const std::string_view before = text.substr(0, node.offset);
  for (std::size_t pos = 0; pos < before.size(); ++pos) {
    if (before[pos] == '\n' ||
        (before[pos] == '\r' && (pos + 1 == before.size() || before[pos + 1] != '\n'))) {
      ++line;
    }
  }
  return "line " + std::to_string(line) + ": ";
}

// The entries of one <Kl>, in its order.
void ReadClass(const View& view, std::size_t kl, const ReadOptions& options,
               std::vector<plan::Representation>& out) {
  const std::string className = CleanValue(view.TextOf(kl, "Kurz"));
  std::map<std::string, Lesson> lessons;
  for (const std::size_t ue : view.ChildrenNamed(view.ChildNamed(kl, "Unterricht"), "Ue")) {
    const std::size_t number = view.ChildNamed(ue, "UeNr");
    if (number == kNone) {
      continue;
    }
    std::string teacher = CleanValue(view.AttributeOf(number, "UeLe"));
    std::string subject = CleanValue(view.AttributeOf(number, "UeFa"));
    if (teacher.empty()) {
      teacher = CleanValue(view.TextOf(ue, "UeLe"));
    }
    if (subject.empty()) {
      subject = CleanValue(view.TextOf(ue, "UeFa"));
    }
    lessons.emplace(CleanValue(view[number].text), Lesson{teacher, subject});
  }
  for (const std::size_t std : view.ChildrenNamed(view.ChildNamed(kl, "Pl"), "Std")) {
    const std::size_t fa = view.ChildNamed(std, "Fa");
    const std::size_t le = view.ChildNamed(std, "Le");
    const std::size_t ra = view.ChildNamed(std, "Ra");
    const bool subjectChanged = Flagged(view, std, fa, "FaAe");
    const bool teacherChanged = Flagged(view, std, le, "LeAe");
    const bool roomChanged = Flagged(view, std, ra, "RaAe");
    const std::string info = CleanValue(view.TextOf(std, "If"));
    if (!subjectChanged && !teacherChanged && !roomChanged && info.empty()) {
      continue;  // a regular lesson
    }
    const std::string subjectText = fa == kNone ? std::string() : view[fa].text;
    const bool cancelled = IsDashes(subjectText);
    const auto regular = lessons.find(CleanValue(view.TextOf(std, "Nr")));
    const Lesson* lesson = regular == lessons.end() ? nullptr : &regular->second;

    std::vector<std::string> labels;
    if (cancelled) {
      labels.emplace_back("Entfall");
    } else if (roomChanged && !subjectChanged && !teacherChanged) {
      labels.emplace_back("Raumänderung");
    }
    if (IsSkipped(options.skip, labels, {}, className)) {
      continue;
    }
    plan::Representation e;
    e.Hour = CleanHours(view.TextOf(std, "St"));
    e.Class = className;
    const std::string teacherNow = le == kNone ? std::string() : CleanValue(view[le].text);
    e.Representative = teacherChanged ? teacherNow : std::string();
    if (lesson != nullptr && !lesson->teacher.empty()) {
      e.Teacher = lesson->teacher;
    } else if (std::string named = TeacherFromInfo(info); !named.empty()) {
      e.Teacher = std::move(named);
    } else if (!teacherChanged) {
      e.Teacher = teacherNow;
    }
    if (cancelled) {
      e.Subject = lesson != nullptr ? lesson->subject : std::string();
    } else {
      e.Subject = CleanValue(subjectText);
    }
    e.Room = ra == kNone ? std::string() : CleanValue(view[ra].text);
    e.Note = ComposeNote(labels, info);
    out.push_back(std::move(e));
  }
}

// A <Kl> of the plan's first <Klassen> is read as it ends and then let go.
void ReadClassAtItsEnd(Tree& tree, std::size_t kl) {
  if (tree.nodes[kl].name != "Kl" || tree.open.empty()) {
    return;
  }
  const std::size_t classes = tree.open.back();
  const View view(tree);
  if (classes == kNone || tree.open.size() != 2 || view.ChildNamed(0, "Klassen") != classes) {
    return;
  }
  ReadClass(view, kl, *tree.options, tree.classEntries);
  tree.nodes[classes].children.pop_back();  // the <Kl>, its last child
  tree.nodes.resize(kl);                    // the <Kl> and all it holds, the last nodes
}

}  // namespace

Result<IndiwareMobilDay> ReadIndiwareMobil(std::string_view bytes, const ReadOptions& options) {
  std::string text;
  VB_TRY_ASSIGN(text, DecodeExportText(bytes, options.encoding));
  // Any '<' survives the cleaning, so only a text without one is cleaned whole.
  if (text.find('<') == std::string::npos && CleanValue(text).empty()) {
    return Fail("the file is empty");
  }
  Tree tree;
  VB_TRY_ASSIGN(tree, ParseXml(text, options));
  const View view(tree);
  const std::size_t root = 0;  // the parse made sure that it is <VpMobil>
  const std::size_t head = view.ChildNamed(root, "Kopf");
  const std::size_t planDate = view.ChildNamed(head, "DatumPlan");
  if (planDate == kNone) {
    return Fail("no Kopf/DatumPlan with the plan's date");
  }
  const std::optional<std::chrono::year_month_day> date = PlanDate(view[planDate].text);
  if (!date) {
    return Fail(At(text, view[planDate]) + "Kopf/DatumPlan \"" + CleanValue(view[planDate].text) +
                "\" holds no date like \"Mittwoch, 21. Juni 2017\"");
  }
  IndiwareMobilDay parsed;
  parsed.dates.push_back(*date);
  for (const std::size_t ft : view.ChildrenNamed(view.ChildNamed(root, "FreieTage"), "ft")) {
    const std::optional<std::chrono::year_month_day> day = FreeDay(view[ft].text);
    if (!day) {
      return Fail(At(text, view[ft]) + "FreieTage/ft \"" + CleanValue(view[ft].text) +
                  "\" is no date YYMMDD");
    }
    parsed.freeDays.push_back(*day);
  }
  SortDates(parsed.freeDays);
  if (const std::size_t stamp = view.ChildNamed(head, "zeitstempel"); stamp != kNone) {
    parsed.written = ParseExportStamp(view[stamp].text);
  }

  // A double lesson is a lesson in each of its periods, one after the other.
  PeriodRanges periods;
  for (plan::Representation& entry : tree.classEntries) {
    if (options.mergePeriods) {
      periods.Add(parsed.entries, {*date, std::move(entry)});
    } else {
      parsed.entries.push_back({*date, std::move(entry)});
    }
  }
  return parsed;
}

}  // namespace vertretungsbot::import
