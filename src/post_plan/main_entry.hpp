#pragma once

namespace vertretungsbot::post_plan {

// The whole process of vertretungsbot-post-plan: the usage, the two plan
// files checked and encoded, then vertretungsbot run in its place. Returns
// the exit status only when it does not run the tool.
int Main(int argc, const char* const* argv);

}  // namespace vertretungsbot::post_plan
