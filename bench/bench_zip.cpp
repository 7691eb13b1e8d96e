// Packing a job's output set (about 200 MB of text and binary files) with
// the ZIP engine against "zip -j9q", and unpacking the archive against
// "unzip -oq": wall time of each, then the time and size ratios.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "wrapper/zip_arguments.h"

namespace fs = std::filesystem;

static std::string g_root;
static std::vector<std::string> g_files;
static double g_best[4] = {1e30, 1e30, 1e30, 1e30};  // engine pack, zip, engine unpack, unzip
static uint64_t g_size_engine = 0, g_size_infozip = 0, g_input_size = 0;

static uint32_t next_random(uint32_t& s) {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
}

// Log-like text: numbered lines of words and numbers.
static void write_text(const std::string& path, size_t size, uint32_t seed) {
    static const char* words[] = {"step", "energy", "converged", "residual", "iteration", "task",
                                  "checkpoint", "wall", "cpu", "value", "matrix", "block"};
    FILE* f = fopen(path.c_str(), "wb");
    size_t n = 0;
    char line[256];
    for (uint64_t i = 0; n < size; ++i) {
        int len = snprintf(line, sizeof line, "%08llu %s %s=%u %.6f %s\n", (unsigned long long)i,
                           words[next_random(seed) % 12], words[next_random(seed) % 12],
                           next_random(seed) % 100000, (next_random(seed) % 1000000) / 7.0,
                           words[next_random(seed) % 12]);
        fwrite(line, 1, (size_t)len, f);
        n += (size_t)len;
    }
    fclose(f);
}

// Binary: pseudo-random bytes (incompressible) or a table of doubles.
static void write_binary(const std::string& path, size_t size, uint32_t seed, bool random) {
    FILE* f = fopen(path.c_str(), "wb");
    std::vector<unsigned char> buf(1 << 16);
    for (size_t n = 0, k = 0; n < size; n += buf.size()) {
        if (random) {
            for (auto& b : buf) b = (unsigned char)next_random(seed);
        } else {
            for (size_t i = 0; i + 8 <= buf.size(); i += 8, ++k) {
                double d = std::sin(k * 0.001) * 1000.0 + (next_random(seed) % 16) * 0.25;
                memcpy(&buf[i], &d, 8);
            }
        }
        fwrite(buf.data(), 1, std::min(buf.size(), size - n), f);
    }
    fclose(f);
}

static void make_output_set() {
    g_root = (fs::temp_directory_path() / "noxta_bench_zip").string();
    fs::remove_all(g_root);
    fs::create_directories(g_root + "/slot");
    const size_t MB = 1000 * 1000;
    write_text(g_root + "/slot/main.log", 40 * MB, 1);
    for (int i = 0; i < 4; ++i) write_text(g_root + "/slot/task" + std::to_string(i) + ".out", 10 * MB, 10 + i);
    for (int i = 0; i < 200; ++i)
        write_text(g_root + "/slot/frame" + std::to_string(i) + ".txt", 50 * 1000 + i * 97, 100 + i);
    for (int i = 0; i < 2; ++i) write_binary(g_root + "/slot/random" + std::to_string(i) + ".bin", 20 * MB, 7 + i, true);
    for (int i = 0; i < 2; ++i) write_binary(g_root + "/slot/table" + std::to_string(i) + ".dat", 25 * MB, 9 + i, false);
    for (int i = 0; i < 50; ++i) write_binary(g_root + "/slot/state" + std::to_string(i) + ".bin", 200 * 1000, 50 + i, i % 2 == 0);
    for (const auto& e : fs::directory_iterator(g_root + "/slot")) {
        g_files.push_back(e.path().string());
        g_input_size += fs::file_size(e.path());
    }
}

static double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

static void BM_PackEngine(benchmark::State& state) {
    std::string archive = g_root + "/engine.zip";
    for (auto _ : state) {
        fs::remove(archive);
        std::vector<char*> argv = {(char*)"zip", (char*)"-j9q", (char*)archive.c_str()};
        for (auto& f : g_files) argv.push_back((char*)f.c_str());
        argv.push_back(nullptr);
        auto t = std::chrono::steady_clock::now();
        if (zip_main((int)argv.size() - 1, argv.data()) != 0) state.SkipWithError("zip_main failed");
        g_best[0] = std::min(g_best[0], seconds_since(t));
    }
    g_size_engine = fs::file_size(archive);
    state.counters["archive_MB"] = g_size_engine / 1e6;
}

static void BM_PackInfoZip(benchmark::State& state) {
    std::string archive = g_root + "/infozip.zip";
    std::string command = "cd '" + g_root + "/slot' && zip -j9q '" + archive + "' *";
    for (auto _ : state) {
        fs::remove(archive);
        auto t = std::chrono::steady_clock::now();
        if (system(command.c_str()) != 0) state.SkipWithError("zip failed");
        g_best[1] = std::min(g_best[1], seconds_since(t));
    }
    g_size_infozip = fs::file_size(archive);
    state.counters["archive_MB"] = g_size_infozip / 1e6;
}

static void BM_UnpackEngine(benchmark::State& state) {
    std::string archive = g_root + "/engine.zip", target = "-d" + g_root + "/out_engine";
    for (auto _ : state) {
        auto t = std::chrono::steady_clock::now();
        char* argv[] = {(char*)"unzip", (char*)"-oq", (char*)archive.c_str(), (char*)target.c_str(), nullptr};
        if (unzip_main(4, argv) != 0) state.SkipWithError("unzip_main failed");
        g_best[2] = std::min(g_best[2], seconds_since(t));
    }
}

static void BM_UnpackInfoZip(benchmark::State& state) {
    std::string command = "unzip -oq '" + g_root + "/engine.zip' -d '" + g_root + "/out_infozip'";
    for (auto _ : state) {
        auto t = std::chrono::steady_clock::now();
        if (system(command.c_str()) != 0) state.SkipWithError("unzip failed");
        g_best[3] = std::min(g_best[3], seconds_since(t));
    }
}

BENCHMARK(BM_PackEngine)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackInfoZip)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnpackEngine)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnpackInfoZip)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    make_output_set();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printf("\noutput set: %zu files, %.1f MB\n", g_files.size(), g_input_size / 1e6);
    printf("pack   (best of 3): engine %.3f s, zip -j9q %.3f s, time ratio %.3f\n", g_best[0], g_best[1],
           g_best[0] / g_best[1]);
    printf("unpack (best of 3): engine %.3f s, unzip -oq %.3f s, time ratio %.3f\n", g_best[2], g_best[3],
           g_best[2] / g_best[3]);
    if (g_size_infozip)
        printf("archive: engine %llu bytes, zip %llu bytes, size ratio %.5f\n",
               (unsigned long long)g_size_engine, (unsigned long long)g_size_infozip,
               (double)g_size_engine / (double)g_size_infozip);
    fs::remove_all(g_root);
    return 0;
}
