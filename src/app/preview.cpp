#include "app/preview.hpp"

#include "content/message_content.hpp"
#include "plan/message_text.hpp"

namespace vertretungsbot::app {

Result<std::string> PreviewText(const plan::PlanArguments& plan) {
  plan::StampedMessage composed;
  VB_TRY_ASSIGN(composed, plan::ComposeStampedMessage(plan));
  return content::BuildMessageContent(composed.msg).body + "\n";
}

}  // namespace vertretungsbot::app
