#include "import/formats/webuntis_feed.hpp"

#include <utility>

#include "http/shown_url.hpp"
#include "http/status_text.hpp"
#include "import/formats/webuntis_link.hpp"
#include "import/formats/webuntis_request.hpp"
#include "import/school_calendar.hpp"

namespace vertretungsbot::import {
namespace {

// The body of a monitor's answer, or the line that says why there is none.
Result<std::string> Ask(const Fetcher& fetcher, const std::string& url, const std::string& body,
                        const MonitorLink& monitor) {
  Result<http::PostAnswer> answer = fetcher.post(url, body);
  if (!answer) {
    return Fail(url + ": " + answer.error().Text());
  }
  if (!answer->redirectedTo.empty()) {
    // WebUntis sends a request for a list that is not public to its login
    // page; a moved server would keep the monitor's path.
    return Fail(url + ": WebUntis sent the request on to " +
                http::HidePassword(answer->redirectedTo) + ", as to its login page: the list \"" +
                monitor.format +
                "\" is not public (an administrator marks it public in WebUntis), or the link "
                "is not the one the school's screens open");
  }
  if (answer->status != 200) {
    return Fail(url + ": the server answered " +
                http::StatusText(answer->status, answer->reasonPhrase) + ": " +
                std::string(kMonitorCauses));
  }
  return std::move(answer->body);
}

}  // namespace

Result<std::vector<ReadDocument>> ReadWebUntisMonitor(std::string_view link,
                                                      const ReadOptions& options,
                                                      const Fetcher& fetcher) {
  MonitorLink monitor;
  VB_TRY_ASSIGN(monitor, ParseMonitorLink(link));
  std::string answer;
  VB_TRY_ASSIGN(answer, Ask(fetcher, monitor.settingsUrl,
                            SettingsRequestBody(monitor.format, monitor.school), monitor));
  Result<MonitorSettings> settings = ReadMonitorSettings(answer);
  if (!settings) {
    return Fail(monitor.settingsUrl + ": " + settings.error().Text());
  }
  std::vector<ReadDocument> documents;
  for (const std::chrono::year_month_day day : {options.days.today, options.days.nextDay}) {
    const std::string name = monitor.dataUrl + " (" + IsoDate(day) + ")";
    VB_TRY_ASSIGN(
        answer,
        Ask(fetcher, monitor.dataUrl,
            DataRequestBody(settings->payload, monitor.format, monitor.school, day), monitor));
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
