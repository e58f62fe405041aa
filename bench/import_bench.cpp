// The readers of the timetable exports on a large school's export: 40
// monitor pages, a GPU014 of 10,000 rows, an Indiware day of 1 MB. Each
// benchmark reads the whole export once per iteration and reports the
// entries found and the bytes read.
//
//   vertretungsbot_import_bench [--benchmark_...]
//   vertretungsbot_import_bench --write-export DIR   the same files, for the importer
//   vertretungsbot_import_bench --check              each read once; fails on a refusal
#include <benchmark/benchmark.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/export_fixture.hpp"
#include "import/formats/formats.hpp"
#include "import/formats/indiware_mobil.hpp"
#include "import/formats/untis_gpu014.hpp"
#include "import/formats/untis_html.hpp"

namespace vertretungsbot::bench {
namespace {

constexpr std::size_t kMonitorPages = 40;
constexpr std::size_t kRowsPerPage = 24;
constexpr std::size_t kGpu014Rows = 10000;
constexpr std::size_t kIndiwareBytes = 1000000;

// Runs `read` on every file once per iteration; fails the benchmark on the
// first refusal, so that no figure comes from an error path.
template <typename Read>
void ReadEach(benchmark::State& state, const std::vector<ExportFile>& files, Read read) {
  std::int64_t bytes = 0;
  for (const ExportFile& file : files) {
    bytes += static_cast<std::int64_t>(file.bytes.size());
  }
  std::size_t entries = 0;
  for (auto _ : state) {
    entries = 0;
    for (const ExportFile& file : files) {
      auto parsed = read(file.bytes, import::ReadOptions{});
      if (!parsed) {
        state.SkipWithError((file.name + ": " + parsed.error().Text()).c_str());
        return;
      }
      entries += parsed->entries.size();
      benchmark::DoNotOptimize(parsed);
    }
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["input_bytes"] = static_cast<double>(bytes);
}

void BM_ReadUntisHtml(benchmark::State& state) {
  ReadEach(state, UntisMonitorPages(kMonitorPages, kRowsPerPage), import::ReadUntisHtml);
}

void BM_ReadUntisGpu014(benchmark::State& state) {
  ReadEach(state, {UntisGpu014(kGpu014Rows)}, import::ReadUntisGpu014);
}

void BM_ReadIndiwareMobil(benchmark::State& state) {
  ReadEach(state, {IndiwareMobilDay(kIndiwareBytes)}, import::ReadIndiwareMobil);
}

BENCHMARK(BM_ReadUntisHtml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadUntisGpu014)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadIndiwareMobil)->Unit(benchmark::kMillisecond);

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return static_cast<bool>(out.flush());
}

// DIR/untis-html/subst_NNN.htm, DIR/untis-gpu014/GPU014.TXT,
// DIR/indiware-mobil/PlanKl20261221.xml.
int WriteExport(const std::string& dir) {
  struct Folder {
    const char* name;
    std::vector<ExportFile> files;
  };
  const Folder folders[] = {
      {"untis-html", UntisMonitorPages(kMonitorPages, kRowsPerPage)},
      {"untis-gpu014", {UntisGpu014(kGpu014Rows)}},
      {"indiware-mobil", {IndiwareMobilDay(kIndiwareBytes)}},
  };
  for (const Folder& folder : folders) {
    std::error_code error;
    std::filesystem::create_directories(dir + "/" + folder.name, error);
    for (const ExportFile& file : folder.files) {
      const std::string path = dir + "/" + folder.name + "/" + file.name;
      if (!WriteFile(path, file.bytes)) {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        return 1;
      }
    }
  }
  return 0;
}

// Reads each export once and prints what it holds; 1 when a reader refuses
// a file or finds no entry in an export.
int CheckExport() {
  struct Export {
    const char* format;
    std::vector<ExportFile> files;
    config::ImportFormat row;
  };
  const Export exports[] = {
      {"untis-html", UntisMonitorPages(kMonitorPages, kRowsPerPage),
       config::ImportFormat::kUntisHtml},
      {"untis-gpu014", {UntisGpu014(kGpu014Rows)}, config::ImportFormat::kUntisGpu014},
      {"indiware-mobil", {IndiwareMobilDay(kIndiwareBytes)}, config::ImportFormat::kIndiwareMobil},
  };
  int status = 0;
  for (const Export& e : exports) {
    std::size_t bytes = 0;
    std::size_t entries = 0;
    std::size_t ofTheTwoDays = 0;
    const std::chrono::year_month_day nextDay{std::chrono::sys_days(kExportToday) +
                                              std::chrono::days(1)};
    for (const ExportFile& file : e.files) {
      bytes += file.bytes.size();
      auto parsed = import::ExportFormatOf(e.row).read(file.bytes, import::ReadOptions{});
      if (!parsed) {
        std::fprintf(stderr, "%s: %s: %s\n", e.format, file.name.c_str(),
                     parsed.error().Text().c_str());
        return 1;
      }
      entries += parsed->content.entries.size();
      for (const import::DatedEntry& entry : parsed->content.entries) {
        ofTheTwoDays += entry.date == kExportToday || entry.date == nextDay ? 1U : 0U;
      }
    }
    std::printf("%s: %zu files, %zu bytes, %zu entries, %zu of them today or the next day\n",
                e.format, e.files.size(), bytes, entries, ofTheTwoDays);
    if (ofTheTwoDays == 0) {
      status = 1;
    }
  }
  return status;
}

}  // namespace
}  // namespace vertretungsbot::bench

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-export") == 0) {
    return vertretungsbot::bench::WriteExport(argv[2]);
  }
  if (argc == 2 && std::strcmp(argv[1], "--check") == 0) {
    return vertretungsbot::bench::CheckExport();
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 2;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
