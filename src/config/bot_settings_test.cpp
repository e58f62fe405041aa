// The "rooms" key of "bot": read by both readers alike, its problems in the
// one list of unmarshal errors.

#include <gtest/gtest.h>

#include <string>

#include "config/config.hpp"
#include "config/load_config.hpp"

namespace vertretungsbot::config {
namespace {

// "ROOM_ID=CLASS,CLASS ROOM_ID=CLASS", or "none".
std::string DescribeRooms(const Bot& bot) {
  std::string out;
  for (const ClassRoom& room : bot.Rooms) {
    // The check is on the whole text so far, so only the first room goes without a blank before
    // it.
    out += (out.empty() ? "" : " ") + room.RoomId + "=";
    for (std::size_t i = 0; i < room.Classes.size(); ++i) {
      out += (i == 0 ? "" : ",") + room.Classes[i];
    }
  }
  return out.empty() ? "none" : out;
}

// The accepted forms, and what becomes of the rooms when "rooms", "room_id" or "bot" is given more
// than once. A list or null under "rooms" starts over, while a second "bot" mapping changes only
// the keys it names.
TEST(RoomsSettingTest, ReadsTheRoomsInOrder) {
  struct Case {
    const char* name;
    std::string input;
    std::string want;
  };
  // The two cases of dropped items need the builder to drop its own list of ended items together
  // with the rooms; otherwise it would ask about item 0 of an empty list when the document ends.
  // The case before them shows that the comparison with room_id waits for the end: "!a:x" clashes
  // at first, but the second "bot" makes room_id "!b:x".
  const Case cases[] = {
      {"block form",
       "bot:\n  room_id: \"!all:x\"\n  rooms:\n"
       "    - room_id: \"!a:x\"\n      classes: [05A3, 05b3]\n"
       "    - room_id: '!q:x'\n      classes:\n        - Q1*\n        - (Q2A)\n",
       "!a:x=05A3,05b3 !q:x=Q1*,(Q2A)"},
      {"flow form, one class as a text", "bot: {rooms: [{room_id: '!a:x', classes: 5*}]}",
       "!a:x=5*"},
      {"unknown keys of an item are ignored",
       "bot: {rooms: [{room_id: '!a:x', classes: [7], name: Klasse 7, Classes: [8]}]}", "!a:x=7"},
      {"a later rooms replaces the earlier",
       "bot: {rooms: [{room_id: '!a:x', classes: [7]}], rooms: [{room_id: '!b:x', classes: [8]}]}",
       "!b:x=8"},
      {"null or empty is none", "bot: {rooms: [{room_id: '!a:x', classes: [7]}], rooms: ~}",
       "none"},
      {"an empty list", "bot: {rooms: []}", "none"},
      {"a later bot keeps them", "bot: {rooms: [{room_id: '!a:x', classes: [7]}]}\nbot: {user: u}",
       "!a:x=7"},
      {"scalar aliases", "r: &r '!a:x'\nc: &c 7C\nbot: {rooms: [{room_id: *r, classes: [*c, 8]}]}",
       "!a:x=7C,8"},
      {"absent", "bot: {room_id: '!all:x'}", "none"},
      {"room_id as the last key given leaves it",
       "bot: {room_id: '!a:x', rooms: [{room_id: '!a:x', classes: [7]}]}\nbot: {room_id: '!b:x'}",
       "!a:x=7"},
      {"the items dropped with their rooms",
       "bot: {room_id: '!a:x', rooms: [{room_id: '!a:x', classes: [7]}], rooms: ~}", "none"},
      {"the items dropped with their bot",
       "bot: {room_id: '!a:x', rooms: [{room_id: '!a:x', classes: [7]}]}\nbot: ~", "none"},
  };
  for (const Case& c : cases) {
    // Names the case in a failure's output, which would otherwise show only the lines shared by
    // all cases.
    SCOPED_TRACE(c.name);
    for (const Sections sections : {Sections::kBot, Sections::kAll}) {
      const Result<Config> config = ParseConfig(c.input, sections);
      // Stops the test here, since the Config below may be read only when parsing succeeded; the
      // error's text then tells what was refused.
      ASSERT_TRUE(config) << config.error().Text();
      EXPECT_EQ(DescribeRooms(config->Bot), c.want);
    }
  }
}

TEST(RoomsSettingTest, NamesTheItemOfEveryProblem) {
  struct Case {
    const char* name;
    std::string input;
    std::string want;
  };
  // Ends in the indent of the first problem; each further one is joined with a line break and the
  // same indent.
  const std::string kTypes = "failed to unmarshal config yaml: unmarshal errors:\n  ";
  // What the row expects, as printed after "for" when a value is invalid and after "into" when it
  // is of the wrong kind; kClasses is used likewise.
  const std::string kRoomId = "room_id (a room ID such as !abc:example.org, in quotes)";
  const std::string kClasses =
      "classes (a class name or a list of class names, such as 05A3 or Q1*)";
  const std::string kWholePlan =
      "names the room of room_id, which receives the whole plan: give its classes a room of "
      "their own";
  // An item's line is the one its mapping starts on, and its number counts mappings only: among
  // the values of the wrong kind the third entry is "item 1", because a text and a list stand
  // before it. An invalid room_id leaves the item without one, hence two lines for each such item.
  // Of the class names, 5D is accepted, so no "has no classes" follows. With "!a:x" listed twice
  // and also the later room_id, item 1 gets the whole-plan problem, while item 2 keeps its
  // repetition problem alone.
  const Case cases[] = {
      {"a room named twice",
       "bot:\n  rooms:\n    - room_id: '!a:x'\n      classes: [5A]\n"
       "    - room_id: '!b:x'\n      classes: [5B]\n"
       "    - room_id: '!a:x'\n      classes: [5C]\n",
       kTypes + "line 7: rooms item 3 (\"!a:x\") names the room of rooms item 1 again: give each "
                "room one item"},
      {"the room of room_id, given before or after",
       "bot:\n  room_id: '!b:x'\n  rooms:\n    - room_id: '!a:x'\n      classes: [5A]\n"
       "    - room_id: '!all:x'\n      classes: [5B]\n    - room_id: '!c:x'\n"
       "  room_id: '!all:x'\n",
       kTypes + "line 6: rooms item 2 (\"!all:x\") " + kWholePlan +
           "\n  line 8: rooms item 3 (\"!c:x\") has no classes"},
      {"the room of room_id in the rooms that replace others",
       "bot:\n  room_id: '!a:x'\n  rooms: [{room_id: '!b:x', classes: [5A]}]\n"
       "  rooms: [{room_id: '!a:x', classes: [5B]}]\n",
       kTypes + "line 4: rooms item 1 (\"!a:x\") " + kWholePlan},
      {"the room of room_id from a later or aliased bot",
       "b: &b {room_id: '!a:x'}\n"
       "bot: {rooms: [{room_id: '!a:x', classes: [5A]}, {room_id: '!a:x', classes: [5B]}]}\n"
       "bot: *b\n",
       kTypes + "line 2: rooms item 1 (\"!a:x\") " + kWholePlan +
           "\n  line 2: rooms item 2 (\"!a:x\") names the room of rooms item 1 again: give "
           "each room one item"},
      {"no classes, empty classes, null classes",
       "bot:\n  rooms:\n    - room_id: '!a:x'\n    - {room_id: '!b:x', classes: []}\n"
       "    - {room_id: '!c:x', classes: ~}\n",
       kTypes + "line 3: rooms item 1 (\"!a:x\") has no classes\n"
                "  line 4: rooms item 2 (\"!b:x\") has no classes\n"
                "  line 5: rooms item 3 (\"!c:x\") has no classes"},
      {"no room_id", "bot: {rooms: [{classes: [5A]}]}",
       kTypes + "line 1: rooms item 1 has no room_id"},
      {"not a room ID",
       "bot:\n  rooms:\n    - room_id: '#klasse5a:x'\n      classes: [5A]\n"
       "    - room_id: '!nocolon'\n      classes: [5B]\n"
       "    - room_id: '!:x'\n      classes: [5C]\n"
       "    - room_id: '!a b:x'\n      classes: [5D]\n",
       kTypes + "line 3: invalid value \"#klasse...\" for " + kRoomId +
           "\n"
           "  line 3: rooms item 1 has no room_id\n"
           "  line 5: invalid value \"!nocolon\" for " +
           kRoomId +
           "\n"
           "  line 5: rooms item 2 has no room_id\n"
           "  line 7: invalid value \"!:x\" for " +
           kRoomId +
           "\n"
           "  line 7: rooms item 3 has no room_id\n"
           "  line 9: invalid value \"!a b:x\" for " +
           kRoomId +
           "\n"
           "  line 9: rooms item 4 has no room_id"},
      {"class names that can never match",
       "bot: {rooms: [{room_id: '!a:x', classes: ['5A, 5B', '', ' 5C', 5D]}]}",
       kTypes + "line 1: invalid value \"5A, 5B\" for " + kClasses +
           "\n  line 1: invalid value \"\" for " + kClasses +
           "\n  line 1: invalid value \" 5C\" for " + kClasses},
      {"values of the wrong kind",
       "bot:\n  rooms: '!a:x'\n  rooms:\n    - '!a:x'\n    - [5A]\n"
       "    - {room_id: [x], classes: {a: b}}\n",
       kTypes +
           "line 2: cannot unmarshal !!str `!a:x` into rooms (a list of mappings of room_id "
           "and classes)\n"
           "  line 4: cannot unmarshal !!str `!a:x` into rooms (a mapping of room_id and "
           "classes)\n"
           "  line 5: cannot unmarshal !!seq into rooms (a mapping of room_id and classes)\n"
           "  line 6: cannot unmarshal !!seq into " +
           kRoomId + "\n  line 6: cannot unmarshal !!map into " + kClasses +
           "\n  line 6: rooms item 1 has no room_id"},
      {"aliases to lists or mappings",
       "l: &l [5A]\nm: &m {room_id: '!a:x', classes: [5A]}\n"
       "bot: {rooms: [*m, {room_id: '!b:x', classes: *l}]}\nr: &r [{room_id: '!c:x', classes: "
       "[1]}]\nbot: {rooms: *r}\n",
       kTypes + "line 3: an alias cannot stand for a list or mapping in rooms: write it out\n"
                "  line 3: an alias cannot stand for a list or mapping in rooms: write it out\n"
                "  line 3: rooms item 1 (\"!b:x\") has no classes\n"
                "  line 5: an alias cannot stand for a list or mapping in rooms: write it out"},
      {"an aliased bot cannot hold rooms",
       "b: &b {rooms: [{room_id: '!a:x', classes: [1]}], rooms: x}\nbot: *b\n",
       kTypes + "line 1: cannot unmarshal !!seq into rooms (a list of mappings of room_id and "
                "classes)\n"
                "  line 1: invalid value \"x\" for rooms (a list of mappings of room_id and "
                "classes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reader of "bot" alone keeps no content of an anchored list while the full reader does,
    // so the alias cases would show a difference here.
    for (const Sections sections : {Sections::kBot, Sections::kAll}) {
      const Result<Config> config = ParseConfig(c.input, sections);
      // Must hold before the error is read; it also catches an input that is wrongly accepted.
      ASSERT_FALSE(config);
      EXPECT_EQ(config.error().Text(), c.want);
    }
  }
}

}  // namespace
}  // namespace vertretungsbot::config
