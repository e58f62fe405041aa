/*
 * Builds the text that a preview shows and the byte budget that decides whether it is shown in
 * parts. The plan is composed once and measured as canonical JSON. Only when it exceeds the budget
 * is it split, under the same composition time, and a plan that cannot be split is shown whole.
 */
#include "app/preview.hpp"

#include <optional>
#include <string_view>
#include <vector>

#include "app/session.hpp"
#include "content/message_content.hpp"
#include "homeserver/base_url.hpp"
#include "plan/message_text.hpp"
#include "plan/parts.hpp"

namespace vertretungsbot::app {
namespace {

// The user ID that a password login of `bot` is expected to give; empty when
// it cannot be told.
std::string ExpectedUserId(const config::Bot& bot) {
  if (bot.User.starts_with('@')) {
    return bot.User;
  }
  const Result<homeserver::BaseUrl> url = homeserver::ParseBaseUrl(bot.HomeserverUrl);
  if (!url || bot.User.empty()) {
    return {};
  }
  const std::string_view host = homeserver::HostOf(url->hostPort);
  return host.empty() ? std::string() : "@" + bot.User + ":" + std::string(host);
}

}  // namespace

Result<Preview> PreviewText(const plan::PlanArguments& plan, std::size_t budget) {
  plan::StampedMessage composed;
  VB_TRY_ASSIGN(composed, plan::ComposeStampedMessage(plan));
  content::MessageContent whole = content::BuildMessageContent(composed.msg);
  if (content::CanonicalJsonSize(whole) > budget) {
    std::optional<std::vector<content::MessageContent>> parts;
    VB_TRY_ASSIGN(parts, plan::SplitPlan(plan, composed.composedAt, budget));
    if (parts) {
      Preview preview{{}, parts->size()};
      for (const content::MessageContent& part : *parts) {
        // Each body already ends in a line feed, so this one puts an empty line between two parts
        // and none before the first.
        if (!preview.text.empty()) {
          preview.text += "\n";
        }
        preview.text += part.body + "\n";
      }
      return preview;
    }
  }
  return Preview{whole.body + "\n"};
}

std::size_t PreviewBudget(const config::Bot& bot) {
  // A token sign-in gives no user ID to work out here, so the budget is asked for with an empty
  // one.
  return plan::ContentBudget(bot.RoomId, SignsInWithToken(bot) ? "" : ExpectedUserId(bot));
}

// Without a configuration the room ID is unknown, so a filler of kLongestId characters takes its
// place.
std::size_t PreviewBudget() { return plan::ContentBudget(std::string(plan::kLongestId, '!'), ""); }

}  // namespace vertretungsbot::app
