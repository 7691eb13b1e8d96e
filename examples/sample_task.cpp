// The sample job's program: works through a number of steps, writing its
// fraction done and a checkpoint after each one and a line of output per
// step, and resumes from its checkpoint when started again.
//   sample_task <name> <steps> [seconds per step]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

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
        std::this_thread::sleep_for(std::chrono::milliseconds((int)(pause * 1000)));
        printf("%s: step %d of %d\n", name.c_str(), step + 1, steps);
        fflush(stdout);
        if (FILE* f = fopen(checkpoint.c_str(), "w")) {
            fprintf(f, "%d\n", step + 1);
            fclose(f);
        }
        if (FILE* f = fopen("fraction_done", "w")) {
            fprintf(f, "%f\n", (double)(step + 1) / steps);
            fclose(f);
        }
    }
    if (FILE* f = fopen((name + ".out").c_str(), "w")) {
        fprintf(f, "%s finished %d steps\n", name.c_str(), steps);
        fclose(f);
    }
    return 0;
}
