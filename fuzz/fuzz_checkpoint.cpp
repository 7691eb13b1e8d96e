// The wrapper's checkpoint file over any contents: it reads as a success,
// and the CPU seconds that reach the client are finite and not negative.
#include <cmath>

#include "fuzz/fuzz_support.h"
#include "wrapper/checkpoint.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using fuzz_support::check;
    fuzz_support::IN_SANDBOX here;
    fuzz_support::write_input(WRAPPER_CHECKPOINT_FILE, data, size);
    int ntasks = -1;
    double cpu = -1;
    check(load_wrapper_checkpoint(ntasks, cpu) == 0, "a file that opens is read");
    check(std::isfinite(cpu) && cpu >= 0, "CPU seconds finite and not negative");
    return 0;
}
