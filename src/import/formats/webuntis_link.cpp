#include "import/formats/webuntis_link.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "common/ascii.hpp"
#include "http/base_url.hpp"
#include "http/shown_url.hpp"

namespace vertretungsbot::import {
namespace {

constexpr std::string_view kMonitorPath = "/webuntis/monitor";

Error NotAMonitorLink(std::string_view link) {
  return Error("\"" + http::HidePassword(link) +
               "\" is no WebUntis monitor link, which reads "
               "https://SERVER/WebUntis/monitor?school=SCHOOL&monitorType=subst&format=LIST "
               "(the link the school's screens open)");
}

// The value of the last parameter named `key` (ASCII case ignored).
std::optional<std::string> Parameter(const http::BaseUrl& url, std::string_view key) {
  std::optional<std::string> value;
  for (const http::QueryParameter& parameter : url.query) {
    if (EqualsIgnoringAsciiCase(parameter.key, key)) {
      value = parameter.value;
    }
  }
  return value;
}

bool IsUnreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// The school as a query value: every byte but the unreserved ones as %XX, a
// blank too, so that no server can take it for anything else.
std::string QueryEscaped(std::string_view text) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    if (IsUnreserved(c)) {
      out += c;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[byte >> 4U];
      out += kHex[byte & 0xFU];
    }
  }
  return out;
}

}  // namespace

Result<MonitorLink> ParseMonitorLink(std::string_view link) {
  const Result<http::BaseUrl> parsed = http::ParseBaseUrl(link);
  if (!parsed) {
    return tl::unexpected(NotAMonitorLink(link));
  }
  const http::BaseUrl& url = *parsed;
  if (url.userInfo) {
    return Fail("the monitor link \"" + http::HidePassword(link) +
                "\" holds a user name or password, but the public monitor needs no account: "
                "give the link without them");
  }
  if ((url.scheme != "https" && url.scheme != "http") || url.hostPort.empty()) {
    return tl::unexpected(NotAMonitorLink(link));
  }
  std::string_view path = url.path;
  if (path.ends_with('/')) {
    path.remove_suffix(1);
  }
  if (path.size() < kMonitorPath.size() ||
      !EqualsIgnoringAsciiCase(path.substr(path.size() - kMonitorPath.size()), kMonitorPath)) {
    return tl::unexpected(NotAMonitorLink(link));
  }
  const std::optional<std::string> type = Parameter(url, "monitorType");
  const std::optional<std::string> format = Parameter(url, "format");
  if ((type && !EqualsIgnoringAsciiCase(*type, "subst")) || !format || format->empty()) {
    return tl::unexpected(NotAMonitorLink(link));
  }

  MonitorLink monitor;
  monitor.base = url.scheme + "://" + url.hostPort +
                 std::string(path.substr(0, path.size() - std::string_view("/monitor").size()));
  monitor.school = Parameter(url, "school").value_or("");
  monitor.format = *format;
  const std::string query = monitor.school.empty() ? "" : "?school=" + QueryEscaped(monitor.school);
  monitor.settingsUrl = monitor.base + "/monitor/substitution/format" + query;
  monitor.dataUrl = monitor.base + "/monitor/substitution/data" + query;
  return monitor;
}

}  // namespace vertretungsbot::import
