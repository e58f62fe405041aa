#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// When an export says it was written: the Untis monitor page's "Stand:
// 21.12.2026 07:42", Indiware's Kopf/zeitstempel "20.12.2026, 18:05". Both
// are the school's wall-clock time, kept as local time.
namespace vertretungsbot::import {

// "d.m.yyyy hh:mm" at the start of `text` (leading blanks skipped), one or
// two digits for day, month and hour, a comma and blanks allowed between
// date and time; nullopt when it is none or no real date and time.
std::optional<std::chrono::local_seconds> ParseExportStamp(std::string_view text);

// The time after the first "Stand:" of a page's text (its markup included,
// since some layouts keep it inside a comment), "&nbsp;" counting as a
// blank; nullopt when there is none that reads as a time.
std::optional<std::chrono::local_seconds> FindUntisStand(std::string_view html);

// "2026-12-21 07:42".
std::string StampText(std::chrono::local_seconds when);

}  // namespace vertretungsbot::import
