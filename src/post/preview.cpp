/*
 * Composes the message for two plan arguments and renders it as printable text, measured against a
 * byte budget that PreviewBudget can supply. Content within the budget stays one message; only
 * larger content goes to SplitPlan. The budget follows from the room ID and the user ID, and the
 * latter is worked out from the configuration without signing in.
 */
#include "post/preview.hpp"

#include <optional>
#include <string_view>
#include <vector>

#include "http/base_url.hpp"
#include "message/message_content.hpp"
#include "plan/message_text.hpp"
#include "plan/parts.hpp"
#include "post/session.hpp"

namespace vertretungsbot::post {
namespace {

// The user ID that a password login of `account` is expected to give; empty when
// it cannot be told.
std::string ExpectedUserId(const config::Account& account) {
  if (account.User.starts_with('@')) {
    return account.User;
  }
  const Result<http::BaseUrl> url = http::ParseBaseUrl(account.HomeserverUrl);
  if (!url || account.User.empty()) {
    return {};
  }
  const std::string_view host = http::HostOf(url->hostPort);
  return host.empty() ? std::string() : "@" + account.User + ":" + std::string(host);
}

}  // namespace

Result<Preview> PreviewText(const plan::PlanArguments& plan, std::size_t budget) {
  plan::StampedMessage composed;
  VB_TRY_ASSIGN(composed, plan::ComposeStampedMessage(plan));
  message::MessageContent whole = message::BuildMessageContent(composed.html);
  if (message::CanonicalJsonSize(whole) > budget) {
    std::optional<std::vector<message::MessageContent>> parts;
    VB_TRY_ASSIGN(parts, plan::SplitPlan(plan, composed.composedAt, budget));
    // An empty optional means that the plan cannot be split; control then falls through to the
    // single message, although it exceeds the budget.
    if (parts) {
      Preview preview{{}, parts->size()};
      for (const message::MessageContent& part : *parts) {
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

std::size_t PreviewBudget(const config::Account& account, const config::Room& room) {
  // An empty user ID makes ContentBudget reckon with the longest one, so an ID that cannot be told
  // is covered too.
  return plan::ContentBudget(room.RoomId, SignsInWithToken(account) ? "" : ExpectedUserId(account));
}

std::size_t PreviewBudget() { return plan::ContentBudget(std::string(plan::kLongestId, '!'), ""); }

}  // namespace vertretungsbot::post
