// The ZIP engine on a job's output set against its peers, each started
// directly as a process of its own, the engine too (this program again),
// as the wrapper would run it: "-j9q" with the thread count allowed. Three
// sets, so that every comparison is of equal work:
//   text            100 MB of logs and numbered output, which every tool deflates
//   incompressible  45 MB of random bytes, which the engine stores after
//                   deflating each member's first block, while zip -9 and
//                   pigz -9 deflate all of it
//   mixed           the whole output set, 200 MB in 259 files (the two above,
//                   tables of doubles and small state files)
// For each set:
//   zlib's own level-9 deflate of the same bytes, in one process, from
//     memory, one stream a file, with the engine's settings: the limit of
//     one thread (the engine within 5 %), and at N threads that limit / N
//     (the engine within 1.15 / N of it); beside it the same deflate work
//     in the engine's blocks on N threads at once, from memory: what the N
//     CPUs deliver at that moment on a shared host, and the engine's CPU
//     time on N threads against one thread's (the work did not grow)
//   zip -j9q (one thread), pigz -9 -p 1 and pigz -9 -p N (gzip, but the
//     same deflate work, and the honest parallel peer), with their peak RSS
//     beside the engine's (at most 2x pigz's at the same thread count)
//   the archive's size against zip -j9q's (no larger)
// and on the incompressible set, N threads against one (no slower); on the
// mixed set also unpacking on one and N threads against unzip -oq. Every
// archive the engine builds must pass Info-ZIP's unzip -t.
//
// A run does every step once (the engine's packs of the incompressible set,
// a tenth of a second each, five times in a row, averaged); the order of
// the steps is rotated from run to run, so a load that comes and goes falls
// on engine and peers alike. A
// ratio is taken within a run (the engine's time over the peer's) and
// shown as min/median/max over the runs; a goal holds for the median, for
// memory for the maximum.
//
// Usage: bench_zip [--runs R (>= 3)] [--threads N]; N defaults to the CPUs
// this process may use (at most the engine's ceiling). Exit status 0 when
// every goal is met.
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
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

// One set of files to pack.
struct DATA_SET {
    const char* name;
    std::vector<std::string> files;
    uint64_t bytes = 0;
};

// The output set, 200,000,000 bytes in 259 files, and its text and
// incompressible parts.
std::vector<DATA_SET> make_output_sets(const std::string& slot) {
    fs::create_directories(slot);
    const size_t MB = 1000 * 1000;
    DATA_SET text{"text", {}, 0}, random{"incompressible", {}, 0}, mixed{"mixed", {}, 0};
    auto add = [&](DATA_SET* set, const std::string& path) {
        if (set) set->files.push_back(path);
        mixed.files.push_back(path);
    };
    write_text(slot + "/main.log", 52 * MB, 1);
    add(&text, slot + "/main.log");
    for (int i = 0; i < 4; ++i) {
        std::string path = slot + "/task" + std::to_string(i) + ".out";
        write_text(path, 10 * MB, 10 + i);
        add(&text, path);
    }
    for (int i = 0; i < 200; ++i) {
        std::string path = slot + "/frame" + std::to_string(i) + ".txt";
        write_text(path, 40 * 1000, 100 + i);
        add(&text, path);
    }
    for (int i = 0; i < 2; ++i) {
        std::string path = slot + "/random" + std::to_string(i) + ".bin";
        write_binary(path, 20 * MB, 7 + i, true);
        add(&random, path);
    }
    for (int i = 0; i < 2; ++i) {
        std::string path = slot + "/table" + std::to_string(i) + ".dat";
        write_binary(path, 25 * MB, 9 + i, false);
        add(nullptr, path);
    }
    for (int i = 0; i < 50; ++i) {
        std::string path = slot + "/state" + std::to_string(i) + ".bin";
        write_binary(path, 200 * 1000, 50 + i, i % 2 == 0);
        add(i % 2 == 0 ? &random : nullptr, path);
    }
    std::vector<DATA_SET> sets = {text, random, mixed};
    for (DATA_SET& set : sets) {
        std::sort(set.files.begin(), set.files.end());
        for (const std::string& f : set.files) set.bytes += fs::file_size(f);
    }
    return sets;
}

// The engine's deflate settings: raw deflate, level 9, window 2^15, memory
// level 8; and its block.
const int LEVEL = 9, WINDOW_BITS = -MAX_WBITS, MEM_LEVEL = 8;
const size_t BLOCK = 128 * 1024, DICTIONARY = 32 * 1024;

std::vector<std::vector<unsigned char>> read_files(int argc, char** argv, int first) {
    std::vector<std::vector<unsigned char>> data;
    for (int i = first; i < argc; i++) {
        FILE* f = fopen(argv[i], "rb");
        if (!f) return {};
        std::vector<unsigned char> bytes((size_t)fs::file_size(argv[i]));
        size_t got = fread(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        if (got != bytes.size()) return {};
        data.push_back(std::move(bytes));
    }
    return data;
}

// zlib's level-9 deflate with the engine's settings, one stream a file, all
// read into memory first; prints the seconds of deflating alone.
int run_zlib(int argc, char** argv) {
    std::vector<std::vector<unsigned char>> data = read_files(argc, argv, 2);
    if (data.empty()) return 1;
    std::vector<unsigned char> out;
    double start = bench_now();
    for (const auto& bytes : data) {
        z_stream z;
        memset(&z, 0, sizeof z);
        if (deflateInit2(&z, LEVEL, Z_DEFLATED, WINDOW_BITS, MEM_LEVEL, Z_DEFAULT_STRATEGY) != Z_OK) return 1;
        out.resize(deflateBound(&z, (uLong)bytes.size()));
        z.next_in = const_cast<unsigned char*>(bytes.data());
        z.avail_in = (uInt)bytes.size();
        z.next_out = out.data();
        z.avail_out = (uInt)out.size();
        if (deflate(&z, Z_FINISH) != Z_STREAM_END) return 1;
        deflateEnd(&z);
    }
    printf("%.6f\n", bench_now() - start);
    return 0;
}

// The same deflate work on THREADS threads at once, as the engine splits
// it: every block of every file deflated on its own, primed with the 32 KiB
// before it; from memory, nothing written. What THREADS CPUs deliver now.
int run_zlib_threads(int argc, char** argv) {
    int threads = atoi(argv[2]);
    std::vector<std::vector<unsigned char>> data = read_files(argc, argv, 3);
    if (data.empty() || threads < 1) return 1;
    struct PIECE {
        const unsigned char* at;
        size_t size, dictionary;
    };
    std::vector<PIECE> pieces;
    for (const auto& bytes : data)
        for (size_t at = 0; at < bytes.size() || at == 0; at += BLOCK)
            pieces.push_back({bytes.data() + at, std::min(BLOCK, bytes.size() - at), std::min(DICTIONARY, at)});
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        z_stream z;
        memset(&z, 0, sizeof z);
        if (deflateInit2(&z, LEVEL, Z_DEFLATED, WINDOW_BITS, MEM_LEVEL, Z_DEFAULT_STRATEGY) != Z_OK) {
            failed = true;
            return;
        }
        std::vector<unsigned char> out(deflateBound(&z, BLOCK) + 64);
        for (size_t i; (i = next++) < pieces.size();) {
            const PIECE& p = pieces[i];
            deflateReset(&z);
            if (p.dictionary) deflateSetDictionary(&z, p.at - p.dictionary, (uInt)p.dictionary);
            z.next_in = const_cast<unsigned char*>(p.at);
            z.avail_in = (uInt)p.size;
            z.next_out = out.data();
            z.avail_out = (uInt)out.size();
            if (deflate(&z, Z_SYNC_FLUSH) != Z_OK || z.avail_in != 0) failed = true;
        }
        deflateEnd(&z);
    };
    double start = bench_now();
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; i++) pool.emplace_back(work);
    for (std::thread& t : pool) t.join();
    printf("%.6f\n", bench_now() - start);
    return failed ? 1 : 0;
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
    std::vector<double> wall, cpu, rss;
    bool failed = false;

    void add(const BENCH_CHILD_RESULT& r) {
        if (!r.ok) failed = true;
        wall.push_back(r.wall);
        cpu.push_back(r.cpu);
        rss.push_back(r.max_rss_mb);
    }
};

std::vector<double> ratios(const std::vector<double>& a, const std::vector<double>& b, double scale = 1.0) {
    std::vector<double> r;
    for (size_t i = 0; i < a.size() && i < b.size(); i++) r.push_back(a[i] / (b[i] * scale));
    return r;
}

std::string seconds_text(const std::vector<double>& s) {
    return bench_spread_text(bench_spread(s), 3) + " s";
}

std::string mb_text(const std::vector<double>& s) {
    return bench_spread_text(bench_spread(s), 1) + " MB";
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

double read_seconds(const std::string& path) {
    double seconds = -1;
    FILE* f = fopen(path.c_str(), "r");
    if (f) {
        if (fscanf(f, "%lf", &seconds) != 1) seconds = -1;
        fclose(f);
    }
    return seconds;
}

// What one set's steps measured.
struct SET_STEPS {
    STEP pack1, packn, zip9, pigz1, pigzn;
    std::vector<double> zlib;    // seconds of deflating alone
    std::vector<double> zlib_n;  // the same in blocks on N threads
    uint64_t size_one = 0, size_many = 0, size_info = 0;
    bool same_size = true, tested = true;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && (strcmp(argv[1], "--pack") == 0 || strcmp(argv[1], "--unpack") == 0))
        return run_engine(argc, argv);
    if (argc >= 2 && strcmp(argv[1], "--zlib") == 0) return run_zlib(argc, argv);
    if (argc >= 3 && strcmp(argv[1], "--zlib-threads") == 0) return run_zlib_threads(argc, argv);
    SETTINGS settings;
    if (!parse_settings(argc, argv, settings)) {
        fprintf(stderr, "usage: %s [--runs R (>= 3)] [--threads N]\n", argv[0]);
        return 2;
    }
    for (const char* peer : {"zip", "unzip", "pigz"}) {
        if (!bench_have_program(peer)) {
            fprintf(stderr, "bench_zip: %s is not installed (scripts/bench.sh --setup installs it)\n", peer);
            return 2;
        }
    }
    BENCH_CPUS cpus = bench_cpus();
    int n = settings.threads ? settings.threads : std::min(cpus.usable, ZIP_MAX_THREADS);
    // What the engine will really run when allowed n.
    int engine_n = zip_thread_count(n, 1000);
    const std::string self = bench_self_path(), root = bench_scratch("bench_zip");
    std::vector<DATA_SET> sets = make_output_sets(root + "/slot");
    const DATA_SET& mixed = sets.back();
    const std::string out = root + "/out", one_zip = root + "/one.zip", many_zip = root + "/many.zip",
                      info_zip = root + "/infozip.zip", pigz_out = root + "/pigz.gz", zlib_out = root + "/zlib.txt",
                      mixed_zip = root + "/mixed.zip";

    printf("ZIP engine: %s; %d runs, every step once a run, the order rotated from run to run\n",
           bench_cpus_text(cpus).c_str(), settings.runs);
    for (const DATA_SET& set : sets)
        printf("  %-15s %3zu files, %6.1f MB\n", set.name, set.files.size(), (double)set.bytes / 1e6);
    printf("N = %d threads allowed (the engine runs %d)\n", n, engine_n);
    fflush(stdout);

    std::vector<SET_STEPS> results(sets.size());
    STEP unpack1, unpackn, unzip;
    bool unpacked_whole = true;
    // Every step of a run, each a closure; the list is rotated by the run.
    std::vector<std::function<void()>> steps;
    for (size_t k = 0; k < sets.size(); k++) {
        const DATA_SET& set = sets[k];
        SET_STEPS& r = results[k];
        auto with_files = [&set](std::vector<std::string> a) {
            a.insert(a.end(), set.files.begin(), set.files.end());
            return a;
        };
        // A short step is timed over a few packs in a row, so that its
        // noise does not decide between one and N threads.
        const int repeats = set.bytes < 60 * 1000 * 1000 ? 5 : 1;
        auto engine_pack = [&, with_files, repeats](int threads, const std::string& archive, STEP& step,
                                                    uint64_t& size) {
            BENCH_CHILD_RESULT sum;
            sum.ok = true;
            for (int i = 0; i < repeats; i++) {
                fs::remove(archive);
                BENCH_CHILD_RESULT one = bench_run(with_files({self, "--pack", std::to_string(threads), archive}));
                sum.ok = sum.ok && one.ok;
                sum.wall += one.wall / repeats;
                sum.cpu += one.cpu / repeats;
                sum.max_rss_mb = std::max(sum.max_rss_mb, one.max_rss_mb);
            }
            step.add(sum);
            size = fs::file_size(archive);
            BENCH_CHILD_RESULT t = bench_run({"unzip", "-tq", archive});
            if (!t.ok) r.tested = false;
        };
        steps.push_back([&, engine_pack] {
            engine_pack(1, one_zip, r.pack1, r.size_one);
            if (&set == &mixed) fs::copy_file(one_zip, mixed_zip, fs::copy_options::overwrite_existing);
        });
        steps.push_back([&, engine_pack] {
            engine_pack(n, many_zip, r.packn, r.size_many);
            // The archive does not depend on the thread count (its size, here).
            if (r.size_one && r.size_many != r.size_one) r.same_size = false;
        });
        steps.push_back([&, with_files] {
            fs::remove(info_zip);
            r.zip9.add(bench_run(with_files({"zip", "-j9q", info_zip})));
            r.size_info = fs::file_size(info_zip);
        });
        steps.push_back([&, with_files] { r.pigz1.add(bench_run(with_files({"pigz", "-9", "-p", "1", "-c"}), pigz_out)); });
        steps.push_back([&, with_files] {
            r.pigzn.add(bench_run(with_files({"pigz", "-9", "-p", std::to_string(n), "-c"}), pigz_out));
        });
        steps.push_back([&, with_files] {
            BENCH_CHILD_RESULT z = bench_run(with_files({self, "--zlib"}), zlib_out);
            double seconds = read_seconds(zlib_out);
            if (!z.ok || seconds <= 0) r.pack1.failed = true;
            r.zlib.push_back(seconds);
        });
        steps.push_back([&, with_files] {
            BENCH_CHILD_RESULT z = bench_run(with_files({self, "--zlib-threads", std::to_string(engine_n)}), zlib_out);
            double seconds = read_seconds(zlib_out);
            if (!z.ok || seconds <= 0) r.packn.failed = true;
            r.zlib_n.push_back(seconds);
        });
    }
    auto check_unpacked = [&] {
        size_t count = 0;
        unpacked_whole = unpacked_whole && tree_bytes(out, count) == mixed.bytes && count == mixed.files.size();
        fs::remove_all(out);
    };
    steps.push_back([&] {
        fs::remove_all(out);
        unpack1.add(bench_run({self, "--unpack", "1", mixed_zip, out}));
        check_unpacked();
    });
    steps.push_back([&] {
        fs::remove_all(out);
        unpackn.add(bench_run({self, "--unpack", std::to_string(n), mixed_zip, out}));
        check_unpacked();
    });
    steps.push_back([&] {
        fs::remove_all(out);
        unzip.add(bench_run({"unzip", "-oq", mixed_zip, "-d", out}));
        check_unpacked();
    });
    // The mixed archive for unpacking, before the first run.
    {
        std::vector<std::string> a = {self, "--pack", "1", mixed_zip};
        a.insert(a.end(), mixed.files.begin(), mixed.files.end());
        if (!bench_run(a).ok) return 1;
    }
    for (int run = 0; run < settings.runs; run++) {
        size_t shift = (size_t)run * steps.size() / (size_t)settings.runs;
        for (size_t i = 0; i < steps.size(); i++) steps[(i + shift) % steps.size()]();
        printf("  run %d of %d done (steps from %zu of %zu)\n", run + 1, settings.runs, shift + 1, steps.size());
        fflush(stdout);
    }

    bool failed = unpack1.failed || unpackn.failed || unzip.failed || !unpacked_whole;
    for (const SET_STEPS& r : results)
        failed = failed || r.pack1.failed || r.packn.failed || r.zip9.failed || r.pigz1.failed || r.pigzn.failed ||
                 !r.same_size || !r.tested;
    if (failed)
        fprintf(stderr, "bench_zip: a step failed, an archive failed unzip -t, depended on the thread count, or "
                        "did not give back the output set\n");

    const std::string t1 = "1", tn = std::to_string(engine_n), pigz_n = "pigz -9 -p " + std::to_string(n);
    BENCH_TABLE table;
    for (size_t k = 0; k < sets.size(); k++) {
        const DATA_SET& set = sets[k];
        const SET_STEPS& r = results[k];
        char mb[64];
        snprintf(mb, sizeof mb, " %.0f MB", (double)set.bytes / 1e6);
        const std::string figure = std::string("pack ") + set.name + mb;
        BENCH_SPREAD s = bench_spread(ratios(r.pack1.wall, r.zlib));
        bool stores = &set == &sets[1];
        table.add({figure, t1, seconds_text(r.pack1.wall), stores ? "zlib deflate -9 (deflates all)" : "zlib deflate -9",
                   seconds_text(r.zlib), bench_spread_text(s, 3), "<= 1.05", verdict(s.median <= 1.05)});
        s = bench_spread(ratios(r.packn.wall, r.zlib, 1.0 / engine_n));
        char goal[32];
        snprintf(goal, sizeof goal, "<= 1.15 (of 1/%d)", engine_n);
        table.add({figure, tn, seconds_text(r.packn.wall), "zlib deflate -9 / " + tn, seconds_text(r.zlib),
                   bench_spread_text(s, 3), goal, verdict(s.median <= 1.15)});
        s = bench_spread(ratios(r.packn.wall, r.zlib_n));
        table.add({figure, tn, seconds_text(r.packn.wall), "zlib deflate -9 in blocks on " + tn + " threads",
                   seconds_text(r.zlib_n), bench_spread_text(s, 3), "", ""});
        s = bench_spread(ratios(r.packn.cpu, r.pack1.cpu));
        table.add({"CPU time, " + figure, tn, seconds_text(r.packn.cpu), "the engine on 1 thread",
                   seconds_text(r.pack1.cpu), bench_spread_text(s, 3), "", ""});
        s = bench_spread(ratios(r.pack1.wall, r.zip9.wall));
        table.add({figure, t1, seconds_text(r.pack1.wall), "zip -j9q", seconds_text(r.zip9.wall), bench_spread_text(s, 3),
                   "", ""});
        s = bench_spread(ratios(r.pack1.wall, r.pigz1.wall));
        table.add({figure, t1, seconds_text(r.pack1.wall), "pigz -9 -p 1", seconds_text(r.pigz1.wall),
                   bench_spread_text(s, 3), "", ""});
        s = bench_spread(ratios(r.packn.wall, r.pigzn.wall));
        table.add({figure, tn, seconds_text(r.packn.wall), pigz_n, seconds_text(r.pigzn.wall), bench_spread_text(s, 3),
                   "", ""});
        if (stores) {
            s = bench_spread(ratios(r.packn.wall, r.pack1.wall));
            table.add({figure, tn, seconds_text(r.packn.wall), "the engine on 1 thread", seconds_text(r.pack1.wall),
                       bench_spread_text(s, 3), "<= 1.00", verdict(s.median <= 1.00)});
        }
        BENCH_SPREAD m = bench_spread(ratios(r.pack1.rss, r.pigz1.rss));
        table.add({"peak RSS, " + figure, t1, mb_text(r.pack1.rss), "pigz -9 -p 1", mb_text(r.pigz1.rss),
                   bench_spread_text(m, 2), "<= 2", verdict(m.max <= 2.0)});
        m = bench_spread(ratios(r.packn.rss, r.pigzn.rss));
        table.add({"peak RSS, " + figure, tn, mb_text(r.packn.rss), pigz_n, mb_text(r.pigzn.rss),
                   bench_spread_text(m, 2), "<= 2", verdict(m.max <= 2.0)});
        m = bench_spread(ratios(r.pack1.rss, r.zip9.rss));
        table.add({"peak RSS, " + figure, t1, mb_text(r.pack1.rss), "zip -j9q", mb_text(r.zip9.rss),
                   bench_spread_text(m, 2), "", ""});
        double size_ratio = (double)r.size_one / (double)r.size_info;
        char sizes[64], peer_size[64], size_text[32];
        snprintf(sizes, sizeof sizes, "%.3f MB", (double)r.size_one / 1e6);
        snprintf(peer_size, sizeof peer_size, "%.3f MB", (double)r.size_info / 1e6);
        snprintf(size_text, sizeof size_text, "%.4f", size_ratio);
        table.add({std::string("archive size, ") + set.name, "any", sizes, "zip -j9q", peer_size, size_text, "<= 1.00",
                   verdict(size_ratio <= 1.0)});
    }
    BENCH_SPREAD r = bench_spread(ratios(unpack1.wall, unzip.wall));
    table.add({"unpack mixed", t1, seconds_text(unpack1.wall), "unzip -oq", seconds_text(unzip.wall),
               bench_spread_text(r, 3), "<= 0.50", verdict(r.median <= 0.50)});
    r = bench_spread(ratios(unpackn.wall, unzip.wall));
    table.add({"unpack mixed", tn, seconds_text(unpackn.wall), "unzip -oq", seconds_text(unzip.wall),
               bench_spread_text(r, 3), "", ""});
    printf("\n");
    table.print();
    printf("  (ratio: the engine's over the peer's in the same run; a goal holds for the median, for memory the "
           "maximum)\n");
    fs::remove_all(root);
    return table.all_met && !failed ? 0 : 1;
}
