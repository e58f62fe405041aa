#pragma once

#include <string>
#include <string_view>

namespace vertretungsbot::config {

inline constexpr std::string_view kNullTag = "!!null";
inline constexpr std::string_view kStrTag = "!!str";

// The short tag that the YAML 1.1 rules give an untagged plain scalar:
// !!null, !!bool, !!int, !!float or !!str. Quoted and block scalars are
// always !!str; that is the caller's business.
std::string_view PlainScalarTag(std::string_view value);

// "tag:yaml.org,2002:NAME" as "!!NAME"; any other tag unchanged.
std::string ShortTag(std::string_view tag);

}  // namespace vertretungsbot::config
