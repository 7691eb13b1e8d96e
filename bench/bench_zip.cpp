// The ZIP engine on a job's output set (200 MB of logs, tables, random and
// small files) against its peers, each started directly as a process of
// its own, the engine too (this program again), as the wrapper would run
// it: "-j9q" with the thread count allowed.
//   pack on one thread          against zip -j9q
//   pack on N threads           against pigz -9 -p N (gzip, but the same
//                               deflate work, and the honest parallel peer)
//   unpack on one and N threads against unzip -oq
//   archive size                against zip -j9q's
//   peak RSS of packing         wait4's ru_maxrss of the packing process
// Every run does every step in turn, so a load that comes and goes falls on
// engine and peer alike; a ratio is the engine's time over the peer's in
// the same run, shown as min/median/max over the runs.
//
// Usage: bench_zip [--runs R (>= 3)] [--threads N]; N defaults to the CPUs
// this process may use (at most the engine's ceiling). Exit status 0 when
// every goal is met.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/bench_support.h"
#include "wrapper/zip_arguments.h"
#include "zip/zip_engine.h"
#include "zip/zip_threads.h"

namespace fs = std::filesystem;

namespace {

uint32_t next_random(uint32_t& s) {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
}

// Log-like text: numbered lines of words and numbers.
void write_text(const std::string& path, size_t size, uint32_t seed) {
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
        size_t take = std::min((size_t)len, size - n);
        fwrite(line, 1, take, f);
        n += take;
    }
    fclose(f);
}

// Binary: pseudo-random bytes (incompressible) or a table of doubles.
void write_binary(const std::string& path, size_t size, uint32_t seed, bool random) {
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

// 200,000,000 bytes in 259 files.
std::vector<std::string> make_output_set(const std::string& slot, uint64_t& total) {
    fs::create_directories(slot);
    const size_t MB = 1000 * 1000;
    write_text(slot + "/main.log", 52 * MB, 1);
    for (int i = 0; i < 4; ++i) write_text(slot + "/task" + std::to_string(i) + ".out", 10 * MB, 10 + i);
    for (int i = 0; i < 200; ++i) write_text(slot + "/frame" + std::to_string(i) + ".txt", 40 * 1000, 100 + i);
    for (int i = 0; i < 2; ++i) write_binary(slot + "/random" + std::to_string(i) + ".bin", 20 * MB, 7 + i, true);
    for (int i = 0; i < 2; ++i) write_binary(slot + "/table" + std::to_string(i) + ".dat", 25 * MB, 9 + i, false);
    for (int i = 0; i < 50; ++i)
        write_binary(slot + "/state" + std::to_string(i) + ".bin", 200 * 1000, 50 + i, i % 2 == 0);
    std::vector<std::string> files;
    total = 0;
    for (const auto& e : fs::directory_iterator(slot)) {
        files.push_back(e.path().string());
        total += fs::file_size(e.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The engine in this process: "--pack THREADS ARCHIVE FILE..." or
// "--unpack THREADS ARCHIVE DIR", through the argument vectors the wrapper
// builds.
int run_engine(int argc, char** argv) {
    int threads = atoi(argv[2]);
    std::vector<char*> args;
    if (strcmp(argv[1], "--pack") == 0) {
        args = {(char*)"zip", (char*)"-j9q"};
        for (int i = 3; i < argc; i++) args.push_back(argv[i]);
        args.push_back(nullptr);
        return zip_main((int)args.size() - 1, args.data(), threads);
    }
    std::string target = std::string("-d") + argv[4];
    args = {(char*)"unzip", (char*)"-oq", argv[3], (char*)target.c_str(), nullptr};
    return unzip_main(4, args.data(), threads);
}

struct SETTINGS {
    int runs = 3;
    int threads = 0;
};

bool parse_settings(int argc, char** argv, SETTINGS& s) {
    for (int i = 1; i < argc; i++) {
        if (i + 1 >= argc) return false;
        if (strcmp(argv[i], "--runs") == 0) {
            s.runs = atoi(argv[++i]);
        } else if (strcmp(argv[i], "--threads") == 0) {
            s.threads = atoi(argv[++i]);
        } else {
            return false;
        }
    }
    return s.runs >= 3 && s.threads >= 0;
}

// Times and peaks of one step over the runs.
struct STEP {
    std::vector<double> wall, rss;
    bool failed = false;

    void add(const BENCH_CHILD_RESULT& r) {
        if (!r.ok) failed = true;
        wall.push_back(r.wall);
        rss.push_back(r.max_rss_mb);
    }
};

std::vector<double> ratios(const STEP& a, const STEP& b) {
    std::vector<double> r;
    for (size_t i = 0; i < a.wall.size() && i < b.wall.size(); i++) r.push_back(a.wall[i] / b.wall[i]);
    return r;
}

std::string seconds_text(const STEP& s) {
    return bench_spread_text(bench_spread(s.wall), 3) + " s";
}

const char* verdict(bool ok) {
    return ok ? "met" : "MISSED";
}

uint64_t tree_bytes(const std::string& dir, size_t& files) {
    uint64_t total = 0;
    files = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        total += fs::file_size(e.path());
        files++;
    }
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && (strcmp(argv[1], "--pack") == 0 || strcmp(argv[1], "--unpack") == 0))
        return run_engine(argc, argv);
    SETTINGS settings;
    if (!parse_settings(argc, argv, settings)) {
        fprintf(stderr, "usage: %s [--runs R (>= 3)] [--threads N]\n", argv[0]);
        return 2;
    }
    for (const char* peer : {"zip", "unzip", "pigz"}) {
        if (!bench_have_program(peer)) {
            fprintf(stderr, "bench_zip: %s is not installed (scripts/bench.sh installs it)\n", peer);
            return 2;
        }
    }
    BENCH_CPUS cpus = bench_cpus();
    int n = settings.threads ? settings.threads : std::min(cpus.usable, ZIP_MAX_THREADS);
    // What the engine will really run when allowed n.
    int engine_n = zip_thread_count(n, 1000);
    const std::string self = bench_self_path(), root = bench_scratch("bench_zip");
    uint64_t input_bytes = 0;
    std::vector<std::string> files = make_output_set(root + "/slot", input_bytes);
    const std::string one_zip = root + "/one.zip", many_zip = root + "/many.zip", info_zip = root + "/infozip.zip",
                      pigz_out = root + "/pigz.gz", out = root + "/out";
    auto engine_pack = [&](int threads, const std::string& archive) {
        fs::remove(archive);
        std::vector<std::string> a = {self, "--pack", std::to_string(threads), archive};
        a.insert(a.end(), files.begin(), files.end());
        return bench_run(a);
    };
    auto engine_unpack = [&](int threads) {
        fs::remove_all(out);
        return bench_run({self, "--unpack", std::to_string(threads), one_zip, out});
    };
    std::vector<std::string> zip_args = {"zip", "-j9q", info_zip};
    zip_args.insert(zip_args.end(), files.begin(), files.end());
    std::vector<std::string> pigz_args = {"pigz", "-9", "-p", std::to_string(n), "-c"};
    pigz_args.insert(pigz_args.end(), files.begin(), files.end());

    printf("ZIP engine: %zu files, %.1f MB; %s; %d runs, every step once a run, in turn\n", files.size(),
           (double)input_bytes / 1e6, bench_cpus_text(cpus).c_str(), settings.runs);
    printf("N = %d threads allowed (the engine runs %d)\n", n, engine_n);
    fflush(stdout);
    STEP pack1, packn, zip9, pigz, unpack1, unpackn, unzip;
    uint64_t size_one = 0, size_many = 0, size_info = 0;
    bool unpacked_whole = true;
    for (int run = 0; run < settings.runs; run++) {
        pack1.add(engine_pack(1, one_zip));
        fs::remove(info_zip);
        zip9.add(bench_run(zip_args));
        packn.add(engine_pack(n, many_zip));
        pigz.add(bench_run(pigz_args, pigz_out));
        unpack1.add(engine_unpack(1));
        size_t count = 0;
        unpacked_whole = unpacked_whole && tree_bytes(out, count) == input_bytes && count == files.size();
        fs::remove_all(out);
        unzip.add(bench_run({"unzip", "-oq", one_zip, "-d", out}));
        unpackn.add(engine_unpack(n));
        unpacked_whole = unpacked_whole && tree_bytes(out, count) == input_bytes && count == files.size();
        size_one = fs::file_size(one_zip);
        size_many = fs::file_size(many_zip);
        size_info = fs::file_size(info_zip);
        printf("  run %d of %d done\n", run + 1, settings.runs);
        fflush(stdout);
    }
    bool failed = pack1.failed || packn.failed || zip9.failed || pigz.failed || unpack1.failed ||
                  unpackn.failed || unzip.failed || !unpacked_whole || size_one != size_many;
    if (failed) fprintf(stderr, "bench_zip: a step failed, or an archive did not give back the output set\n");

    const std::string t1 = "1", tn = std::to_string(engine_n), pigz_name = "pigz -9 -p " + std::to_string(n);
    BENCH_TABLE table;
    BENCH_SPREAD r = bench_spread(ratios(pack1, zip9));
    table.add({"pack 200 MB", t1, seconds_text(pack1), "zip -j9q", seconds_text(zip9), bench_spread_text(r, 3),
               "<= 0.85", verdict(r.median <= 0.85)});
    r = bench_spread(ratios(packn, pigz));
    table.add({"pack 200 MB", tn, seconds_text(packn), pigz_name, seconds_text(pigz), bench_spread_text(r, 3),
               "<= 0.80", verdict(r.median <= 0.80)});
    r = bench_spread(ratios(packn, zip9));
    table.add({"pack 200 MB", tn, seconds_text(packn), "zip -j9q (1 thread)", seconds_text(zip9),
               bench_spread_text(r, 3), "", ""});
    double size_ratio = (double)size_one / (double)size_info;
    char sizes[64], peer_size[64], size_text[32];
    snprintf(sizes, sizeof sizes, "%.3f MB", (double)size_one / 1e6);
    snprintf(peer_size, sizeof peer_size, "%.3f MB", (double)size_info / 1e6);
    snprintf(size_text, sizeof size_text, "%.4f", size_ratio);
    table.add({"archive size", "any", sizes, "zip -j9q", peer_size, size_text, "<= 1.00", verdict(size_ratio <= 1.0)});
    r = bench_spread(ratios(unpack1, unzip));
    table.add({"unpack", t1, seconds_text(unpack1), "unzip -oq", seconds_text(unzip), bench_spread_text(r, 3),
               "<= 0.50", verdict(r.median <= 0.50)});
    r = bench_spread(ratios(unpackn, unzip));
    table.add({"unpack", tn, seconds_text(unpackn), "unzip -oq", seconds_text(unzip), bench_spread_text(r, 3), "",
               ""});
    for (const STEP* s : {&pack1, &packn}) {
        BENCH_SPREAD m = bench_spread(s->rss);
        table.add({"peak RSS, pack", s == &pack1 ? t1 : tn, bench_spread_text(m, 1) + " MB", "", "", "", "< 64 MB",
                   verdict(m.max < 64.0)});
    }
    printf("\n");
    table.print();
    printf("  (ratio: the engine's time over the peer's in the same run; a goal holds for the median)\n");
    fs::remove_all(root);
    return table.all_met && !failed ? 0 : 1;
}
