/*
 * Composes the HTML of a plan message and takes the same format apart again. Compose puts together
 * the heading, the entries and a final time stamp; the functions further down recognise the
 * heading, the part label and the stamp, and strip the last two so that two plans can be compared.
 * Both directions share the heading constants, but the label's wording and the stamp's shape are
 * written out on each side and must be changed together. Messages already posted in an older
 * format would no longer be recognised.
 */
#include "plan/message_text.hpp"

#include <cstddef>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

namespace vertretungsbot::plan {
namespace {

// Brings its own closing tag, unlike the day headings, so no part label can follow inside it.
constexpr std::string_view kAllClearHeading =
    "<b>\u2705 Vertretung - Keine Eintr\u00e4ge vorhanden</b>";
// The day headings, each closed by kHeadingEnd (after a part's label).
constexpr std::string_view kTodayHeading = "<b>\u26a0\ufe0f Vertretung - Heute";
// The leading line break leaves a blank line after today's entries. It is part of the heading even
// when the next day stands alone, so such a message begins with "<br>".
constexpr std::string_view kNextDayHeading = "<br><b>\u26a0\ufe0f Vertretung - N\u00e4chster Tag";
constexpr std::string_view kHeadingEnd = "</b>";
constexpr std::string_view kLineBreak = "<br>";
constexpr std::string_view kValueEnd = "</b>";

constexpr std::string_view kLabelEnd = ": <b>";
constexpr std::size_t kTimestampSize = 19;  // "dd.mm.yyyy HH:MM:SS"

// The bytes AppendEntries adds, so that the message is allocated once.
std::size_t EntriesSize(std::string_view heading, std::span<const Representation> day) {
  // Mirrors AppendEntries piece by piece, except for the heading's suffix, which Compose adds
  // itself. A wrong sum would cost another allocation, not change the text.
  std::size_t size = heading.size() + kHeadingEnd.size();
  for (const Representation& entry : day) {
    for (const RepresentationField& field : kRepresentationFields) {
      size += kLineBreak.size() + field.label.size() + kLabelEnd.size() +
              (entry.*(field.member)).size() + kValueEnd.size();
    }
    size += kLineBreak.size();
  }
  return size;
}

// Values go in unchanged, as HTML; EntryJson writes them already escaped for this.
void AppendEntries(std::string& html, std::string_view heading, std::string_view headingSuffix,
                   std::span<const Representation> day) {
  html += heading;
  html += headingSuffix;
  html += kHeadingEnd;
  for (const Representation& entry : day) {
    for (const RepresentationField& field : kRepresentationFields) {
      html += kLineBreak;
      html += field.label;
      html += kLabelEnd;
      html += entry.*(field.member);
      html += kValueEnd;
    }
    // Ends the last field's line. The next field or heading starts with a break of its own, which
    // makes a blank line between entries.
    html += kLineBreak;
  }
}

// "dd.mm.yyyy HH:MM:SS" in the local time zone.
std::string Timestamp(std::time_t composedAt) {
  std::tm local{};
  if (localtime_r(&composedAt, &local) == nullptr) {
    // Only a time beyond the calendar's range gets here; an all-zero stamp
    // marks it without failing the message.
    local = std::tm{};
    // Cancels the + 1 and + 1900 below, giving "00.00.0000 00:00:00". That has the shape of a
    // stamp but is no calendar date, so PlanMessageStamp does not take such a message for a plan.
    local.tm_mon = -1;
    local.tm_year = -1900;
  }
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%02d.%02d.%04d %02d:%02d:%02d", local.tm_mday,
                local.tm_mon + 1, local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
  return buffer;
}

// The message of ComposeMessageText, its first heading ending in
// `firstHeadingSuffix`.
std::string Compose(std::span<const Representation> todayRepresentation,
                    std::span<const Representation> nextDayRepresentation, std::time_t composedAt,
                    std::string_view firstHeadingSuffix) {
  std::string html;
  // Counts both day headings and the all-clear heading although they do not occur together, so the
  // sum is an upper bound for the usual 19-byte stamp.
  html.reserve(EntriesSize(kTodayHeading, todayRepresentation) +
               EntriesSize(kNextDayHeading, nextDayRepresentation) + firstHeadingSuffix.size() +
               kAllClearHeading.size() + kLineBreak.size() + kTimestampSize);
  if (todayRepresentation.empty() && nextDayRepresentation.empty()) {
    html = kAllClearHeading;
  } else {
    if (!todayRepresentation.empty()) {
      AppendEntries(html, kTodayHeading, firstHeadingSuffix, todayRepresentation);
      // The label belongs to the first heading present, where DayHeading and PartLabelSize look
      // for it. Emptied here, it is not repeated; without entries for today it is still there for
      // the next day's heading.
      firstHeadingSuffix = {};
    }
    if (!nextDayRepresentation.empty()) {
      AppendEntries(html, kNextDayHeading, firstHeadingSuffix, nextDayRepresentation);
    }
  }
  html += kLineBreak;
  // The stamp has to stay last: EndsInTimestamp looks at the final 19 bytes.
  html += Timestamp(composedAt);
  return html;
}

}  // namespace

std::string ComposeMessageText(const Day& todayRepresentation, const Day& nextDayRepresentation,
                               std::time_t composedAt) {
  return Compose(todayRepresentation, nextDayRepresentation, composedAt, {});
}

// The decoded entries are gone before the caller builds the content, so that
// the largest plans do not hold every stage of the message at once.
Result<StampedMessage> ComposeStampedMessage(const PlanArguments& arguments) {
  DecodedPlan plan;
  VB_TRY_ASSIGN(plan, DecodePlan(arguments));
  // Read once and returned with the text, so that the caller has the very second that the stamp
  // shows.
  const std::time_t composedAt = std::time(nullptr);
  return StampedMessage{
      ComposeMessageText(plan.todayRepresentation, plan.nextDayRepresentation, composedAt),
      composedAt};
}

// PartLabelSize and HasFirstPartLabel read this wording back, so a change here needs the same
// change there.
std::string PartHeadingSuffix(PartLabel label) {
  return " (Teil " + std::to_string(label.number) + " von " + std::to_string(label.count) + ")";
}

std::string ComposeMessagePart(std::span<const Representation> todayEntries,
                               std::span<const Representation> nextDayEntries,
                               std::time_t composedAt, PartLabel label) {
  return Compose(todayEntries, nextDayEntries, composedAt, PartHeadingSuffix(label));
}

namespace {

// The length of the part label at the start of `rest`: " (Teil N von M)".
std::size_t PartLabelSize(std::string_view rest) {
  // For " (Teil 2 von 3)" the position goes from 7 after the opening to 8 after the number, 13
  // after " von " and 14 after the count; with the bracket the size is 15. Anything that departs
  // from this form gives 0, the same as no label.
  constexpr std::string_view kOpen = " (Teil ";
  constexpr std::string_view kOf = " von ";
  if (!rest.starts_with(kOpen)) {
    return 0;
  }
  std::size_t pos = kOpen.size();
  // Moves `pos` past a run of digits and tells whether there was at least one, so "(Teil  von 3)"
  // is no label.
  const auto digits = [&rest, &pos] {
    const std::size_t begin = pos;
    while (pos < rest.size() && rest[pos] >= '0' && rest[pos] <= '9') {
      ++pos;
    }
    return pos > begin;
  };
  if (!digits() || rest.substr(pos, kOf.size()) != kOf) {
    return 0;
  }
  pos += kOf.size();
  if (!digits() || pos >= rest.size() || rest[pos] != ')') {
    return 0;
  }
  return pos + 1;
}

// The day heading that `html` begins with, or empty.
std::string_view DayHeading(std::string_view html) {
  for (const std::string_view heading : {kTodayHeading, kNextDayHeading}) {
    if (html.starts_with(heading)) {
      return heading;
    }
  }
  return {};
}

}  // namespace

bool BeginsWithPlanHeading(std::string_view html) {
  if (html.starts_with(kAllClearHeading)) {
    return true;
  }
  const std::string_view heading = DayHeading(html);
  if (heading.empty()) {
    return false;
  }
  const std::string_view rest = html.substr(heading.size());
  // Without a label the size is 0 and the closing tag must follow the heading directly. This
  // refuses "Heute ist frei", which merely begins like a heading.
  return rest.substr(PartLabelSize(rest)).starts_with(kHeadingEnd);
}

bool HasPartLabel(std::string_view html) {
  const std::string_view heading = DayHeading(html);
  return !heading.empty() && PartLabelSize(html.substr(heading.size())) > 0;
}

bool HasFirstPartLabel(std::string_view html) {
  const std::string_view rest = html.substr(DayHeading(html).size());
  // The blank after the 1 keeps part 10 from passing as part 1. HasPartLabel makes sure that a day
  // heading was found and that the label is complete.
  return HasPartLabel(html) && rest.starts_with(" (Teil 1 von ");
}

bool EndsInTimestamp(std::string_view text) {
  // A "0" stands for any digit and every other character for itself. Ranges are not checked:
  // "99.99.9999 99:99:99" passes.
  constexpr std::string_view kShape = "00.00.0000 00:00:00";
  if (text.size() < kShape.size()) {
    return false;
  }
  const std::string_view stamp = text.substr(text.size() - kShape.size());
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    const bool digit = stamp[i] >= '0' && stamp[i] <= '9';
    if (kShape[i] == '0' ? !digit : stamp[i] != kShape[i]) {
      return false;
    }
  }
  return true;
}

std::string WithoutStampAndLabel(std::string_view html) {
  if (EndsInTimestamp(html)) {
    // Shortens the local view, not the caller's text. The line break before the stamp remains, on
    // both sides of a comparison alike.
    html.remove_suffix(kTimestampSize);
  }
  const std::string_view heading = DayHeading(html);
  // An all-clear message has no day heading, so the label is looked for at its very start, where
  // "<b>" stands; the size is 0 and the text stays whole.
  const std::size_t label = PartLabelSize(html.substr(heading.size()));
  std::string text(html.substr(0, heading.size()));
  // Joins what lies on either side of the label: "Heute (Teil 2 von 3)</b>" becomes "Heute</b>",
  // the same as in a plan of one message.
  text += html.substr(heading.size() + label);
  return text;
}

}  // namespace vertretungsbot::plan
