/*
 * Checks a configuration against the live homeserver and prints each finding as an "ok", "warning"
 * or "problem" line, while the reason of a failed request goes to the log. Check opens a session
 * and hands its client to CheckSignedIn, which fetches the account and its joined rooms once, then
 * goes through the configured rooms and the alert room. The verdicts travel back up and become the
 * exit status. The room named in a line comes from one static prefix that NamingTheRoom sets for a
 * scope, so rooms must be checked one after the other.
 */
#include "post/check.hpp"

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/exit_status.hpp"
#include "common/log.hpp"
#include "common/result.hpp"
#include "config/load_config.hpp"
#include "http/base_url.hpp"
#include "import/run_import.hpp"
#include "matrix/client.hpp"
#include "matrix/endpoint_url.hpp"
#include "matrix/requests.hpp"
#include "message/message_content.hpp"
#include "post/room_history.hpp"
#include "post/send_message.hpp"
#include "post/session.hpp"

namespace vertretungsbot::post {
namespace {

using matrix::HomeserverClient;
using matrix::RequestFailure;

// The outcome of one check. A failed request ends the checks, a problem does
// not: the admin sees every problem at once.
enum class Verdict { kReady, kProblem, kStopped };

constexpr std::string_view kRedactionEvent = "m.room.redaction";

constexpr std::string_view kWhereTheRoomIdIs =
    "(it begins with \"!\"; most clients show it in the room's settings under Advanced)";

// The requests as an admin would name them.
constexpr std::string_view kLogin = "login";
constexpr std::string_view kWhoami = "account query (whoami)";
constexpr std::string_view kJoinedRooms = "joined-rooms query";
constexpr std::string_view kPowerLevels = "power-levels query";
constexpr std::string_view kEncryption = "encryption query";
constexpr std::string_view kMessages = "messages query";

// The settings under which a run reads the room's messages, and redacts.
bool ReadsHistory(const config::Room& room) {
  return room.Updates != config::Updates::kAlways || room.KeepDays > 0;
}

// Narrower than ReadsHistory: whatever redacts also reads the history, but an Updates value other
// than kAlways and kReplace, with KeepDays at 0, reads without redacting. CheckPowerLevel uses
// this to decide whether the level for redactions matters at all.
bool Redacts(const config::Room& room) {
  return room.Updates == config::Updates::kReplace || room.KeepDays > 0;
}

// With several rooms, what each line about one names it with, after its
// verdict; empty otherwise.
std::string& RoomPrefix() {
  // Handed out by reference, so that NamingTheRoom can exchange the text and Report reads whatever
  // is set at that moment.
  static std::string prefix;
  return prefix;
}

// One line of the report.
void Report(std::string_view verdict, std::string_view text) {
  const std::string& room = RoomPrefix();
  std::string line;
  // The 3 stands for the ": " and the line break. The line is built whole and printed with one
  // call.
  line.reserve(verdict.size() + room.size() + text.size() + 3);
  line.append(verdict).append(": ").append(room).append(text).append("\n");
  PrintToStdout(line);
}

// "alert room ROOM_ID: ", with which every line about the alert room
// begins, with one room as with several.
std::string AlertRoomPrefix(std::string_view roomId) {
  return "alert room " + std::string(roomId) + ": ";
}

// While it lives, the lines of the report and of the log begin with `prefix`
// (a room's, RoomLinePrefix, or the alert room's).
class NamingTheRoom {
 public:
  explicit NamingTheRoom(const config::Room& room) : NamingTheRoom(RoomLinePrefix(room)) {}
  // Sets the log's prefix and the report's together, so that a problem line and the log line it
  // refers to name the same room. The former report prefix is kept in previous_.
  explicit NamingTheRoom(const std::string& prefix)
      : log_(prefix), previous_(std::exchange(RoomPrefix(), prefix)) {}
  // Puts the former prefix back rather than clearing it, so scopes can be nested as long as they
  // end in reverse order.
  ~NamingTheRoom() { RoomPrefix() = std::move(previous_); }
  // A copy would run the destructor a second time and put a prefix back out of turn.
  NamingTheRoom(const NamingTheRoom&) = delete;
  NamingTheRoom& operator=(const NamingTheRoom&) = delete;

 private:
  ScopedLogPrefix log_;
  std::string previous_;
};

// Prints and returns the matching verdict, so that a check can end with it in one statement;
// callers drop the value where further checks follow.
Verdict Ok(std::string_view text) {
  Report("ok", text);
  return Verdict::kReady;
}

Verdict Problem(std::string_view text) {
  Report("problem", text);
  return Verdict::kProblem;
}

bool IsServerError(const RequestFailure& failure) {
  return failure.kind == RequestFailure::Kind::kStatus && failure.statusCode >= 500 &&
         failure.statusCode <= 599;
}

// Asks for the Matrix error code besides the 404, because callers take this answer as good news
// ("not encrypted", "no power levels set"). A bare 404, as a proxy or a web server at a wrong
// address would send, must not pass for that and is reported as a failed request.
bool IsNotFound(const RequestFailure& failure) {
  return failure.kind == RequestFailure::Kind::kStatus && failure.statusCode == 404 &&
         failure.matrixError && failure.matrixError->errcode == "M_NOT_FOUND";
}

// What a failed request means for the admin, and what to do.
std::string Meaning(const RequestFailure& failure, std::string_view request,
                    const config::Account& account) {
  const std::string the = "the " + std::string(request);
  using Obstacle = RequestFailure::Obstacle;
  // The obstacle is the most exact cause known, so it is looked at before the kind and the status
  // code. The cases that break have nothing more exact to say: kNoHost with a homeserver_url that
  // is not empty, for example, goes on to the wording for its kind.
  switch (failure.obstacle) {
    case Obstacle::kUntrustedCertificate:
      return "the homeserver's certificate is not trusted on this machine (the log line names "
             "why): if the homeserver uses a certificate of the school's own CA or a "
             "self-signed one, add that CA to the system (copy it to "
             "/usr/local/share/ca-certificates/ and run update-ca-certificates) or name a file "
             "of trusted CA certificates in SSL_CERT_FILE; if it is a public certificate, the "
             "server must send its intermediate certificates too";
    case Obstacle::kExpiredCertificate:
      return "the homeserver's certificate has expired or is not valid yet (the log line names "
             "which): the homeserver's admin must renew it; if this machine's clock is wrong, "
             "set it (timedatectl)";
    case Obstacle::kCertificateName:
      return "the homeserver's certificate is for another name than the host in "
             "homeserver_url: put the name that the certificate names (the one Matrix clients "
             "sign in to) into homeserver_url";
    case Obstacle::kRefusedCertificate:
      return "the homeserver's certificate was refused (the log line names why): tell the "
             "homeserver's admin";
    case Obstacle::kTrustFile:
      return "SSL_CERT_FILE names no readable file of CA certificates: correct the path, or "
             "unset it to trust the system's certificates";
    case Obstacle::kHeaderValue:
      // Both ways of signing in can end here, but only the configured token is one the admin can
      // correct; a token given at the login points to the homeserver or something in between.
      if (SignsInWithToken(account)) {
        return "the configured access_token cannot be sent: it holds a line break (copied "
               "together with the end of a line, say): put it in the configuration again, on "
               "one line and in quotes";
      }
      return "the access token that the homeserver gave at the login cannot be sent, since it "
             "holds a line break: something between this machine and the homeserver rewrites "
             "its answers, or the homeserver is broken; tell the homeserver's admin";
    case Obstacle::kNoHost:
      // Nothing was sent: "no answer" would send the admin to the network.
      if (account.HomeserverUrl.empty()) {
        return "homeserver_url in the configuration is empty: put the homeserver's address "
               "there, such as \"https://matrix.example.org\"";
      }
      break;
    case Obstacle::kUnnamed:
      break;
  }
  // kStatus leaves this switch to be told apart by its code below; the other kinds listed have no
  // usable answer whose code could be read.
  switch (failure.kind) {
    case RequestFailure::Kind::kNoAnswer:
    case RequestFailure::Kind::kRefused:
      return "no answer from the homeserver: check homeserver_url in the configuration, the "
             "network and any proxy (the log line names the reason)";
    case RequestFailure::Kind::kUndecodable:
      return "the answer to " + the +
             " is not what a Matrix homeserver sends: check that homeserver_url is the "
             "homeserver's own address, the one Matrix clients sign in to";
    case RequestFailure::Kind::kStatus:
      break;
  }
  // Only the configured token is blamed for a 401; with a password the same code gets the general
  // text at the end.
  if (failure.statusCode == 401 && SignsInWithToken(account)) {
    return "the homeserver does not accept the configured access_token (it was revoked, for "
           "example by signing out that session, or it has expired): get a new one and put it "
           "in the configuration";
  }
  // Compares the request's name, so callers must pass kLogin for a login: a 403 to the
  // power-levels query, say, must not send the admin looking for a wrong password.
  if (failure.statusCode == 403 && request == kLogin) {
    return "the homeserver refused the login: check user and password in the configuration; "
           "signing in once as the bot in a Matrix client shows whether they are right";
  }
  if (failure.statusCode == 429) {
    return "the homeserver turned " + the +
           " down for too many requests in a short time: wait a minute and check again";
  }
  if (IsServerError(failure)) {
    return "the homeserver, or the proxy in front of it, failed at " + the +
           ": check again later; if it keeps failing, tell the homeserver's admin";
  }
  return "the homeserver refused " + the +
         " (the log line names its reason): check homeserver_url in the configuration; if it "
         "is right, tell the homeserver's admin";
}

// Logs the failure as a run would, then says what it means.
Verdict Failed(const RequestFailure& failure, std::string_view request,
               const config::Account& account) {
  LogLine(failure.Text());
  Problem(Meaning(failure, request, account));
  // Problem's own verdict is dropped: a failed request has to end the checks of the room, not just
  // count against it.
  return Verdict::kStopped;
}

// Looks at the text alone and sends nothing. The test for an empty ID must come first, since
// front() needs at least one character. An ID that begins with neither "#" nor "!" passes here and
// is left to the membership test.
Verdict CheckRoomId(std::string_view roomId) {
  if (roomId.empty()) {
    return Problem("room_id in the configuration is empty: put the room's ID there, in quotes " +
                   std::string(kWhereTheRoomIdIs));
  }
  if (roomId.front() == '#') {
    return Problem("room_id \"" + std::string(roomId) +
                   "\" is a room alias, which does not work here: put the room's ID there "
                   "instead, in quotes " +
                   std::string(kWhereTheRoomIdIs));
  }
  return Verdict::kReady;
}

// The account's level against the level that messages need; a room without
// power levels lets every member post.
Verdict CheckPowerLevel(HomeserverClient& client, const config::Account& account,
                        const config::Room& room, std::string_view userId) {
  const auto levels = client.RoomPowerLevels(room.RoomId);
  if (!levels) {
    // Missing power levels are a valid state of a room, so this one error counts as ready; any
    // other failure leaves the question open and stops the checks.
    if (IsNotFound(levels.error())) {
      Ok("the room has no power levels set, so every member may post");
      if (Redacts(room)) {
        Ok("the room has no power levels set, so every member may redact its own messages");
      }
      return Verdict::kReady;
    }
    return Failed(levels.error(), kPowerLevels, account);
  }
  const matrix::PowerLevel level = matrix::UserLevel(*levels, userId);
  const matrix::PowerLevel needed = matrix::EventLevel(*levels, message::kMessageEventType);
  const std::string levelText = std::to_string(level);
  const std::string neededText = std::to_string(needed);
  // Equal levels are enough: with messages at 50, an account at 50 may post and one at 49 may not.
  // The verdict is kept rather than returned, so that a problem with redactions is shown in the
  // same run.
  const Verdict post =
      level >= needed
          ? Ok(std::string(userId) + " may post in the room (power level " + levelText +
               ", messages need " + neededText + ")")
          : Problem(std::string(userId) + " may not post in the room: its power level is " +
                    levelText + " and messages need " + neededText +
                    "; in the room's settings (roles and permissions), give the account power "
                    "level " +
                    neededText + " or lower the level needed to send messages");
  if (!Redacts(room)) {
    return post;
  }
  // Redactions are looked up as an event type of their own, so an account can pass one test and
  // fail the other: at level 0, with messages at 0 and redactions at 50, it may post but not
  // redact, and the result is kProblem.
  const matrix::PowerLevel redactNeeded = matrix::EventLevel(*levels, kRedactionEvent);
  const std::string redactText = std::to_string(redactNeeded);
  const Verdict redact =
      level >= redactNeeded
          ? Ok(std::string(userId) + " may redact its own messages in the room (power level " +
               levelText + ", redactions need " + redactText + ")")
          : Problem(std::string(userId) +
                    " may not redact its own messages in the room: its power level is " +
                    levelText + " and redactions need " + redactText +
                    "; in the room's settings (roles and permissions), give the account power "
                    "level " +
                    redactText +
                    " or lower the level needed to remove messages sent by oneself, or leave "
                    "out updates: replace and keep_days");
  // Neither verdict can be kStopped here, as no request was made since the levels arrived; the
  // result is kReady only if both are.
  return post == Verdict::kReady ? redact : post;
}

// One page of the account's own messages, as a run with updates or
// keep_days reads them.
Verdict CheckHistory(HomeserverClient& client, const config::Account& account,
                     const config::Room& room, std::string_view userId) {
  const auto page = client.RoomMessages(room.RoomId, matrix::OwnMessagesFilter(userId),
                                        std::nullopt, OwnHistory::kPageSize);
  // Only the success of the request counts. The page itself is not looked at, so an account that
  // has not posted in the room yet passes too.
  if (!page) {
    return Failed(page.error(), kMessages, account);
  }
  return Ok("the account's earlier messages in the room can be read");
}

Verdict CheckEncryption(HomeserverClient& client, const config::Account& account,
                        const config::Room& room) {
  const auto encryption = client.RoomEncryptionState(room.RoomId);
  // Success means that the room has an encryption state, so here the answer, not the error, is the
  // unwelcome case. It is a warning with kReady, because the plan is posted all the same and the
  // exit status must not change.
  if (encryption) {
    Report("warning",
           "the room is encrypted: the plan will be posted unencrypted, and members' clients will "
           "mark the messages as not encrypted");
    return Verdict::kReady;
  }
  // The normal outcome for an unencrypted room: the state does not exist.
  if (IsNotFound(encryption.error())) {
    return Ok("the room is not encrypted");
  }
  return Failed(encryption.error(), kEncryption, account);
}

// The checks of one room after the membership query, in order, until a
// request fails.
Verdict CheckRoom(HomeserverClient& client, const config::Account& account,
                  const config::Room& room, const std::string& userId,
                  const std::vector<std::string>& rooms) {
  if (std::find(rooms.begin(), rooms.end(), room.RoomId) == rooms.end()) {
    // The room's state would only be refused to a non-member.
    return Problem(userId + " is not a member of the room " + room.RoomId +
                   ": check room_id in the configuration; if it is right, invite the account "
                   "into the room and accept the invitation, for example by signing in as the "
                   "bot once in a Matrix client");
  }
  Ok(userId + " is a member of the room " + room.RoomId);

  const Verdict power = CheckPowerLevel(client, account, room, userId);
  // Only a failed request ends the checks here. A level that is too low is remembered in power,
  // and the encryption and history checks still run, so that the admin sees their findings as
  // well.
  if (power == Verdict::kStopped) {
    return power;
  }
  const Verdict encryption = CheckEncryption(client, account, room);
  if (encryption == Verdict::kStopped) {
    return encryption;
  }
  if (ReadsHistory(room)) {
    // CheckHistory gives either kReady or kStopped, so returning early means that its request
    // failed.
    if (const Verdict history = CheckHistory(client, account, room, userId);
        history != Verdict::kReady) {
      return history;
    }
  }
  // An encrypted room was only warned of and counts as kReady, so what decides here is the power
  // level: one that is too low makes the room a kProblem even though the later checks went well.
  return encryption == Verdict::kReady ? power : encryption;
}

// The alert room: joined, and the account's level high enough for the
// notice (a message, msgtype m.notice).
Verdict CheckAlertRoom(HomeserverClient& client, const config::Account& account,
                       const std::string& userId, const std::vector<std::string>& rooms) {
  const std::string& roomId = account.AlertRoom;
  // Must live until the function returns, so that all lines below carry the prefix, including
  // those that Failed writes to the log.
  const NamingTheRoom naming(AlertRoomPrefix(roomId));
  if (std::find(rooms.begin(), rooms.end(), roomId) == rooms.end()) {
    return Problem(userId + " is not a member of the room " + roomId +
                   ": a failed run could not be told there; check alert_room in the "
                   "configuration; if it is right, invite the account into the room and accept "
                   "the invitation, for example by signing in as the bot once in a Matrix client");
  }
  Ok(userId + " is a member of the room " + roomId);
  // Joining and posting are all that is tested for this room; unlike CheckRoom, nothing here asks
  // about encryption, history or redactions.
  const auto levels = client.RoomPowerLevels(roomId);
  if (!levels) {
    if (IsNotFound(levels.error())) {
      return Ok("the room has no power levels set, so every member may post a notice");
    }
    return Failed(levels.error(), kPowerLevels, account);
  }
  const std::string levelText = std::to_string(matrix::UserLevel(*levels, userId));
  const matrix::PowerLevel needed = matrix::EventLevel(*levels, message::kMessageEventType);
  const std::string neededText = std::to_string(needed);
  if (matrix::UserLevel(*levels, userId) >= needed) {
    return Ok(userId + " may post a notice in the room (power level " + levelText +
              ", messages need " + neededText + ")");
  }
  return Problem(userId + " may not post a notice in the room: its power level is " + levelText +
                 " and messages need " + neededText +
                 ", so a failed run could not be told there; in the room's settings (roles and "
                 "permissions), give the account power level " +
                 neededText + " or lower the level needed to send messages");
}

// The checks after the sign-in, in order, until a request fails; with
// several rooms, each room's in turn, a failed request ending only that
// room's.
Verdict CheckSignedIn(HomeserverClient& client, const config::Account& account,
                      std::span<const config::Room> rooms) {
  const auto whoami = client.Whoami();
  if (!whoami) {
    return Failed(whoami.error(), kWhoami, account);
  }
  // Refers into whoami, which stays alive to the end of the function. The later checks use this
  // ID, as the homeserver gave it, and not the user name from the configuration.
  const std::string& userId = whoami->user_id;
  Ok("signed in to " + client.ShownBaseUrl() + " as " + userId +
     (SignsInWithToken(account) ? " with the configured access token" : ""));

  // With a single room, an unusable ID ends everything before the joined rooms are asked for, the
  // alert room's check included. With several rooms the ID is tested in the loop instead, so that
  // one bad ID does not hide the findings of the others.
  if (rooms.size() == 1) {
    const config::Room& room = rooms.front();
    if (const Verdict roomId = CheckRoomId(room.RoomId); roomId != Verdict::kReady) {
      return roomId;
    }
  }
  const auto joined = client.JoinedRooms();
  if (!joined) {
    return Failed(joined.error(), kJoinedRooms, account);
  }
  // Stays kReady for an empty list of rooms, since the loop below then has nothing to do; the
  // alert room is still checked.
  Verdict all = Verdict::kReady;
  if (rooms.size() == 1) {
    all = CheckRoom(client, account, rooms.front(), userId, joined->joined_rooms);
    // A failed request in the only room also skips the alert room, while a mere problem goes on to
    // it.
    if (all == Verdict::kStopped) {
      return all;
    }
  } else {
    for (const config::Room& room : rooms) {
      // Made anew for each room, so that its prefix is gone before the next room or the alert room
      // is named.
      const NamingTheRoom naming(room);
      Verdict verdict = CheckRoomId(room.RoomId);
      if (verdict == Verdict::kReady) {
        verdict = CheckRoom(client, account, room, userId, joined->joined_rooms);
      }
      // Turns a room's kStopped into kProblem, which keeps the loop going: if the first of three
      // rooms fails at a request, the other two and the alert room are still checked, and the
      // total is a failure all the same.
      if (verdict != Verdict::kReady) {
        all = Verdict::kProblem;
      }
    }
  }
  if (account.AlertRoom.empty()) {
    return all;
  }
  const Verdict alert = CheckAlertRoom(client, account, userId, joined->joined_rooms);
  // The alert room is checked whatever the rooms gave, but its verdict counts only if they were
  // all ready; an earlier problem is not overwritten by a good alert room.
  return all == Verdict::kReady ? alert : all;
}

// A password or token that crosses the network unencrypted, whether or not
// the rest works: said before anything is sent.
void WarnOfPlainHttp(const config::Account& account) {
  const Result<http::BaseUrl> url = http::ParseBaseUrl(account.HomeserverUrl);
  // An address that does not parse gets no warning here. The warning does not stop the check or
  // touch its exit status.
  if (url && http::CrossesTheNetworkUnencrypted(*url)) {
    Report("warning", "homeserver_url \"" + matrix::ShownBaseUrl(*url) + "\" is plain http: the " +
                          (SignsInWithToken(account) ? "access token" : "password") +
                          " travels to the homeserver unencrypted, readable on the way; use the "
                          "homeserver's https:// address");
  }
}

// Only warns and returns nothing, so unknown keys cannot fail the check. A key "rom_id" with an
// empty section and "room_id" as its nearest gives: unknown key "rom_id" at the top level; did you
// mean "room_id"?
void WarnOfUnknownKeys(const std::vector<config::UnknownKey>& keys) {
  for (const config::UnknownKey& unknown : keys) {
    std::string text = "unknown key \"" + unknown.key + "\" " +
                       (unknown.section.empty() ? std::string("at the top level")
                                                : "under " + std::string(unknown.section));
    text += unknown.nearest.empty() ? "; a run ignores it"
                                    : "; did you mean \"" + unknown.nearest + "\"?";
    Report("warning", text);
  }
}

// The import as the morning run does it, its two files' texts kept in memory.
Verdict CheckImport(const config::ImportSettings& settings, std::chrono::year_month_day today,
                    const http::Timeouts& timeouts) {
  // A failure is a problem and not kStopped, as no further check depends on the import; the caller
  // only asks whether the result is kReady.
  const Result<import::ImportedPlan> imported = import::ImportPlan(settings, today, timeouts);
  if (!imported) {
    LogLine(imported.error().Text());
    return Problem(
        "the import fails (the log line names why), so the morning run would post nothing: "
        "correct the import: section or the export it names; vertretungsbot-import --explain "
        "shows what it reads");
  }
  if (imported->summary.dayOff) {
    // As the wrapper's run on this day would be: quiet, and no problem.
    return Ok(imported->summary.days + ", so the morning run posts nothing");
  }
  // Format is dereferenced here, so it has to be set whenever an import succeeds.
  return Ok("the import reads " + std::string(config::FormatName(*settings.Format)) + ": " +
            imported->summary.days);
}

}  // namespace

bool CheckConfigurationFile(const std::string& path, std::chrono::year_month_day today,
                            const http::Timeouts& timeouts) {
  const Result<config::CheckedConfig> file = config::ReadConfigFileChecked(path);
  // An unreadable file leaves nothing to look at, so the keys and the import are skipped.
  if (!file) {
    LogLine(file.error().Text());
    Problem(
        "the configuration's import: or post_plan: section cannot be read (the log line names "
        "why): vertretungsbot-post-plan and vertretungsbot-import stop at it, though a run of "
        "vertretungsbot alone does not; correct the file");
    return false;
  }
  WarnOfUnknownKeys(file->unknownKeys);
  // A file without an import section passes at once, and the short circuit keeps CheckImport from
  // being given an empty Import. Otherwise the import alone decides the result.
  return !file->config.Import ||
         CheckImport(*file->config.Import, today, timeouts) == Verdict::kReady;
}

// Prints the advice and returns the failed status, but logs nothing itself: the caller must have
// logged the reason that the text refers to.
int ConfigurationUnreadable() {
  Problem(std::string("the configuration cannot be read (the log line names why): --check reads ") +
          config::kConfigPath +
          " relative to the working directory, as a run does; run it where the tool runs, as "
          "its account, and correct the file");
  return kFailedStatus;
}

int Check(const config::Account& account, const config::Room& room,
          const http::Timeouts& timeouts) {
  // Views the caller's room as a list of one without copying it. This takes the single-room path
  // of CheckSignedIn, whose lines carry no room prefix.
  return Check(account, std::span<const config::Room>(&room, 1), timeouts);
}

int Check(const config::Account& account, std::span<const config::Room> rooms,
          const http::Timeouts& timeouts) {
  WarnOfPlainHttp(account);
  return RunSession(
      account, timeouts,
      {.notCreated =
           [](const Error& error) {
             LogLine(error.Text());
             Problem(
                 "the homeserver client cannot be set up (the log line names why): check "
                 "homeserver_url in the configuration, written as \"https://HOST\"");
             return kFailedStatus;
           },
       .notSignedIn =
           [&account](const RequestFailure& failure) {
             // Failed's verdict is not needed: without a sign-in no check can follow, so the
             // status is a failure in any case.
             Failed(failure, kLogin, account);
             return kFailedStatus;
           },
       .signedIn =
           [&account, rooms](HomeserverClient& client) {
             // The exit status knows two outcomes: kProblem and kStopped both become
             // kFailedStatus, and a run with nothing worse than warnings succeeds.
             return CheckSignedIn(client, account, rooms) == Verdict::kReady ? kSucceededStatus
                                                                             : kFailedStatus;
           }});
}

}  // namespace vertretungsbot::post
