#pragma once

#include <string>
#include <string_view>

#include "common/result.hpp"
#include "plan/plan_argument.hpp"

namespace vertretungsbot::app {

// What --preview writes: the plain-text body that a run with these two plan
// arguments would send, and a line feed. Needs no configuration and no
// network. Fails with the error a run would log for the first day that
// cannot be decoded.
Result<std::string> PreviewText(const plan::PlanArguments& plan);

}  // namespace vertretungsbot::app
