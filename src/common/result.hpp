#pragma once

#include <string>
#include <utility>

#include <tl/expected.hpp>

namespace vertretungsbot {

// An error carries the text that the log shows, complete and unchanged by the
// layers it passes through.
class Error {
 public:
  explicit Error(std::string text) : text_(std::move(text)) {}

  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

template <typename T>
using Result = tl::expected<T, Error>;

inline tl::unexpected<Error> Fail(std::string text) {
  return tl::unexpected<Error>(Error(std::move(text)));
}

}  // namespace vertretungsbot

// Error propagation in one line, for any tl::expected whose error type the
// enclosing function returns as well:
//   VB_TRY(Step());                  returns Step()'s error, if any
//   VB_TRY_ASSIGN(value, Compute()); returns its error, or moves its value
//                                    into `value` (declared before)
#define VB_TRY(expression)                                      \
  do {                                                          \
    auto&& vbTryResult_ = (expression);                         \
    if (!vbTryResult_) {                                        \
      return ::tl::unexpected(std::move(vbTryResult_).error()); \
    }                                                           \
  } while (false)

#define VB_TRY_ASSIGN(target, expression)                       \
  do {                                                          \
    auto&& vbTryResult_ = (expression);                         \
    if (!vbTryResult_) {                                        \
      return ::tl::unexpected(std::move(vbTryResult_).error()); \
    }                                                           \
    (target) = std::move(*vbTryResult_);                        \
  } while (false)
