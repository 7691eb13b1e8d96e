// Shared helpers of the ZIP engine's tests.
#include "tests/zip/test_zip_support.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

ZIP_STATUS zip_files(const std::string& archive, const std::vector<std::string>& files) {
    std::vector<const char*> names;
    // The pointers borrow from the strings in files, which must stay unchanged until the engine
    // returns.
    for (const std::string& f : files) names.push_back(f.c_str());
    ZIP_CREATE_OPTIONS options;
    options.junk_paths = true;
    options.level = 9;
    options.quiet = true;
    return zip_create_archive(archive.c_str(), names.data(), (int)names.size(), options);
}

ZIP_STATUS unzip_into(const std::string& archive, const std::string& target) {
    ZIP_EXTRACT_OPTIONS options;
    options.target = target.c_str();
    options.quiet = true;
    return zip_extract_archive(archive.c_str(), options);
}

// Directory iteration has no fixed order, so the pairs are sorted to let two trees be compared
// directly. Directories themselves are skipped: an empty one leaves no trace in the result.
std::vector<std::pair<std::string, std::string>> test_tree(const std::string& dir) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        std::string rel = fs::relative(e.path(), dir).generic_string();
        out.emplace_back(rel, read_file(e.path().string()));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A linear congruential step modulo 2^32, where unsigned overflow is intended. The low 8 bits are
// dropped because they repeat after short periods. From state 0 the first result is 1013904223 >>
// 8 = 3960563.
static uint32_t next_random(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

std::string sample_text(size_t size, unsigned seed) {
    static const char* words[] = {"result", "step", "energy", "converged", "iteration", "delta",
                                  "0.000125", "value", "checkpoint", "task", "x", "-1.5e-3"};
    // Whole words are added until the size is reached, then the excess is cut, so the last word
    // may be partial. With seed 0 the first draw gives 3960563 % 12 = 11, and the text starts with
    // "-1.5e-3".
    std::string s;
    uint32_t st = seed;
    while (s.size() < size) {
        s += words[next_random(st) % 12];
        s += (next_random(st) % 7 == 0) ? '\n' : ' ';
    }
    s.resize(size);
    return s;
}

std::string sample_binary(size_t size, unsigned seed) {
    std::string s(size, '\0');
    uint32_t st = seed;
    for (char& c : s) c = (char)(next_random(st) & 0xFF);
    return s;
}

// ZIP fields are little-endian whatever the host's byte order. Bits above the 16th are dropped,
// and put32 builds on this: 0x04034b50 comes out as the bytes 50 4B 03 04, "PK" first.
static void put16(std::string& s, uint32_t v) {
    s += (char)(v & 0xFF);
    s += (char)((v >> 8) & 0xFF);
}
static void put32(std::string& s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// Each member adds a local header and its data to out and a matching record to central, which is
// appended once all members are written. Flags, method and attributes are recorded as given, so a
// test can describe members that contradict their data.
std::string build_test_archive(const std::vector<TEST_MEMBER>& members) {
    std::string out, central;
    for (const TEST_MEMBER& m : members) {
        std::string data = m.data;
        uint16_t method = m.deflate ? 8 : 0;
        if (m.deflate) {
            z_stream z{};
            // Negative window bits make zlib write a raw deflate stream without its own header and
            // trailer, the form ZIP's method 8 holds.
            deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
            // With room for deflateBound's worst case, the single Z_FINISH call below can finish
            // the stream and needs no loop.
            std::string packed(deflateBound(&z, (uLong)m.data.size()) + 16, '\0');
            z.next_in = (Bytef*)m.data.data();
            z.avail_in = (uInt)m.data.size();
            z.next_out = (Bytef*)&packed[0];
            z.avail_out = (uInt)packed.size();
            deflate(&z, Z_FINISH);
            packed.resize(z.total_out);
            deflateEnd(&z);
            data = packed;
        }
        // Only the recorded number changes here; the data stays stored or deflated as m.deflate
        // chose.
        if (m.method != 0xFFFF) method = m.method;
        // The CRC covers the unpacked bytes. A non-zero delta wraps modulo 2^32 and goes into both
        // headers, so they agree with each other but not with the data.
        uint32_t crc = (uint32_t)crc32(0, (const Bytef*)m.data.data(), (uInt)m.data.size()) +
                       (uint32_t)m.crc_delta;
        // Taken before the local header is written, since the central record must point at its
        // signature. After a first member named "a" with 5 stored bytes, the second starts at 30 +
        // 1 + 5 = 36.
        uint32_t offset = (uint32_t)out.size();
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, m.flags);
        put16(out, method);
        put16(out, 0);
        put16(out, 0x5821);
        put32(out, crc);
        put32(out, (uint32_t)data.size());
        put32(out, (uint32_t)m.data.size());
        put16(out, (uint32_t)m.name.size());
        put16(out, 0);
        out += m.name;
        out += data;
        put32(central, 0x02014b50);
        put16(central, m.made_by);
        put16(central, 20);
        put16(central, m.flags);
        put16(central, method);
        put16(central, 0);
        put16(central, 0x5821);
        put32(central, crc);
        put32(central, (uint32_t)data.size());
        put32(central, (uint32_t)m.data.size());
        put16(central, (uint32_t)m.name.size());
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, m.external);
        put32(central, offset);
        central += m.name;
    }
    // The directory's start must be noted before central is appended; the end record below gives
    // it with the directory's size.
    uint32_t cd_at = (uint32_t)out.size();
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, (uint32_t)members.size());
    put16(out, (uint32_t)members.size());
    put32(out, (uint32_t)central.size());
    put32(out, cd_at);
    put16(out, 0);
    return out;
}
