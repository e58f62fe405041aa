/*
 * Builds one notice from the lines of a failed run and posts it into the account's alert room,
 * through a client that is signed in already or through a session opened just for this. The text
 * is put together first, then masked, then wrapped as JSON, so that the masking sees a secret
 * before JSON escaping can change its spelling. A notice that cannot be delivered ends in the log;
 * the caller gets no result to act on.
 */
#include "post/alert.hpp"

#include <cstddef>

#include "common/exit_status.hpp"
#include "common/log.hpp"
#include "json/writer.hpp"
#include "post/session.hpp"

namespace vertretungsbot::post {
namespace {

constexpr std::string_view kNoticeFailed = "failed to post the failure to the alert room: ";
constexpr std::string_view kHidden = "***";

// "2026/12/21 06:45:02", as the log lines stamp themselves.
std::string LocalStamp(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  // The stamp takes 19 characters and a terminator for a four-digit year, which fits; strftime
  // returns the length without the terminator.
  char stamp[32];
  const std::size_t length = std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);
  return {stamp, length};
}

// Resumes the search behind the inserted stars, so a replacement is not searched again:
// "geheimgeheim" becomes "******", and even a secret of "*" lets the loop end. An empty secret
// would match at every position, hence the early return.
void HideEvery(std::string& text, std::string_view secret) {
  if (secret.empty()) {
    return;
  }
  for (std::size_t at = text.find(secret); at != std::string::npos;
       at = text.find(secret, at + kHidden.size())) {
    text.replace(at, secret.size(), kHidden);
  }
}

}  // namespace

std::string AlertText(std::string_view program, std::time_t when,
                      std::span<const std::string> lines, const config::Account& account) {
  std::string text = std::string(program) + " failed at " + LocalStamp(when) + ":";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    text += (i == 0 ? " " : "\n") + lines[i];
  }
  // The lines hide every password already; this is for a secret that a
  // line quotes from elsewhere (a homeserver's answer, say).
  HideEvery(text, account.Password);
  HideEvery(text, account.AccessToken);
  return text;
}

std::string AlertContent(std::string_view text) {
  return json::ObjectWriter().String("msgtype", "m.notice").String("body", text).Finish();
}

void TellAlertRoom(matrix::HomeserverClient& client, const config::Account& account,
                   std::string_view program, std::span<const std::string> lines) {
  if (account.AlertRoom.empty()) {
    return;
  }
  const std::string content = AlertContent(AlertText(program, std::time(nullptr), lines, account));
  if (const auto sent = client.SendRoomEvent(account.AlertRoom, "m.room.message", content); !sent) {
    LogLine(std::string(kNoticeFailed) + sent.error().Text());
  }
}

void TellAlertRoom(const config::Account& account, std::string_view program,
                   std::span<const std::string> lines, const http::Timeouts& timeouts) {
  if (account.AlertRoom.empty()) {
    return;
  }
  // The handlers owe RunSession a status, but it is dropped here: the failure being told stands
  // whatever becomes of the notice.
  RunSession(account, timeouts,
             {.notCreated =
                  [](const Error& error) {
                    LogLine(std::string(kNoticeFailed) + error.Text());
                    return kFailedStatus;
                  },
              .notSignedIn =
                  [](const matrix::RequestFailure& failure) {
                    LogLine(std::string(kNoticeFailed) + failure.Text());
                    return kFailedStatus;
                  },
              .signedIn =
                  [&](matrix::HomeserverClient& client) {
                    TellAlertRoom(client, account, program, lines);
                    return kFailedStatus;
                  }});
}

}  // namespace vertretungsbot::post
