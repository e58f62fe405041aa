// The steps of a run between the arguments and the wire, at plan sizes from
// one entry to far beyond what a command line can carry. Each benchmark
// reports "per_entry", the time per plan entry, so that a step whose cost
// grows faster than the plan shows as a rising figure.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <string>

#include "bench/plan_fixture.hpp"
#include "message/message_content.hpp"
#include "message/plain_text.hpp"
#include "plan/message_text.hpp"
#include "plan/plan_argument.hpp"

namespace vertretungsbot::bench {
namespace {

constexpr std::time_t kComposedAt = 1798185600;  // 2026-12-25 07:00 UTC

// The run's message for `entries` entries: today holds them, the next day none.
std::string ComposedMessage(std::size_t entries) {
  return plan::ComposeMessageText(MakeDay(entries), {}, kComposedAt);
}

void ReportPerEntry(benchmark::State& state) {
  const auto entries = static_cast<double>(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["per_entry"] = benchmark::Counter(
      entries, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Base64DecodeAndUnmarshal(benchmark::State& state) {
  const std::string argument =
      EncodePlanArgument(MakeDay(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) {
    auto day = plan::Base64DecodeAndUnmarshal(argument);
    if (!day) {
      state.SkipWithError(day.error().Text().c_str());
      return;
    }
    benchmark::DoNotOptimize(day);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(argument.size()));
  ReportPerEntry(state);
}

void BM_ComposeMessageText(benchmark::State& state) {
  const plan::Day today = MakeDay(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::string text = plan::ComposeMessageText(today, {}, kComposedAt);
    benchmark::DoNotOptimize(text);
  }
  ReportPerEntry(state);
}

void BM_HtmlToPlainText(benchmark::State& state) {
  const std::string html = ComposedMessage(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::string plain = message::HtmlToPlainText(html);
    benchmark::DoNotOptimize(plain);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(html.size()));
  ReportPerEntry(state);
}

void BM_BuildMessageContent(benchmark::State& state) {
  const std::string html = ComposedMessage(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    message::MessageContent built = message::BuildMessageContent(html);
    benchmark::DoNotOptimize(built);
  }
  ReportPerEntry(state);
}

void BM_MessageContentJson(benchmark::State& state) {
  const message::MessageContent built =
      message::BuildMessageContent(ComposedMessage(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) {
    std::string json = message::ToJson(built);
    benchmark::DoNotOptimize(json);
  }
  ReportPerEntry(state);
}

void PlanSizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgName("entries");
  for (const std::int64_t entries : {1, 10, 1000, 10000, 100000}) {
    benchmark->Arg(entries);
  }
  benchmark->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_Base64DecodeAndUnmarshal)->Apply(PlanSizes);
BENCHMARK(BM_ComposeMessageText)->Apply(PlanSizes);
BENCHMARK(BM_HtmlToPlainText)->Apply(PlanSizes);
BENCHMARK(BM_BuildMessageContent)->Apply(PlanSizes);
BENCHMARK(BM_MessageContentJson)->Apply(PlanSizes);

}  // namespace
}  // namespace vertretungsbot::bench
