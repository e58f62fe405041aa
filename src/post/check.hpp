#pragma once

#include <chrono>
#include <span>
#include <string>

#include "config/delivery.hpp"
#include "http/timeouts.hpp"

namespace vertretungsbot::post {

// --check: signs in as `account` as a run does and checks, without posting,
// that a run could post into `room`: who the account is, that it has joined the room,
// that its power level lets it send messages, and whether the room is
// encrypted. Prints one "ok: ", "problem: " or "warning: " line per check on
// standard output, and first a warning when homeserver_url is plain http to
// another machine. A request that fails writes its failure text to the log,
// a "problem: " line saying what to do, and ends the check. Logs out after a
// password login, as a run does. Returns the exit status: 0 when a run would
// post (warnings allowed), 1 when a check found a problem or a request failed.
// With an alert room, last, that the account has joined it and may post its
// notice there, each line naming it ("ok: alert room ROOM_ID: ...").
int Check(const config::Account& account, const config::Room& room, const http::Timeouts& timeouts);

// --check's look at the rest of the configuration at `path`, read with
// every section: first a "warning: " line for each key that a run ignores
// since it knows no such key (with the known key it most likely means);
// then, with an import: section, the import that the morning run does on
// `today`, reading the sources and writing nothing: an "ok: " line with the
// dates and counts, or its failure's text in the log and a "problem: " line.
// A file whose other sections cannot be read is a log line and a
// "problem: " line. Returns false when it found a problem.
bool CheckConfigurationFile(const std::string& path, std::chrono::year_month_day today,
                            const http::Timeouts& timeouts);

// The same for several rooms (config::RoomsOf): the account once, then each
// room's checks, every line about a room naming it after its verdict
// ("ok: room ROOM_ID: ..."), its log lines beginning "room ROOM_ID: ". A
// failed request ends only that room's checks. With one room, the check above.
int Check(const config::Account& account, std::span<const config::Room> rooms,
          const http::Timeouts& timeouts);

// --check with a configuration that cannot be read, after its log line: the
// "problem: " line that says so on standard output. Returns the exit status.
int ConfigurationUnreadable();

}  // namespace vertretungsbot::post
