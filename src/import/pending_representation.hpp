#pragma once

#include "bot/representation.hpp"

// The plan entry under the name it is moving to.
namespace vertretungsbot::plan {
using bot::Representation;
}  // namespace vertretungsbot::plan
