// The command-line splitter over any bytes: it stores at most max_args-1
// arguments and a final null, each a terminated string inside the line.
#include <cstring>
#include <string>

#include "common/strings.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using fuzz_support::check;
    std::string line(reinterpret_cast<const char*>(data), size);
    line = line.c_str();  // the line ends at its first zero byte
    for (int max_args : {100, 3, 1}) {
        std::string copy = line;
        char* argv[100];
        memset(argv, 0x55, sizeof argv);
        int n = split_command_line(&copy[0], argv, max_args);
        check(n >= 0 && n <= max_args - 1, "argument count within the vector");
        check(argv[n] == nullptr, "null after the last argument");
        const char* begin = copy.data();
        const char* end = begin + copy.size();
        for (int i = 0; i < n; i++) {
            check(argv[i] >= begin && argv[i] <= end, "argument inside the line");
            check(argv[i] + strlen(argv[i]) <= end, "argument terminated inside the line");
        }
    }
    return 0;
}
