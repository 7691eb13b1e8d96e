// The sample job's program: works through a number of steps of computing,
// writing its fraction done and a checkpoint after each one and a line of
// output per step, and resumes from its checkpoint when started again.
//   sample_task <name> <steps> [seconds per step]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// Computes for about the given seconds, in slices of 10 ms of wall time,
// so that a step suspended in its middle still has its work left after.
void compute_for(double seconds) {
    volatile double sink = 0;
    for (int slice = 0; slice < (int)(seconds * 100 + 0.5); slice++) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
        while (std::chrono::steady_clock::now() < until) {
            for (int i = 0; i < 1000; i++) sink = sink + 1.0 / (i + 1);
        }
    }
}

// Writes a one-line file whole: under a temporary name, then renamed over
// the old one, so that a reader (the wrapper) never sees it empty or cut.
void write_whole(const std::string& path, const std::string& line) {
    std::string temp = path + ".part";
    FILE* f = fopen(temp.c_str(), "w");
    if (!f) return;
    fputs(line.c_str(), f);
    if (fclose(f) != 0) return;
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: sample_task <name> <steps> [seconds per step]\n");
        return 2;
    }
    std::string name = argv[1];
    int steps = atoi(argv[2]);
    double pause = argc > 3 ? atof(argv[3]) : 0.5;
    std::string checkpoint = name + "_checkpoint.txt";

    int done = 0;
    if (FILE* f = fopen(checkpoint.c_str(), "r")) {
        if (fscanf(f, "%d", &done) != 1) done = 0;
        fclose(f);
    }
    for (int step = done; step < steps; step++) {
        compute_for(pause);
        printf("%s: step %d of %d\n", name.c_str(), step + 1, steps);
        fflush(stdout);
        write_whole(checkpoint, std::to_string(step + 1) + "\n");
        char fraction[64];
        snprintf(fraction, sizeof(fraction), "%f\n", (double)(step + 1) / steps);
        write_whole("fraction_done", fraction);
    }
    if (FILE* f = fopen((name + ".out").c_str(), "w")) {
        fprintf(f, "%s finished %d steps\n", name.c_str(), steps);
        fclose(f);
    }
    return 0;
}
