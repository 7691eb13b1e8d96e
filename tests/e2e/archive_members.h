// What an output archive holds, for the whole-program tests.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "tests/test_support.h"
#include "zip/zip_engine.h"

// The names of the members of an archive, sorted, by extracting it into a
// folder; empty when it cannot be extracted.
inline std::vector<std::string> members_of(const std::string& archive, const std::string& folder) {
    ZIP_EXTRACT_OPTIONS options;
    options.target = folder.c_str();
    options.quiet = true;
    std::vector<std::string> names;
    if (zip_extract_archive(archive.c_str(), options) != 0) return names;
    for (const auto& e : test_support::fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
