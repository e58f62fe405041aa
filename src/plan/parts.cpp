#include "plan/parts.hpp"

#include <algorithm>
#include <utility>

#include "json/canonical_size.hpp"
#include "message/plain_text.hpp"
#include "plan/message_text.hpp"

namespace vertretungsbot::plan {
namespace {

using message::MessageContent;
using Entries = std::span<const Representation>;

// The homeserver's own fields of an event (the IDs of the events before it and
// of those that authorise it, hashes, signatures, time stamps) took 649 bytes
// in a test room; this leaves room for more of them and for longer names.
constexpr std::size_t kHomeserverFields = 1024;

// The label of the messages that measure an entry or a part's fixed bytes.
constexpr PartLabel kProbeLabel{1, 1};

// How often the split by measure may come out with another number of parts
// than its labels said before it gives up.
constexpr int kMeasuredRounds = 4;

// Both days as one sequence of entries, today's first; a part is a range of it.
class Plan {
 public:
  Plan(Entries today, Entries nextDay, std::time_t composedAt)
      : today_(today), nextDay_(nextDay), composedAt_(composedAt) {}

  Entries Today() const { return today_; }
  Entries NextDay() const { return nextDay_; }
  std::size_t Size() const { return today_.size() + nextDay_.size(); }

  // The content of the part that holds the entries [begin, end).
  MessageContent Part(std::size_t begin, std::size_t end, PartLabel label) const {
    const std::size_t split = today_.size();
    const std::size_t todayBegin = std::min(begin, split);
    const std::size_t nextBegin = std::max(begin, split);
    return Content(today_.subspan(todayBegin, std::min(end, split) - todayBegin),
                   nextDay_.subspan(nextBegin - split, std::max(end, split) - nextBegin), label);
  }

  // The content of a message of these entries alone, for measuring.
  MessageContent Content(Entries today, Entries nextDay, PartLabel label) const {
    return message::BuildMessageContent(ComposeMessagePart(today, nextDay, composedAt_, label));
  }

 private:
  Entries today_;
  Entries nextDay_;
  std::time_t composedAt_;
};

// The bytes of the entry's values as the contents of canonical JSON strings;
// nullopt unless the plain-text body shows each as the HTML holds it.
std::optional<std::size_t> ValueBytes(const Representation& entry) {
  std::size_t bytes = 0;
  for (const RepresentationField& field : kRepresentationFields) {
    const std::string& value = entry.*(field.member);
    if (!message::RendersUnchanged(value)) {
      return std::nullopt;
    }
    bytes += json::CanonicalStringSize(value) - 2;
  }
  return bytes;
}

// a - b, or 0 where markup made a message with an entry smaller than one
// without (the model is checked by measure anyway).
std::size_t Difference(std::size_t a, std::size_t b) { return a > b ? a - b : 0; }

// The label's text stands in the first heading and in the plain-text body.
std::size_t LabelBytes(PartLabel label) { return 2 * PartHeadingSuffix(label).size(); }

// The bytes of a part as what a message takes besides its entries plus the
// entries' own bytes, each counted from its values or, where they hold markup,
// measured in a message of its own. Exact while every entry's markup ends
// within the entry, as it does in ordinary plans; the parts it picks are built
// and measured before they count.
class SizeModel {
 public:
  explicit SizeModel(const Plan& plan) : todaySize_(plan.Today().size()) {
    const auto size = [&plan](Entries todayEntries, Entries nextDayEntries) {
      return message::CanonicalJsonSize(plan.Content(todayEntries, nextDayEntries, kProbeLabel));
    };
    // Two empty entries take one empty entry's bytes more than one does.
    const Representation empty[2];
    const Entries one(empty, 1);
    const Entries two(empty, 2);
    const std::size_t todayOne = size(one, {});
    const std::size_t todayEntry = size(two, {}) - todayOne;
    const std::size_t nextDayOne = size({}, one);
    const std::size_t nextDayEntry = size({}, two) - nextDayOne;
    // With the probe's label in them; an entry's own bytes are the same without.
    const std::size_t todayFixed = todayOne - todayEntry;
    const std::size_t nextDayFixed = nextDayOne - nextDayEntry;
    const std::size_t bothFixed = size(one, one) - todayEntry - nextDayEntry;

    // An entry's own bytes: an empty entry's and, where each value renders
    // unchanged, each value once in the HTML and once in the body; otherwise
    // measured in a message of its own.
    const auto entryBytes = [&](Entries entry, bool today) {
      if (const std::optional<std::size_t> valueBytes = ValueBytes(entry.front())) {
        return (today ? todayEntry : nextDayEntry) + 2 * *valueBytes;
      }
      return today ? Difference(size(entry, {}), todayFixed)
                   : Difference(size({}, entry), nextDayFixed);
    };
    prefix_.reserve(plan.Size() + 1);
    prefix_.push_back(0);
    for (std::size_t i = 0; i < plan.Today().size(); ++i) {
      prefix_.push_back(prefix_.back() + entryBytes(plan.Today().subspan(i, 1), true));
    }
    for (std::size_t i = 0; i < plan.NextDay().size(); ++i) {
      prefix_.push_back(prefix_.back() + entryBytes(plan.NextDay().subspan(i, 1), false));
    }
    const std::size_t probeLabel = LabelBytes(kProbeLabel);
    todayFixed_ = todayFixed - probeLabel;
    nextDayFixed_ = nextDayFixed - probeLabel;
    bothFixed_ = bothFixed - probeLabel;
  }

  // The bytes of the part [begin, end) whose label takes `labelBytes`.
  std::size_t PartSize(std::size_t begin, std::size_t end, std::size_t labelBytes) const {
    const bool today = begin < todaySize_;
    const bool nextDay = end > todaySize_;
    const std::size_t fixed = today && nextDay ? bothFixed_ : today ? todayFixed_ : nextDayFixed_;
    return fixed + labelBytes + prefix_[end] - prefix_[begin];
  }

 private:
  std::size_t todaySize_;
  std::size_t todayFixed_ = 0;
  std::size_t nextDayFixed_ = 0;
  std::size_t bothFixed_ = 0;
  std::vector<std::size_t> prefix_;  // prefix_[i]: the bytes of the entries before i
};

// Where each of `count` parts ends when each, in order, takes as many entries
// as fit in `limit` by the model while leaving one for each part after it;
// empty when the entries do not all fit so.
std::vector<std::size_t> ModelEnds(const SizeModel& model, std::size_t entries, int count,
                                   std::size_t limit) {
  std::vector<std::size_t> ends;
  std::size_t begin = 0;
  for (int number = 1; number <= count; ++number) {
    const std::size_t labelBytes = LabelBytes({number, count});
    const std::size_t last = entries - static_cast<std::size_t>(count - number);
    std::size_t end = begin;
    while (end < last && model.PartSize(begin, end + 1, labelBytes) <= limit) {
      ++end;
    }
    if (end == begin) {
      return {};
    }
    ends.push_back(end);
    begin = end;
  }
  if (begin != entries) {
    return {};
  }
  return ends;
}

// The split that the model finds for the fewest parts, the largest part as
// small as it can be; empty when the model finds none.
std::vector<std::size_t> EvenModelEnds(const SizeModel& model, std::size_t entries,
                                       std::size_t budget) {
  // An entry too large for a part of its own fits no more parts either.
  const std::size_t narrowestLabel = LabelBytes({1, 2});
  for (std::size_t i = 0; i < entries; ++i) {
    if (model.PartSize(i, i + 1, narrowestLabel) > budget) {
      return {};
    }
  }
  for (int count = 2; static_cast<std::size_t>(count) <= entries; ++count) {
    std::vector<std::size_t> ends = ModelEnds(model, entries, count, budget);
    if (ends.empty()) {
      continue;
    }
    // Greedy parts within a limit are the evenest at the least limit that
    // still lets them fit.
    std::size_t low = 0;
    std::size_t high = budget;
    while (low < high) {
      const std::size_t limit = low + (high - low) / 2;
      if (std::vector<std::size_t> within = ModelEnds(model, entries, count, limit);
          within.empty()) {
        low = limit + 1;
      } else {
        high = limit;
        ends = std::move(within);
      }
    }
    return ends;
  }
  return {};
}

// Step one, the size model: the parts that EvenModelEnds picks, built and
// measured; empty unless each fits in the budget. The model counts a part's
// bytes from its entries' values without composing anything, which is what
// makes it cheap to find the fewest and evenest parts: that search tries
// many splits, and building each would cost a whole message per try. It is
// exact for ordinary plans, where every entry's markup ends within the
// entry; a value with markup left open (a list, a quote, a comment) changes
// how the entries after it render, which no per-entry count can know. So
// what the model picks only counts once it was built and measured.
std::vector<MessageContent> ModelledParts(const Plan& plan, const std::vector<std::size_t>& ends,
                                          std::size_t budget) {
  std::vector<MessageContent> parts;
  const int count = static_cast<int>(ends.size());
  std::size_t begin = 0;
  for (const std::size_t end : ends) {
    MessageContent part = plan.Part(begin, end, {static_cast<int>(parts.size()) + 1, count});
    if (message::CanonicalJsonSize(part) > budget) {
      return {};
    }
    parts.push_back(std::move(part));
    begin = end;
  }
  return parts;
}

// The part from `begin` that holds the most entries, up to `last`, that still
// fit in the budget by measure, its end sought from `guess` on; nullopt when
// not even one entry fits. Every end it settles on was measured, so that it
// holds even where markup makes sizes jump.
std::optional<std::pair<std::size_t, MessageContent>> LargestFittingPart(
    const Plan& plan, std::size_t begin, std::size_t last, std::size_t guess, PartLabel label,
    std::size_t budget) {
  std::optional<std::pair<std::size_t, MessageContent>> best;
  const auto fits = [&](std::size_t end) {
    MessageContent part = plan.Part(begin, end, label);
    if (message::CanonicalJsonSize(part) > budget) {
      return false;
    }
    best.emplace(end, std::move(part));
    return true;
  };
  // `low` fits (or is `begin`), `high` does not (or lies beyond `last`).
  std::size_t low = begin;
  std::size_t high = last + 1;
  std::size_t step = 1;
  std::size_t probe = std::clamp(guess, begin + 1, last);
  if (fits(probe)) {
    for (low = probe; low < last; step *= 2) {
      probe = std::min(low + step, last);
      if (!fits(probe)) {
        high = probe;
        break;
      }
      low = probe;
    }
  } else {
    for (high = probe; high > begin + 1; step *= 2) {
      probe = high - std::min(step, high - begin - 1);
      if (fits(probe)) {
        low = probe;
        break;
      }
      high = probe;
    }
  }
  while (high - low > 1) {
    const std::size_t middle = low + (high - low) / 2;
    if (fits(middle)) {
      low = middle;
    } else {
      high = middle;
    }
  }
  return best;
}

// Parts that each take, in order, as many entries as fit by measure, labelled
// as `count` parts and leaving an entry for each of those after it; there may
// be more than `count` of them. Empty when an entry does not fit by itself.
std::vector<MessageContent> MeasuredParts(const Plan& plan, const SizeModel& model, int count,
                                          std::size_t budget) {
  std::vector<MessageContent> parts;
  std::size_t begin = 0;
  while (begin < plan.Size()) {
    const int number = static_cast<int>(parts.size()) + 1;
    const std::size_t later = static_cast<std::size_t>(std::max(count - number, 0));
    const std::size_t last = std::max(plan.Size() - std::min(later, plan.Size()), begin + 1);
    const std::size_t labelBytes = LabelBytes({number, count});
    std::size_t guess = begin + 1;
    while (guess < last && model.PartSize(begin, guess + 1, labelBytes) <= budget) {
      ++guess;
    }
    auto part = LargestFittingPart(plan, begin, last, guess, {number, count}, budget);
    if (!part) {
      return {};
    }
    begin = part->first;
    parts.push_back(std::move(part->second));
  }
  return parts;
}

// Step two, the measured fallback, for the plans that made the model wrong:
// split by measure alone, each part as large as fits, relabelling until the
// labels name as many parts as came out (`count` is where it starts). Every
// size it relies on was measured, so its parts fit whatever the markup does;
// it gives up the model's evenness and costs a built message per probe, which
// is why it runs only where the model's parts did not fit. nullopt when an
// entry does not fit by itself or the count does not settle.
std::optional<std::vector<MessageContent>> MeasuredFallbackParts(const Plan& plan,
                                                                 const SizeModel& model, int count,
                                                                 std::size_t budget) {
  for (int round = 0; round < kMeasuredRounds; ++round) {
    std::vector<MessageContent> parts = MeasuredParts(plan, model, count, budget);
    if (parts.empty()) {
      return std::nullopt;
    }
    if (static_cast<int>(parts.size()) == count) {
      return parts;
    }
    count = static_cast<int>(parts.size());
  }
  return std::nullopt;
}

}  // namespace

std::size_t ContentBudget(std::string_view roomId, std::string_view userId) {
  const std::size_t fields =
      kHomeserverFields + roomId.size() + (userId.empty() ? kLongestId : userId.size());
  return fields < kEventSizeLimit ? kEventSizeLimit - fields : 0;
}

std::optional<std::vector<MessageContent>> PlanParts(Entries today, Entries nextDay,
                                                     std::time_t composedAt, std::size_t budget) {
  const Plan plan(today, nextDay, composedAt);
  if (plan.Size() < 2) {
    return std::nullopt;
  }
  const SizeModel model(plan);
  const std::vector<std::size_t> ends = EvenModelEnds(model, plan.Size(), budget);
  if (std::vector<MessageContent> parts = ModelledParts(plan, ends, budget); !parts.empty()) {
    return parts;
  }
  return MeasuredFallbackParts(plan, model, std::max(static_cast<int>(ends.size()), 2), budget);
}

Result<std::optional<std::vector<MessageContent>>> SplitPlan(const PlanArguments& arguments,
                                                             std::time_t composedAt,
                                                             std::size_t budget) {
  DecodedPlan decoded;
  VB_TRY_ASSIGN(decoded, DecodePlan(arguments));
  return PlanParts(decoded.todayRepresentation, decoded.nextDayRepresentation, composedAt, budget);
}

}  // namespace vertretungsbot::plan
