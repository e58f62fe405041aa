#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.hpp"
#include "import/formats/reader.hpp"

namespace vertretungsbot::import {

// A GPU014.TXT. Fails on a row with fewer than 20 fields or a date that is no
// YYYYMMDD, naming the line; an empty file is an error too.
Result<ParsedExport> ReadUntisGpu014(std::string_view bytes, const ReadOptions& options);

// A master-data export GPU003..GPU006: short name -> long name (fields 1 and
// 2), in the file's order. Fails on a row with fewer than 2 fields.
Result<std::vector<std::pair<std::string, std::string>>> ReadUntisMasterData(
    std::string_view bytes, const ReadOptions& options);

}  // namespace vertretungsbot::import
