#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "common/result.hpp"
#include "config/delivery.hpp"
#include "http/timeouts.hpp"
#include "matrix/client.hpp"
#include "plan/plan_argument.hpp"

namespace vertretungsbot::post {

// The plan delivered into `room` by a signed-in `client`: posted (in parts on
// a heavy day) or, with `updates`, found unchanged; with `updates: replace`
// today's earlier plans redacted, with `keep_days` the expired ones. Logs the
// lines of the parts and of the room's history itself; fails with the text of
// the step that failed.
//
// With kQuietUnlessTodaysPlan, for a plan without entries, nothing is posted
// (and "no entries for its classes: nothing posted" logged) unless, with
// `updates`, the room's history holds a plan of today: then the plan without
// entries follows it, as any changed plan does.
enum class EmptyPlan { kPosted, kQuietUnlessTodaysPlan };
Result<void> Deliver(matrix::HomeserverClient& client, const config::Room& room,
                     const plan::PlanArguments& plan, EmptyPlan empty = EmptyPlan::kPosted);

// A class room's part of a plan: the entries of both days that name one of
// its classes, in the wrapper's form (entry JSON, "-" for a day without).
struct ClassPlan {
  std::string today;
  std::string nextDay;
  std::size_t entries = 0;  // of both days

  plan::PlanArguments Arguments() const { return {today, nextDay, plan::PlanForm::kJson}; }
};
ClassPlan ClassPlanOf(const plan::DecodedPlan& plan, std::span<const std::string> classes);

// A class room's plan: the entries of both days of `plan` that name one of
// `room.Classes`, delivered into the room; quiet when there are none.
Result<void> DeliverClasses(matrix::HomeserverClient& client, const config::Room& room,
                            const plan::DecodedPlan& plan);

// Runs one delivery: create the client for `account`, sign in, Deliver into
// `room`, sign out. Writes the one line of a failed step itself, and "failed
// to log out: ..." when the logout fails; returns the exit status (0 sent, 1
// failed).
int SendMessage(const config::Account& account, const config::Room& room,
                const plan::PlanArguments& plan, const http::Timeouts& timeouts);

// The same into several rooms in one session: the whole plan into the first
// (config::RoomsOf), then each class room's plan. With one room of the whole
// plan it is the run above. Otherwise the plan is decoded once after the
// sign-in (a failure ends the run as it does there), every line about a
// room begins with "room ROOM_ID: ", and a room whose delivery fails does not
// stop the others; the run exits 1 when any failed.
int SendMessage(const config::Account& account, std::span<const config::Room> rooms,
                const plan::PlanArguments& plan, const http::Timeouts& timeouts);

// "room ROOM_ID: ", with which a run into several rooms begins each line about one.
std::string RoomLinePrefix(const config::Room& room);

}  // namespace vertretungsbot::post
