#pragma once

#include <string>
#include <utility>

#include <tl/expected.hpp>

namespace vertretungsbot {

// An error carries the text that the log shows, complete and unchanged by the
// layers it passes through.
struct Error {
  std::string text;
};

template <typename T>
using Result = tl::expected<T, Error>;

inline tl::unexpected<Error> Fail(std::string text) {
  return tl::unexpected<Error>(Error{std::move(text)});
}

}  // namespace vertretungsbot
