// The faults of the crash-report test programs, each in a function of its
// own so that the report's call stack has a name to show:
// write-null, read-null, divide, throw, illegal, overflow, abort, breakpoint.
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
    else {
        fprintf(stderr, "unknown fault %s\n", fault.c_str());
        exit(2);
    }
}

}  // namespace
