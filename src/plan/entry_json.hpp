#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "plan/representation.hpp"

namespace vertretungsbot::plan {

// The entry JSON in both directions: a day is a JSON array of entry objects
// with the seven keys of kRepresentationFields. The poster reads it (from its
// arguments or from the wrapper's plan files), the importer writes it, and
// the wrapper looks in it for an entry that fills no field.

// The field that an entry's member named `key` fills: the field whose key it
// is exactly, else the one it equals under simple case folding ("HOUR"), else
// nullptr (the member is ignored).
const RepresentationField* FieldFor(std::string_view key);

// A day's entries from its JSON text. Fails with the JSON reader's syntax
// error, or with the first type mismatch of the document (the whole document
// is read for its syntax first).
Result<Day> DecodeEntries(std::string_view json);

// `text` with "&", "<" and ">" as the character references "&amp;", "&lt;"
// and "&gt;": the poster inserts plan values into its message as HTML.
std::string EscapeHtmlText(std::string_view text);

// One entry as the plan files hold it: a compact JSON object of all seven
// keys in the message's order, each value a text escaped as above.
std::string EntryJson(const Representation& entry);

// A plan file: a JSON array of EntryJson objects, one per line, and a final
// line feed; "[]\n" for a day without entries. UTF-8 without a BOM.
std::string PlanFileText(const Day& entries);

// Looks for the first entry of a day's JSON text that fills no field: an
// object none of whose keys is one of the seven, or a null. Gives "entry N has
// none of the keys hour, ...; WHAT" (WHAT: "it is null", "it is {}" or "its
// keys are ..." with the first ten keys), or nullopt when every entry fills a
// field or the text is no array (what else is wrong is the decoding's to
// say). Fails with the JSON reader's syntax error, `failedAt` then being the
// byte offset of the fault.
Result<std::optional<std::string>> EntryWithoutKeys(std::string_view json, std::size_t& failedAt);

}  // namespace vertretungsbot::plan
