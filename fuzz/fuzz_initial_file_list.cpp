// initial_file_list over any contents: every name read is trimmed and fits
// a directory entry's 255 bytes.
#include <cstring>
#include <string>
#include <vector>

#include "common/strings.h"
#include "fuzz/fuzz_support.h"
#include "wrapper/archive.h"

// Writes the input under the fixed name in a sandbox, lets read_initial_file_list parse it, and
// checks the names it returns.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using fuzz_support::check;
    fuzz_support::IN_SANDBOX here;
    fuzz_support::write_input("initial_file_list", data, size);
    std::vector<std::string> names;
    read_initial_file_list(names);
    // An empty input must therefore give no names at all.
    check(names.size() <= size, "at most one name per byte");
    for (const std::string& name : names) {
        const char* s = name.c_str();
        size_t n = strlen(s);
        check(n <= 255, "a name fits 255 bytes");
        // The n == 0 test comes first because s[n - 1] would lie before an empty name.
        check(n == 0 || (!is_xml_space((unsigned char)s[0]) && !is_xml_space((unsigned char)s[n - 1])),
              "a name is trimmed");
    }
    return 0;
}
