// Process entry on POSIX: the words of argv, at most 99 of them, then a
// null slot, as the Windows entry splits its command line.
#include "wrapper/driver.h"

int main(int argc, char** argv) {
    static char* words[100];
    int n = 0;
    for (; n < argc && n < 99; n++) words[n] = argv[n];
    words[n] = nullptr;
    wrapper_main(n, words);
}
