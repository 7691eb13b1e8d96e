// Process entry on POSIX: the words of argv, at most 99 of them, then a
// null slot, as the Windows entry splits its command line.
#include <csignal>
#include <cstdio>

#include "wrapper/about.h"
#include "wrapper/driver.h"

int main(int argc, char** argv) {
    // A write past the file-size limit fails with EFBIG instead of killing
    // the wrapper: a checkpoint or archive that does not fit is a failed
    // step, and what the slot held stays whole. Tasks get the default back.
    signal(SIGXFSZ, SIG_IGN);
    static char* words[100];
    int n = 0;
    for (; n < argc && n < 99; n++) words[n] = argv[n];
    words[n] = nullptr;
    if (const char* about = wrapper_about_text(n, words)) {
        fputs(about, stdout);
        return 0;
    }
    wrapper_main(n, words);
}
