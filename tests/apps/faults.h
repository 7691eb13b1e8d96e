// The faults of the crash-report test programs, each in a function of its
// own so that the report's call stack has a name to show:
// write-null, read-null, divide, throw, illegal, overflow, abort, breakpoint,
// and on x86-64 ELF corrupt-frame.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

volatile int zero = 0;
volatile int result = 0;
volatile int* volatile null_pointer = nullptr;

[[gnu::noinline]] void fault_write_to_null() { *null_pointer = 1; }
[[gnu::noinline]] void fault_read_from_null() { result = *null_pointer; }
[[gnu::noinline]] void fault_divide_by_zero() { result = 7 / zero; }
[[gnu::noinline]] void fault_throw_uncaught() { throw std::runtime_error("nobody catches this"); }
[[gnu::noinline]] void fault_illegal_instruction() { __builtin_trap(); }
[[gnu::noinline]] void fault_abort() { abort(); }
[[gnu::noinline]] void fault_breakpoint() { __asm__ volatile("int3"); }

#if defined(__x86_64__) && defined(__ELF__)
// Points the frame pointer at an unmapped page, then writes to address 0. Its
// unwind data take the caller's frame from the frame pointer, so an unwinder
// that walks past it reads the unmapped page.
extern "C" void fault_corrupt_frame();
asm(R"(
    .text
    .globl fault_corrupt_frame
    .type fault_corrupt_frame, @function
fault_corrupt_frame:
    .cfi_startproc
    pushq %rbp
    .cfi_def_cfa_offset 16
    .cfi_offset %rbp, -16
    movq %rsp, %rbp
    .cfi_def_cfa_register %rbp
    movq $0x1000, %rbp
    movl $1, 0
    ud2
    .cfi_endproc
    .size fault_corrupt_frame, .-fault_corrupt_frame
)");
const bool corrupt_frame_available = true;
#else
void fault_corrupt_frame() {}
const bool corrupt_frame_available = false;
#endif

[[gnu::noinline]] int fault_overflow_stack(int depth) {
    volatile char frame[512];
    frame[0] = (char)depth;
    if (depth < 0) return 0;  // never: the stack runs out first
    return fault_overflow_stack(depth + 1) + frame[0];
}

// Runs the named fault; an unknown name exits with 2.
void run_fault(const std::string& fault) {
    if (fault == "write-null") fault_write_to_null();
    else if (fault == "read-null") fault_read_from_null();
    else if (fault == "divide") fault_divide_by_zero();
    else if (fault == "throw") fault_throw_uncaught();
    else if (fault == "illegal") fault_illegal_instruction();
    else if (fault == "overflow") fault_overflow_stack(0);
    else if (fault == "abort") fault_abort();
    else if (fault == "breakpoint") fault_breakpoint();
    else if (fault == "corrupt-frame" && corrupt_frame_available) fault_corrupt_frame();
    else {
        fprintf(stderr, "unknown fault %s\n", fault.c_str());
        exit(2);
    }
}

}  // namespace
