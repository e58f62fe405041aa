/*
 * Composes the HTML message for two days: a heading and the entries for each day that has some, or
 * a single all-clear line when neither has, and then the time stamp. The size is worked out first,
 * with the same walk over the entries and the field table that later appends them.
 */
#include "bot/message_text.hpp"

#include <cstddef>
#include <cstdio>
#include <string_view>

namespace vertretungsbot::bot {
namespace {

constexpr std::string_view kAllClearHeading =
    "<b>\u2705 Vertretung - Keine Eintr\u00e4ge vorhanden</b>";
constexpr std::string_view kTodayHeading = "<b>\u26a0\ufe0f Vertretung - Heute</b>";
constexpr std::string_view kNextDayHeading =
    "<br><b>\u26a0\ufe0f Vertretung - N\u00e4chster Tag</b>";
constexpr std::string_view kLineBreak = "<br>";
constexpr std::string_view kValueEnd = "</b>";

constexpr std::string_view kLabelEnd = ": <b>";
constexpr std::size_t kTimestampSize = 19;  // "dd.mm.yyyy HH:MM:SS"

// The bytes AppendEntries adds, so that the message is allocated once.
std::size_t EntriesSize(std::string_view heading, const Day& day) {
  // Must add up the same pieces that AppendEntries writes. A field with a 5-byte label and a
  // 2-byte value counts 4 + 5 + 5 + 2 + 4 = 20 bytes.
  std::size_t size = heading.size();
  for (const Representation& entry : day) {
    for (const RepresentationField& field : kRepresentationFields) {
      size += kLineBreak.size() + field.label.size() + kLabelEnd.size() +
              (entry.*(field.member)).size() + kValueEnd.size();
    }
    size += kLineBreak.size();
  }
  return size;
}

void AppendEntries(std::string& msg, std::string_view heading, const Day& day) {
  msg += heading;
  for (const Representation& entry : day) {
    for (const RepresentationField& field : kRepresentationFields) {
      msg += kLineBreak;
      msg += field.label;
      msg += kLabelEnd;
      msg += entry.*(field.member);
      msg += kValueEnd;
    }
    // The next entry, heading or stamp begins with a break of its own, so this one leaves an empty
    // line in between.
    msg += kLineBreak;
  }
}

// "dd.mm.yyyy HH:MM:SS" in the local time zone.
std::string Timestamp(std::time_t composedAt) {
  std::tm local{};
  if (localtime_r(&composedAt, &local) == nullptr) {
    // Only a time beyond the calendar's range gets here; an all-zero stamp
    // marks it without failing the message.
    local = std::tm{};
    // The format adds 1 to the month and 1900 to the year, so these values cancel out and the
    // stamp reads "00.00.0000 00:00:00".
    local.tm_mon = -1;
    local.tm_year = -1900;
  }
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%02d.%02d.%04d %02d:%02d:%02d", local.tm_mday,
                local.tm_mon + 1, local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
  return buffer;
}

}  // namespace

std::string ComposeMessageText(const Day& todayRepresentation, const Day& nextDayRepresentation,
                               std::time_t composedAt) {
  std::string msg;
  // An upper bound for the usual stamp with a four-digit year: both headings and the all-clear
  // line are counted, though no message holds all three.
  msg.reserve(EntriesSize(kTodayHeading, todayRepresentation) +
              EntriesSize(kNextDayHeading, nextDayRepresentation) + kAllClearHeading.size() +
              kLineBreak.size() + kTimestampSize);
  // One empty day beside a filled one is left out without a word; the all-clear line needs both to
  // be empty.
  if (todayRepresentation.empty() && nextDayRepresentation.empty()) {
    msg = kAllClearHeading;
  } else {
    if (!todayRepresentation.empty()) {
      AppendEntries(msg, kTodayHeading, todayRepresentation);
    }
    if (!nextDayRepresentation.empty()) {
      AppendEntries(msg, kNextDayHeading, nextDayRepresentation);
    }
  }
  msg += kLineBreak;
  msg += Timestamp(composedAt);
  return msg;
}

}  // namespace vertretungsbot::bot
