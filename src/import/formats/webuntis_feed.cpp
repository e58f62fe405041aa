#include "import/formats/webuntis_feed.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "http/redirect.hpp"
#include "http/shown_url.hpp"
#include "http/status_text.hpp"
#include "import/formats/webuntis_link.hpp"
#include "import/formats/webuntis_request.hpp"
#include "import/school_calendar.hpp"

namespace vertretungsbot::import {
namespace {

// What one read has sent, against kMaxWebUntisRequests.
struct SentRequests {
  int count = 0;
  std::string redirect;  // the last 307 or 308 followed: its status
  std::string target;    // and where it sent the request
};

// The line of a request that would exceed the read's requests; `looped`
// when the hop not sent is one its request was already sent to.
std::string RequestsSpent(const SentRequests& sent, bool looped) {
  const std::string spent = "stopped at " + std::to_string(kMaxWebUntisRequests) +
                            " requests, the most a run sends to WebUntis: ";
  const std::string target = http::HidePassword(sent.target);
  if (looped) {
    return spent + "the server sends the request on in a loop (" + sent.redirect + " to " + target +
           ", already asked): a fault of the server or of a proxy in front of it; try again "
           "later, and tell the school's WebUntis administrator if it stays";
  }
  return spent + "the server sent the requests on to " + target + " (" + sent.redirect +
         "), as a server does that has moved (many schools moved to SCHOOL.webuntis.com in "
         "late 2025): put the monitor link on the new server into sources";
}

// The body of a monitor's answer, or the line that says why there is none.
// A 307 or 308 is followed with the body, each request counted in `sent`.
Result<std::string> Ask(const Fetcher& fetcher, const std::string& url, const std::string& body,
                        const MonitorLink& monitor, SentRequests& sent) {
  std::vector<std::string> asked;  // this request's hops
  std::string hop = url;
  for (;;) {
    if (sent.count == kMaxWebUntisRequests) {
      return Fail(url + ": " +
                  RequestsSpent(sent, std::find(asked.begin(), asked.end(), hop) != asked.end()));
    }
    ++sent.count;
    asked.push_back(hop);
    Result<http::PostAnswer> answer = fetcher.post(hop, body);
    if (!answer) {
      return Fail(url + ": " + answer.error().Text());
    }
    if (answer->redirectedTo.empty()) {
      if (answer->status != 200) {
        return Fail(url + ": the server answered " +
                    http::StatusText(answer->status, answer->reasonPhrase) + ": " +
                    std::string(kMonitorCauses));
      }
      return std::move(answer->body);
    }
    const std::optional<http::RedirectStep> step = http::FollowRedirect(answer->status, "POST");
    if (step && step->keepsBody) {
      sent.redirect = http::StatusText(answer->status, answer->reasonPhrase);
      sent.target = answer->redirectedTo;
      hop = std::move(answer->redirectedTo);
      continue;
    }
    // WebUntis sends a request for a list that is not public to its login
    // page; a moved server would keep the method and body.
    return Fail(url + ": WebUntis sent the request on to " +
                http::HidePassword(answer->redirectedTo) + ", as to its login page: the list \"" +
                monitor.format +
                "\" is not public (an administrator marks it public in WebUntis), or the link "
                "is not the one the school's screens open");
  }
}

}  // namespace

Result<std::vector<ReadDocument>> ReadWebUntisMonitor(std::string_view link,
                                                      const ReadOptions& options,
                                                      const Fetcher& fetcher) {
  MonitorLink monitor;
  VB_TRY_ASSIGN(monitor, ParseMonitorLink(link));
  SentRequests sent;
  std::string answer;
  VB_TRY_ASSIGN(answer, Ask(fetcher, monitor.settingsUrl,
                            SettingsRequestBody(monitor.format, monitor.school), monitor, sent));
  Result<MonitorSettings> settings = ReadMonitorSettings(answer);
  if (!settings) {
    return Fail(monitor.settingsUrl + ": " + settings.error().Text());
  }
  std::vector<ReadDocument> documents;
  for (const std::chrono::year_month_day day : {options.days.today, options.days.nextDay}) {
    const std::string name = monitor.dataUrl + " (" + IsoDate(day) + ")";
    VB_TRY_ASSIGN(answer,
                  Ask(fetcher, monitor.dataUrl,
                      DataRequestBody(settings->payload, monitor.format, monitor.school, day),
                      monitor, sent));
    Result<MonitorDay> read = ReadMonitorDay(answer, *settings, day, options);
    if (!read) {
      return Fail(name + ": " + read.error().Text());
    }
    ReadDocument document;
    document.name = name;
    document.content = std::move(read->parsed);
    document.facts = WebUntisFacts{.list = monitor.format,
                                   .settings = settings->read,
                                   .columns = std::move(read->columns),
                                   .asked = day,
                                   .lastUpdate = std::move(read->lastUpdate),
                                   .showingNextDate = read->showingNextDate};
    documents.push_back(std::move(document));
  }
  return documents;
}

std::string WebUntisExplainText(const std::vector<ReadDocument>& documents) {
  std::string text;
  const WebUntisFacts* previous = nullptr;
  for (const ReadDocument& document : documents) {
    const auto& facts = std::get<WebUntisFacts>(document.facts);
    // Each link's settings once, before its days.
    if (previous == nullptr || previous->list != facts.list ||
        previous->settings != facts.settings) {
      text += "settings of the list \"" + facts.list + "\" as read:\n";
      for (const MonitorSetting& setting : facts.settings) {
        text += "  " + setting.key + ": " + setting.value + "\n";
      }
      text += "columns of the list \"" + facts.list + "\":\n";
      for (const ColumnMapping& column : facts.columns) {
        text += "  " + column.header + " -> " + column.field + "\n";
      }
    }
    previous = &facts;
    const std::size_t entries = document.content.entries.size();
    text += "answer for " + IsoDate(facts.asked) + ": ";
    if (document.content.dates.empty()) {
      text += "no date";
    } else {
      text += "rows of " + IsoDate(document.content.dates.front());
    }
    text += facts.showingNextDate ? " (showingNextDate)" : "";
    text += ", " + std::to_string(entries) + (entries == 1 ? " entry" : " entries") +
            ", last update " + (facts.lastUpdate.empty() ? "not given" : facts.lastUpdate) + "\n";
  }
  return text;
}

}  // namespace vertretungsbot::import
