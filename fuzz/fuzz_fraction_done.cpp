// A task's fraction-done file over any contents: the fraction is in [0, 1].
#include "fuzz/fuzz_support.h"
#include "wrapper/task.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using fuzz_support::check;
    static const std::string file = fuzz_support::in_sandbox("fraction_done");
    fuzz_support::write_input(file, data, size);
    TASK task;
    task.desc.fraction_done_filename = file;
    double f = task.fraction_done_from_file();
    check(f >= 0 && f <= 1, "fraction in [0, 1]");
    return 0;
}
