#pragma once

// The texts of the configuration decoder's failures: "yaml: line N: " before
// a problem that stops the reading, and the "yaml: unmarshal errors:" list of
// values that do not fit, collected in document order.

#include <cstddef>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "config/config_keys.hpp"
#include "config/yaml_events.hpp"

namespace vertretungsbot::config::decoding {

// "yaml: line N: "
std::string LinePrefix(std::size_t line);

// A scalar as an error line shows it: a long one cut.
std::string ShownValue(std::string_view value);

// How a mismatch line names what a value of `row` must be.
std::string Target(const KeyRow& row);

class UnmarshalErrors {
 public:
  // "line N: cannot unmarshal TAG `VALUE` into TARGET"; without the value for a collection.
  void Mismatch(std::size_t line, std::string_view tag, const std::string* value,
                std::string_view target);
  void Mismatch(NodeKind kind, std::size_t line, std::string_view target);
  // "line N: invalid value \"SHOWN\" for KEY (ALLOWED)"
  void Invalid(std::size_t line, std::string_view shown, const KeyRow& row);
  // "line N: PROBLEM"
  void Problem(std::size_t line, std::string_view problem) { ProblemAt(Mark(), line, problem); }

  // Where the next line goes; a mark stays valid while lines are only added.
  std::size_t Mark() const { return lines_.size(); }
  // "line N: PROBLEM" in its place among the lines that were there at `mark`.
  void ProblemAt(std::size_t mark, std::size_t line, std::string_view problem);

  bool Empty() const { return lines_.empty(); }
  // "yaml: unmarshal errors:" and the lines, each on its own.
  std::string Text() const { return "yaml: unmarshal errors:" + lines_; }

 private:
  std::string lines_;
};

}  // namespace vertretungsbot::config::decoding
