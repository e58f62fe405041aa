#pragma once

// The events of a YAML stream, one at a time, as the configuration decoder
// reads them: libyaml stays behind this header.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace vertretungsbot::config::decoding {

enum class NodeKind : unsigned char { kScalar, kSequence, kMapping };

struct YamlEvent {
  enum Type : unsigned char {
    kScalar,
    kAlias,
    kSequenceStart,
    kMappingStart,
    kCollectionEnd,
    kDocumentEnd,  // the end of the first document, or of a stream without one
    kOther,        // the start of the stream or of a document
  };
  Type type = kOther;
  std::size_t line = 0;  // 1-based, where the event starts
  std::string anchor;    // a node's anchor, or the one an alias names
  std::string value;     // scalars: the text as written, after quoting and escapes
  // Scalars: the short tag, its own or the one the YAML 1.1 rules give a
  // plain scalar; quoted and block scalars are texts.
  std::string tag;
};

class YamlEventSource {
 public:
  explicit YamlEventSource(std::string_view yaml);
  ~YamlEventSource();
  YamlEventSource(const YamlEventSource&) = delete;
  YamlEventSource& operator=(const YamlEventSource&) = delete;

  // The next event. Fails with "yaml: line N: " (or just "yaml: " where the
  // reader knows no line) and libyaml's description of a syntax error, or
  // with "yaml: out of memory".
  Result<YamlEvent> Next();

 private:
  struct Parser;
  std::unique_ptr<Parser> parser_;
};

}  // namespace vertretungsbot::config::decoding
