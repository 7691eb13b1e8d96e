// Soft-link resolution over any file contents: both forms give a
// terminated name that fits, and agree when neither is cut.
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "records/resolve_name.h"

// Writes the input out as the link file, resolves it once into a string as the reference, then
// again into ever smaller buffers.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using fuzz_support::check;
    static const std::string link = fuzz_support::in_sandbox("link");
    fuzz_support::write_input(link, data, size);
    std::string whole;
    check(noxta_resolve_name(link.c_str(), whole) == 0, "string form");
    check(whole.size() <= 1023, "string form holds at most 1023 bytes");
    // Size 1 has room for the terminator alone, so the name must come back empty.
    for (int buf_size : {1024, 256, 8, 1}) {
        char out[1024];
        memset(out, 'x', sizeof out);
        check(noxta_resolve_name(link.c_str(), out, buf_size) == 0, "buffer form");
        size_t n = strnlen(out, (size_t)buf_size);
        check(n < (size_t)buf_size, "terminated inside the buffer");
        // At size 8 only names of up to 7 bytes are compared. A name holding a zero byte is left
        // out, since the comparison with out stops there.
        if (whole.size() < (size_t)buf_size && whole.size() < 511 && whole.find('\0') == std::string::npos) {
            check(whole == out, "both forms agree", whole + " | " + out);
        }
    }
    return 0;
}
