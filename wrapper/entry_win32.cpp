// Process entry on Windows: the process's own command line, split by the
// wrapper's rules into at most 99 words and a null slot.
#include <windows.h>

#include <cstdio>

#include "common/strings.h"
#include "wrapper/about.h"
#include "wrapper/driver.h"

int main() {
    static char line[32768];
    static char* words[100];
    copy_truncated(line, GetCommandLineA(), sizeof(line));
    int n = split_command_line(line, words, 100);
    if (const char* about = wrapper_about_text(n, words)) {
        fputs(about, stdout);
        return 0;
    }
    wrapper_main(n, words);
}
