#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <ucontext.h>
#include <unwind.h>

#include "diagnostics/crash_names_posix_private.h"
#include "diagnostics/crash_output_private.h"
#include "diagnostics/fault_report_posix_private.h"
#include "diagnostics/frame_names_posix_private.h"

namespace {

const int MAX_FRAMES = 256;

struct WALK {
    uint64_t ips[MAX_FRAMES];
    bool exact[MAX_FRAMES];  // the address of the instruction itself, not a return address
    int count;
    bool cut;                // more frames than fit
};
WALK walk;
uint64_t lookup[MAX_FRAMES];
FRAME_NAME names[MAX_FRAMES];

_Unwind_Reason_Code collect(struct _Unwind_Context* context, void* arg) {
    WALK* w = (WALK*)arg;
    if (w->count == MAX_FRAMES) {
        w->cut = true;
        return _URC_END_OF_STACK;
    }
    int before = 0;
    uint64_t ip = (uint64_t)_Unwind_GetIPInfo(context, &before);
    w->ips[w->count] = ip;
    w->exact[w->count] = before != 0;
    w->count++;
    return _URC_NO_REASON;
}

// The unwinder reads the stack unchecked. While it runs, the report's thread
// takes fatal signals again, and the handler jumps back here out of a fault
// of the walk (the report goes on with the frames found so far).
struct WALK_ESCAPE {
    sigjmp_buf back;
    volatile sig_atomic_t walking;
    volatile sig_atomic_t ended_by;  // the signal that ended the walk, 0 when none
};
WALK_ESCAPE escape;

const int walk_fault_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};

// Collects the frames into walk; false when a fault ended the collection.
bool collect_frames() {
    walk.count = 0;
    walk.cut = false;
    escape.ended_by = 0;
    // The mask (fatal signals blocked, as in the handler) is saved and
    // restored by the jump back.
    if (sigsetjmp(escape.back, 1) != 0) return false;
    sigset_t faults;
    sigemptyset(&faults);
    for (int s : walk_fault_signals) sigaddset(&faults, s);
    escape.walking = 1;
    pthread_sigmask(SIG_UNBLOCK, &faults, nullptr);
    _Unwind_Backtrace(collect, &walk);
    pthread_sigmask(SIG_BLOCK, &faults, nullptr);
    escape.walking = 0;
    return true;
}

void write_registers(const ucontext_t* uc, REPORT_TEXT& out) {
    out.text("- Registers -\n");
#if defined(__x86_64__)
    const greg_t* r = uc->uc_mcontext.gregs;
    struct NAMED {
        const char* name;
        int index;
    };
    static const NAMED order[] = {
        {"rax", REG_RAX}, {"rbx", REG_RBX}, {"rcx", REG_RCX}, {"rdx", REG_RDX},
        {"rsi", REG_RSI}, {"rdi", REG_RDI}, {"rbp", REG_RBP}, {"rsp", REG_RSP},
        {"r8 ", REG_R8},  {"r9 ", REG_R9},  {"r10", REG_R10}, {"r11", REG_R11},
        {"r12", REG_R12}, {"r13", REG_R13}, {"r14", REG_R14}, {"r15", REG_R15},
        {"rip", REG_RIP}, {"efl", REG_EFL},
    };
    int i = 0;
    for (const NAMED& reg : order) {
        out.text(reg.name).text("=").hex((uint64_t)r[reg.index], 16);
        out.text(++i % 4 == 0 || i == 18 ? "\n" : " ");
    }
#elif defined(__i386__)
    const greg_t* r = uc->uc_mcontext.gregs;
    out.text("eax=").hex((uint32_t)r[REG_EAX], 8).text(" ebx=").hex((uint32_t)r[REG_EBX], 8);
    out.text(" ecx=").hex((uint32_t)r[REG_ECX], 8).text(" edx=").hex((uint32_t)r[REG_EDX], 8);
    out.text(" esi=").hex((uint32_t)r[REG_ESI], 8).text(" edi=").hex((uint32_t)r[REG_EDI], 8);
    out.text("\neip=").hex((uint32_t)r[REG_EIP], 8).text(" esp=").hex((uint32_t)r[REG_ESP], 8);
    out.text(" ebp=").hex((uint32_t)r[REG_EBP], 8).text(" efl=").hex((uint32_t)r[REG_EFL], 8);
    out.text("\n");
#else
    (void)uc;
    out.text("(not shown for this processor)\n");
#endif
    out.text("\n");
}

void write_frame(int i, REPORT_TEXT& out) {
    out.hex(walk.ips[i], 16).text(" ");
    const FRAME_NAME& name = names[i];
    if (!name.module[0]) {
        out.text("?\n");
        return;
    }
    out.text(name.module).text("+0x").hex(name.module_offset, 1);
    if (name.function[0]) out.text(" ").text(name.function).text("+0x").hex(name.function_offset, 1);
    out.text("\n");
}

}  // namespace

uint64_t diagnostics_context_pc(const void* ucontext) {
    const ucontext_t* uc = (const ucontext_t*)ucontext;
#if defined(__x86_64__)
    return (uint64_t)uc->uc_mcontext.gregs[REG_RIP];
#elif defined(__i386__)
    return (uint32_t)uc->uc_mcontext.gregs[REG_EIP];
#elif defined(__aarch64__)
    return (uint64_t)uc->uc_mcontext.pc;
#else
    (void)uc;
    return 0;
#endif
}

int diagnostics_context_access(int signal_number, const void* ucontext) {
    if (signal_number != SIGSEGV) return -1;
#if defined(__x86_64__) || defined(__i386__)
    // A page fault (trap 14) has the write bit (2) in its error code.
    const ucontext_t* uc = (const ucontext_t*)ucontext;
    if (uc->uc_mcontext.gregs[REG_TRAPNO] != 14) return -1;
    return (uc->uc_mcontext.gregs[REG_ERR] & 2) ? 1 : 0;
#else
    (void)ucontext;
    return -1;
#endif
}

void diagnostics_write_fault_stack(const void* ucontext) {
    REPORT_TEXT out;
    write_registers((const ucontext_t*)ucontext, out);
    out.text("- Callstack -\n");
    out.flush();

    bool whole = collect_frames();
    // The first frames are the handler's own; the stack proper starts at the
    // frame of the faulting instruction, found past the signal frame.
    uint64_t pc = diagnostics_context_pc(ucontext);
    int first = 0;
    while (first < walk.count && walk.ips[first] != pc) first++;
    if (first == walk.count) {
        // The unwinder did not cross the signal frame: the faulting
        // instruction alone.
        walk.ips[0] = pc;
        walk.exact[0] = true;
        walk.count = pc ? 1 : 0;
        first = 0;
    }
    int count = walk.count - first;
    // The outermost frame of a thread or of the program may read as address 0.
    while (count > 1 && walk.ips[first + count - 1] == 0) count--;
    for (int i = 0; i < count; i++) {
        walk.ips[i] = walk.ips[first + i];
        walk.exact[i] = walk.exact[first + i] || i == 0;
        // A return address names the call after it; one byte back is the call.
        lookup[i] = walk.exact[i] ? walk.ips[i] : walk.ips[i] - 1;
    }
    diagnostics_name_frames(lookup, names, count);
    for (int i = 0; i < count; i++) write_frame(i, out);
    if (walk.cut) out.text("(more frames not shown)\n");
    if (!whole)
        out.text("(the walk ended at a frame it could not read: ")
            .text(diagnostics_signal_name(escape.ended_by))
            .text(")\n");
    out.flush();
}

void diagnostics_leave_walk_on_fault(int signal_number) {
    if (!escape.walking) return;
    escape.walking = 0;
    escape.ended_by = signal_number;
    siglongjmp(escape.back, 1);
}
