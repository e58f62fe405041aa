/*
 * Turns libyaml's parser into a source of YamlEvent values that own their strings. The constructor
 * points the parser at the caller's bytes; each Next then parses one event, copies out what the
 * decoder needs and frees libyaml's own event. Errors come back as failed results, and a parser
 * that could not be set up is reported by Next, as the constructor cannot return one. The bytes
 * are not copied, so they must stay alive as long as Next is called.
 */
#include "config/yaml_events.hpp"

#include <yaml.h>

#include <string>
#include <string_view>

#include "config/decode_errors.hpp"
#include "config/yaml_scalar.hpp"

namespace vertretungsbot::config::decoding {
namespace {

// libyaml leaves a missing tag or anchor null, and a string_view must not be built from a null
// pointer.
std::string_view AsText(const yaml_char_t* text) {
  return text == nullptr ? std::string_view()
                         : std::string_view(reinterpret_cast<const char*>(text));
}

struct EventGuard {
  yaml_event_t* event;
  ~EventGuard() { yaml_event_delete(event); }
};

// A written tag wins over the look of the value, and only plain style is resolved by look: 5 is
// !!int, but "5" in quotes is !!str.
std::string ScalarTag(const yaml_event_t& event, std::string_view value) {
  const auto& scalar = event.data.scalar;
  if (scalar.tag != nullptr) {
    std::string shortTag = ShortTag(AsText(scalar.tag));
    // "!" alone is the non-specific tag: a text, whatever it looks like.
    return shortTag == "!" ? std::string(kStrTag) : shortTag;
  }
  if (scalar.style == YAML_PLAIN_SCALAR_STYLE) {
    return std::string(PlainScalarTag(value));
  }
  return std::string(kStrTag);
}

std::string SyntaxDescription(const yaml_parser_t& parser) {
  std::string problem;
  if (parser.problem != nullptr) {
    problem = parser.problem;
  } else if (parser.error == YAML_MEMORY_ERROR) {
    problem = "out of memory";
  } else {
    problem = "unknown syntax problem";
  }
  if (parser.error == YAML_SCANNER_ERROR || parser.error == YAML_PARSER_ERROR) {
    // libyaml counts lines from 0, messages from 1.
    return LinePrefix(parser.problem_mark.line + 1) + problem;
  }
  return "yaml: " + problem;  // the reader counts bytes, not lines
}

}  // namespace

struct YamlEventSource::Parser {
  yaml_parser_t parser{};
  // Set only after a successful setup, so that the destructor never deletes a parser that was not
  // initialized.
  bool initialized = false;
  ~Parser() {
    if (initialized) {
      yaml_parser_delete(&parser);
    }
  }
};

YamlEventSource::YamlEventSource(std::string_view yaml) : parser_(std::make_unique<Parser>()) {
  if (yaml_parser_initialize(&parser_->parser) != 0) {
    parser_->initialized = true;
    yaml_parser_set_input_string(&parser_->parser,
                                 reinterpret_cast<const unsigned char*>(yaml.data()), yaml.size());
  }
}

YamlEventSource::~YamlEventSource() = default;

Result<YamlEvent> YamlEventSource::Next() {
  if (!parser_->initialized) {
    return Fail("yaml: out of memory");
  }
  yaml_event_t event;
  if (yaml_parser_parse(&parser_->parser, &event) == 0) {
    return Fail(SyntaxDescription(parser_->parser));
  }
  // Frees the event on leaving the function, so every string must be copied into `read` before
  // that.
  const EventGuard guard{&event};
  YamlEvent read;
  read.line = event.start_mark.line + 1;
  switch (event.type) {
    case YAML_STREAM_END_EVENT:
    case YAML_DOCUMENT_END_EVENT:
      read.type = YamlEvent::kDocumentEnd;  // a second document is never looked at
      break;
    case YAML_SCALAR_EVENT: {
      const auto& scalar = event.data.scalar;
      read.type = YamlEvent::kScalar;
      // Copied by length, as an escape in a quoted scalar can put a NUL byte into the value.
      read.value.assign(reinterpret_cast<const char*>(scalar.value), scalar.length);
      read.tag = ScalarTag(event, read.value);
      read.anchor = AsText(scalar.anchor);
      break;
    }
    case YAML_ALIAS_EVENT:
      read.type = YamlEvent::kAlias;
      read.anchor = AsText(event.data.alias.anchor);
      break;
    case YAML_SEQUENCE_START_EVENT:
      read.type = YamlEvent::kSequenceStart;
      read.anchor = AsText(event.data.sequence_start.anchor);
      break;
    case YAML_MAPPING_START_EVENT:
      read.type = YamlEvent::kMappingStart;
      read.anchor = AsText(event.data.mapping_start.anchor);
      break;
    case YAML_SEQUENCE_END_EVENT:
    case YAML_MAPPING_END_EVENT:
      read.type = YamlEvent::kCollectionEnd;
      break;
    // The starts of the stream and of a document keep the default kOther.
    default:
      break;
  }
  return read;
}

}  // namespace vertretungsbot::config::decoding
