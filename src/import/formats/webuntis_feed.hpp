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

// Three requests, each a POST through `fetcher`: the settings of the link's
// list, then the data of options.days.today and of options.days.nextDay. Gives
// one document per day asked, named "DATA-URL (YYYY-MM-DD)", its rows dated
// as the answer says. Fails, before any request, for a link that is no
// monitor link or holds credentials (ParseMonitorLink); then, the request's
// URL in front: with the fetcher's failure, "WebUntis sent the request on to
// URL, ...: the list ... is not public" for a redirect that is not followed,
// "the server answered STATUS: CAUSES" for any status but 200, or as
// ReadMonitorSettings and ReadMonitorDay fail.
Result<std::vector<ReadDocument>> ReadWebUntisMonitor(std::string_view link,
                                                      const ReadOptions& options,
                                                      const Fetcher& fetcher);

// What --explain shows of the documents: each list's settings as read and its
// columns, and each answer's day, lastUpdate and entries.
std::string WebUntisExplainText(const std::vector<ReadDocument>& documents);

}  // namespace vertretungsbot::import
