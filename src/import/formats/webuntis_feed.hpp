#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "import/formats/formats.hpp"
#include "import/url_fetcher.hpp"

// Reading a school's WebUntis monitor through its link: the list's settings,
// then the rows of the two days the import selects.
namespace vertretungsbot::import {

// The most requests a run sends to WebUntis, every request on the wire
// counting: the settings and the two days leave one for a followed redirect.
inline constexpr int kMaxWebUntisRequests = 4;

// Three requests, each a POST through `fetcher`: the settings of the link's
// list, then the data of options.days.today and of options.days.nextDay; a
// 307 or 308 is followed with the body, at most kMaxWebUntisRequests in all
// (a run reads one link). Gives one document per day asked, named "DATA-URL
// (YYYY-MM-DD)", its rows dated as the answer says. Fails, before any
// request, for a link that is no monitor link or holds credentials
// (ParseMonitorLink); then, the request's URL in front: with the fetcher's
// failure, "WebUntis sent the request on to URL, ...: the list ... is not
// public" for a 301, 302 or 303, "stopped at 4 requests, ...: the server
// sends the request on in a loop (...)" or "...: the server sent the
// requests on to URL (...), as a server does that has moved ..." where
// another request would exceed them, "the server answered STATUS: CAUSES"
// for any status but 200, or as ReadMonitorSettings and ReadMonitorDay fail.
Result<std::vector<ReadDocument>> ReadWebUntisMonitor(std::string_view link,
                                                      const ReadOptions& options,
                                                      const Fetcher& fetcher);

// What --explain shows of the documents: each list's settings as read and its
// columns, and each answer's day, lastUpdate and entries.
std::string WebUntisExplainText(const std::vector<ReadDocument>& documents);

}  // namespace vertretungsbot::import
