#include "app/preview.hpp"

#include "app/message.hpp"

namespace vertretungsbot::app {

Result<std::string> PreviewText(std::string_view today, std::string_view nextDay) {
  std::string msg;
  VB_TRY_ASSIGN(msg, ComposeMessage(today, nextDay));
  return MessageEventContent(msg).body + "\n";
}

}  // namespace vertretungsbot::app
