// Writes what each open descriptor of this process refers to, one a line
// ("fd N: TARGET"), to the file named by its argument.
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::string text;
    DIR* d = opendir("/proc/self/fd");
    if (!d) return 1;
    int own = dirfd(d);
    while (struct dirent* e = readdir(d)) {
        if (e->d_name[0] == '.' || atoi(e->d_name) == own) continue;
        char target[4096];
        std::string link = std::string("/proc/self/fd/") + e->d_name;
        ssize_t n = readlink(link.c_str(), target, sizeof(target) - 1);
        target[n > 0 ? n : 0] = 0;
        text += std::string("fd ") + e->d_name + ": " + target + "\n";
    }
    closedir(d);
    FILE* f = fopen(argv[1], "w");
    if (!f) return 1;
    fputs(text.c_str(), f);
    return fclose(f) == 0 ? 0 : 1;
}
