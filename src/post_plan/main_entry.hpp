#pragma once

namespace vertretungsbot::post_plan {

// The whole process of vertretungsbot-post-plan: the usage, the two plan
// files checked (or the plan imported), then the post, in this process as
// vertretungsbot would make it, or where VERTRETUNGSBOT names a program, by
// that program run in its place. Returns the exit status unless it runs that
// program.
int Main(int argc, const char* const* argv);

}  // namespace vertretungsbot::post_plan
