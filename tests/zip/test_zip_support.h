// Helpers of the ZIP engine's tests beside the shared ones: scratch
// directories the host's programs can reach, hand-built archives, and the
// host's Info-ZIP programs.
#pragma once

#include "common/own_process.h"  // running_under_wine

#include <cstdint>
#include <string>
#include <vector>

#include "tests/test_support.h"
#include "zip/zip_engine.h"

using test_support::file_exists;
using test_support::read_file;
using test_support::write_file;

// The root for scratch directories, visible to the host's shell.
std::string scratch_root();

// A fresh, empty directory for one test under scratch_root(), removed with
// what it holds when the test ends.
struct ZIP_TEST_DIR {
    test_support::TEMP_DIR dir;
    std::string path;  // with '/' separators, ending without one
    ZIP_TEST_DIR() : dir(scratch_root()), path(dir.path.generic_string()) {}
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// The engine as the archive steps use it: files packed with their paths
// junked at level 9, quietly; an archive extracted quietly into target.
ZIP_STATUS zip_files(const std::string& archive, const std::vector<std::string>& files);
ZIP_STATUS unzip_into(const std::string& archive, const std::string& target);

// Every regular file below dir as "relative/name" -> bytes, sorted by name.
std::vector<std::pair<std::string, std::string>> test_tree(const std::string& dir);

// Mixed test contents: text lines and pseudo-random bytes, by seed.
std::string sample_text(size_t size, unsigned seed);
std::string sample_binary(size_t size, unsigned seed);

// One member of a hand-built archive.
struct TEST_MEMBER {
    std::string name;
    std::string data;
    bool deflate = false;
    uint16_t flags = 0;
    uint16_t method = 0xFFFF;       // when set, written instead of the real method
    uint32_t external = 0;          // external attributes
    uint16_t made_by = 0x031E;      // Unix, 3.0
    int32_t crc_delta = 0;          // added to the recorded CRC
};
// The bytes of an archive holding the members.
std::string build_test_archive(const std::vector<TEST_MEMBER>& members);

// The host's zip and unzip (Info-ZIP). run_host_shell runs a /bin/sh
// command on the host and gives its exit status, or -1 when it cannot run.
bool host_tools_available();
int run_host_shell(const std::string& command);
// A test path as the host's shell sees it.
std::string host_path(const std::string& path);
