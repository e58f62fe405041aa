#pragma once

#include <cstddef>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "config/config.hpp"
#include "matrix/client.hpp"
#include "plan/history.hpp"

namespace vertretungsbot::post {

// A run's reading of its own earlier messages in the room, for `updates` and
// `keep_days`: the pages read so far, newest first, and where the next one
// begins.
class OwnHistory {
 public:
  // Events asked for on the first page and on each later one, and the pages
  // read back for today's plans and, in all, for the expired ones. The
  // account's latest plan is almost always among its last few messages, so
  // the first page is small: 10 hold the largest plan (8 parts) whole, with
  // room for a note or two, where a page of the day's plans would cost every
  // unchanged run its whole size. Reading on goes by larger pages.
  static constexpr int kFirstPageSize = 10;
  static constexpr int kPageSize = 100;
  static constexpr int kTodayPages = 10;
  static constexpr int kExpiryPages = 20;

  // The history of the account in `roomId` as seen on the local date
  // `today`; its user ID is the login's, or for a configured access token
  // the homeserver's answer to whoami. Fails with that request's failure
  // text.
  static Result<OwnHistory> Open(matrix::HomeserverClient& client, std::string_view roomId,
                                 plan::LocalDate today);

  // Reads pages until one reaches back to a day before today, the history
  // ends (a page without a next token, however few events it held),
  // kTodayPages have been read or `enough` (when given) holds for the events
  // read. Fails with the failure text of the page that could not be read.
  Result<void> ReadToday(const std::function<bool(const OwnHistory&)>& enough = nullptr);

  // Reads further pages until `enough` holds for the events read, the history
  // ends or kExpiryPages have been read in all. Fails as ReadToday does. Of
  // the events of earlier days only what recognises a plan is kept.
  Result<void> ReadBackUntil(const std::function<bool(const OwnHistory&)>& enough);

  const std::vector<plan::HistoryEvent>& Events() const { return events_; }
  const std::string& UserId() const { return userId_; }

 private:
  OwnHistory(matrix::HomeserverClient& client, std::string_view roomId, std::string userId,
             plan::LocalDate today)
      : client_(&client), roomId_(roomId), userId_(std::move(userId)), today_(today) {}

  // Reads the next page; false when there is none to read.
  Result<bool> ReadPage();

  matrix::HomeserverClient* client_;
  std::string roomId_;
  std::string userId_;
  plan::LocalDate today_;
  std::vector<plan::HistoryEvent> events_;
  std::optional<std::string> next_;
  bool ended_ = false;
  int pages_ = 0;
};

// What a run with `updates: changed` or `replace` learnt before posting.
struct EarlierPlans {
  std::optional<OwnHistory> history;  // none when it could not be read
  plan::TodaysPlans today;
};

// Reads today's plans of the account, today being the local date `today`,
// as far back as its latest plan whole: most often the first page. When the
// history cannot be read, logs the failure's text with ": posting the plan
// anyway" and gives no history.
EarlierPlans ReadEarlierPlans(matrix::HomeserverClient& client, std::string_view roomId,
                              plan::LocalDate today);

// Reads the rest of today's messages into `earlier`, for all of today's plan
// messages; fails and gives up the history as ReadEarlierPlans does.
void ReadAllOfToday(EarlierPlans& earlier, plan::LocalDate today);

// Redacts the earlier plan messages of today after the new plan stamped
// `composedAt` was posted, and logs how many. Fails, after logging the
// failed redaction's text, with a text that says the new plan was posted and
// how many were redacted.
Result<void> RedactEarlierPlans(matrix::HomeserverClient& client, std::string_view roomId,
                                const std::vector<std::string>& eventIds, std::time_t composedAt);

// Redacts at most kExpiryRedactions of the account's plan messages older than
// `keepDays` days before `today`, reading on in `history` (or afresh without
// one), and logs how many when there were any. Fails with the reading's
// failure text and what it means, or, after logging a failed redaction's
// text, with how many were redacted.
inline constexpr std::size_t kExpiryRedactions = 20;
Result<void> RedactExpiredPlans(matrix::HomeserverClient& client, std::string_view roomId,
                                std::optional<OwnHistory> history, plan::LocalDate today,
                                int keepDays);

}  // namespace vertretungsbot::post
