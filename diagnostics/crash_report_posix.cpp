/*
 * Writes the report of a fatal signal to standard error. diagnostics_prepare_signal_report runs
 * beforehand in ordinary context and keeps in settings what a handler may not ask the C library
 * for. diagnostics_write_signal_report then passes one REPORT_TEXT through the sections in order:
 * exception record, header, process statistics, threads. The figures come from /proc through the
 * shared file_text, so a value must be parsed before the next read_proc, and only one report can
 * be built at a time.
 */
#include <fcntl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include "common/build_version.h"
#include "diagnostics/crash_names_posix_private.h"
#include "diagnostics/crash_output_private.h"
#include "diagnostics/diagnostics.h"
#include "diagnostics/fault_report_posix_private.h"
#include "diagnostics/frame_names_posix_private.h"

namespace {

// Fixed at installation, read by the handler.
struct REPORT_SETTINGS {
    long clock_ticks;   // per second, for the times of /proc
    long utc_offset;    // seconds east of UTC when the handlers were installed
};
// These defaults stand until the preparation has run: 100 ticks per second, and times in UTC.
REPORT_SETTINGS settings = {100, 0};

char file_text[8192];

// Reads a small file of /proc whole into file_text; "" when it cannot.
const char* read_proc(const char* path) {
    file_text[0] = 0;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return file_text;
    size_t used = 0;
    // One read may return only part of a /proc file, hence the loop. The last byte is kept for the
    // terminator the parsers stop at, so content beyond 8191 bytes is cut.
    while (used < sizeof file_text - 1) {
        ssize_t n = read(fd, file_text + used, sizeof file_text - 1 - used);
        if (n <= 0) break;
        used += (size_t)n;
    }
    file_text[used] = 0;
    close(fd);
    return file_text;
}

// Stops at the first character that is not a digit, so " 123 kB" gives 123; text without a leading
// number gives 0.
uint64_t parse_unsigned(const char* p) {
    while (*p == ' ' || *p == '\t') p++;
    uint64_t v = 0;
    while (*p >= '0' && *p <= '9') v = v * 10 + (uint64_t)(*p++ - '0');
    return v;
}

int64_t parse_signed(const char* p) {
    while (*p == ' ') p++;
    if (*p == '-') return -(int64_t)parse_unsigned(p + 1);
    return (int64_t)parse_unsigned(p);
}

// The number after "key" at the start of a line of text; 0 when absent.
uint64_t field_value(const char* text, const char* key) {
    size_t key_length = strlen(key);
    // The key is compared only at line starts. Callers include the colon in it, so that a longer
    // field name with the same beginning does not match.
    for (const char* line = text; *line;) {
        if (strncmp(line, key, key_length) == 0) return parse_unsigned(line + key_length);
        const char* next = strchr(line, '\n');
        if (!next) break;
        line = next + 1;
    }
    return 0;
}

// Field n (1-based, as proc(5) counts them) of a stat line, past the name.
const char* stat_field(const char* stat, int n) {
    // The thread name may itself hold spaces and parentheses, so counting starts after the last
    // ')': in "7 (a) b) S 1" field 3 is "S" and field 4 is "1". The result runs on to the end of
    // the text; a missing field gives "", which parses as 0.
    const char* p = strrchr(stat, ')');
    if (!p || n < 3) return "";
    p++;
    for (int field = 3; field < n && *p; field++) {
        while (*p == ' ') p++;
        while (*p && *p != ' ') p++;
    }
    while (*p == ' ') p++;
    return p;
}

void write_exception_record(int signal_number, const siginfo_t* info, const void* ucontext,
                            REPORT_TEXT& out) {
    out.text("- Unhandled Exception Record -\n");
    out.text("Reason: ").text(diagnostics_signal_description(signal_number));
    out.text(" (").text(diagnostics_signal_name(signal_number)).text(": ");
    out.text(diagnostics_signal_code_meaning(signal_number, info->si_code));
    out.text(") at address 0x").hex(diagnostics_context_pc(ucontext), 16, true);
    // Linux uses si_code values of 0 and below for signals sent by a process (kill gives 0) and
    // positive ones for those the kernel raises. 0x80 is SI_KERNEL, which brings no usable fault
    // address, so neither branch below adds anything for it.
    bool from_hardware = info->si_code > 0 && info->si_code < 0x80;
    if (from_hardware && (signal_number == SIGSEGV || signal_number == SIGBUS)) {
        int access = diagnostics_context_access(signal_number, ucontext);
        out.text(" ").text(access == 1 ? "write attempt" : access == 0 ? "read attempt" : "access");
        out.text(" to address 0x").hex((uint64_t)(uintptr_t)info->si_addr, 16, true);
    } else if (!from_hardware && info->si_code <= 0) {
        out.text(" from process ").dec(info->si_pid);
    }
    out.text("\n\n");
}

// v must not be negative, since its digits index the literal; 7 gives "07".
void two_digits(REPORT_TEXT& out, long v) {
    out.text_n(&"0123456789"[v / 10 % 10], 1).text_n(&"0123456789"[v % 10], 1);
}

// month/day/two-digit year and hours:minutes:seconds, from the clock and the
// offset of the installation (localtime is not async-signal-safe).
void write_timestamp(REPORT_TEXT& out) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    long long t = (long long)now.tv_sec + settings.utc_offset;
    long long days = t / 86400, secs = t % 86400;
    // Division rounds toward zero, so a time before 1970 needs a correction: t = -1 gives days 0
    // and secs -1, which become -1 and 86399.
    if (secs < 0) {
        secs += 86400;
        days--;
    }
    // Civil date from days since 1970-01-01 (Howard Hinnant's algorithm).
    long long z = days + 719468;
    // Counts in eras of 400 years (146097 days), with years that begin on 1 March so that the leap
    // day falls last. For days = 0: z = 719468, era = 4, doe = 135080, yoe = 369, doy = 306, mp =
    // 10, which gives day 1, month 1. January and February belong to the next calendar year, hence
    // the added 1: 369 + 1600 + 1 = 1970.
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    long long doe = z - era * 146097;
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long mp = (5 * doy + 2) / 153;
    long day = (long)(doy - (153 * mp + 2) / 5 + 1);
    long month = (long)(mp < 10 ? mp + 3 : mp - 9);
    long year = (long)(yoe + era * 400 + (month <= 2));
    out.text("Dump Timestamp    : ");
    two_digits(out, month);
    out.text("/");
    two_digits(out, day);
    out.text("/");
    two_digits(out, year % 100);
    out.text(" ");
    two_digits(out, (long)(secs / 3600));
    out.text(":");
    two_digits(out, (long)(secs / 60 % 60));
    out.text(":");
    two_digits(out, (long)(secs % 60));
    out.text("\n");
}

void write_header(REPORT_TEXT& out) {
    out.text("\n\n********************\n\n\nNOXTA Linux Runtime Debugger Version 7.2.4\n\n\n");
    write_timestamp(out);
    out.text("Program Version   : noxta wrapper ").text(noxta_build_version()).text("\n");
    if (diagnostics_has_flag(DIAG_CLIENT_APP)) {
        out.text("Install Directory : ").text(diagnostics_install_dir()).text("\n");
        out.text("Data Directory    : ").text(diagnostics_data_dir()).text("\n");
        out.text("Project Symstore  : ").text(diagnostics_symstore()).text("\n");
    }
    out.text("\n\n");
}

void write_statistics(REPORT_TEXT& out) {
    out.text("*** Dump of the Process Statistics: ***\n\n");
    read_proc("/proc/self/io");
    // syscr and syscw count system calls, rchar and wchar bytes. If the file cannot be read, all
    // four are 0.
    uint64_t syscr = field_value(file_text, "syscr:"), syscw = field_value(file_text, "syscw:");
    uint64_t rchar = field_value(file_text, "rchar:"), wchar = field_value(file_text, "wchar:");
    out.text("- I/O Operations Counters -\nRead: ").udec(syscr).text(", Write: ").udec(syscw);
    out.text("\n\n- I/O Transfers Counters -\nRead: ").udec(rchar).text(", Write: ").udec(wchar);
    out.text("\n\n");
    read_proc("/proc/self/stat");
    // Fields 10 and 12 are the minor and major page faults. They are summed here because reading
    // the status file replaces the text they are parsed from.
    uint64_t faults = parse_unsigned(stat_field(file_text, 10)) + parse_unsigned(stat_field(file_text, 12));
    // /proc/self/status gives kB; the report gives bytes, as on Windows.
    read_proc("/proc/self/status");
    out.text("- Virtual Memory Usage -\nVirtualSize: ").udec(field_value(file_text, "VmSize:") * 1024);
    out.text(", PeakVirtualSize: ").udec(field_value(file_text, "VmPeak:") * 1024);
    out.text("\n\n- Swap Usage -\nSwapUsage: ").udec(field_value(file_text, "VmSwap:") * 1024);
    out.text("\n\n- Working Set Size -\nWorkingSetSize: ").udec(field_value(file_text, "VmRSS:") * 1024);
    out.text(", PeakWorkingSetSize: ").udec(field_value(file_text, "VmHWM:") * 1024);
    out.text(", PageFaultCount: ").udec(faults).text("\n\n");
}

void write_thread(long tid, long faulting_tid, int signal_number, const siginfo_t* info,
                  const void* ucontext, REPORT_TEXT& out) {
    char path[64] = "/proc/self/task/";
    REPORT_TEXT name;  // used only to format the number into path
    name.udec((uint64_t)tid).text("/stat");
    // The prefix is 16 characters long, so thread 1234 gives /proc/self/task/1234/stat. The buffer
    // of name is not terminated, so the terminator is added by hand.
    memcpy(path + 16, name.buffer, name.length);
    path[16 + name.length] = 0;
    name.length = 0;
    read_proc(path);
    const char* open_paren = strchr(file_text, '(');
    const char* close_paren = strrchr(file_text, ')');
    // If the thread has ended since it was listed, file_text is empty: the state is 0, the name is
    // left out and the numbers below come out as 0.
    char state = *stat_field(file_text, 3);

    out.text("*** Dump of thread ID ").dec(tid).text(" (state: ");
    out.text(diagnostics_proc_state_name(state)).text("): ***\n\n- Information -\nStatus: Name: ");
    if (open_paren && close_paren > open_paren) out.text_n(open_paren + 1, (size_t)(close_paren - open_paren - 1));
    out.text(", Priority: ").dec(parse_signed(stat_field(file_text, 18)));
    out.text(", Nice: ").dec(parse_signed(stat_field(file_text, 19)));
    // Fields 14 and 15 count clock ticks: 250 ticks at 100 per second print as 2.500000. hz must
    // not be 0, as fraction6 divides by it.
    uint64_t hz = settings.clock_ticks > 0 ? (uint64_t)settings.clock_ticks : 100;
    out.text(", Kernel Time: ").fraction6(parse_unsigned(stat_field(file_text, 15)), hz);
    out.text(", User Time: ").fraction6(parse_unsigned(stat_field(file_text, 14)), hz);
    out.text("\n\n");
    if (tid == faulting_tid) {
        write_exception_record(signal_number, info, ucontext, out);
        if (diagnostics_has_flag(DIAG_CALL_STACKS)) {
            // The stack writer does not get out, so the text gathered so far must go first or it
            // would appear after the stack.
            out.flush();
            diagnostics_write_fault_stack(ucontext);
        }
    }
    out.text("\n");
}

// Every thread of /proc/self/task, read with getdents64 (opendir allocates).
void write_threads(int signal_number, const siginfo_t* info, const void* ucontext,
                   REPORT_TEXT& out) {
    // The handler runs on the thread that faulted, so the caller's id is the faulting one.
    long faulting_tid = (long)syscall(SYS_gettid);
    int fd = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        // Without the directory the faulting thread is still reported, as its id is known.
        write_thread(faulting_tid, faulting_tid, signal_number, info, ucontext, out);
        return;
    }
    static char entries[4096];
    for (;;) {
        // Each call fills the buffer with whole entries and returns the bytes used; 0 marks the
        // end of the directory.
        long n = syscall(SYS_getdents64, fd, entries, sizeof entries);
        if (n <= 0) break;
        for (long at = 0; at < n;) {
            // struct linux_dirent64: inode (8), offset (8), record length (2), type (1), name.
            unsigned short length;
            memcpy(&length, entries + at + 16, sizeof length);
            const char* entry_name = entries + at + 19;
            // Skips "." and "..", as thread entries are named by their number.
            if (entry_name[0] >= '0' && entry_name[0] <= '9')
                write_thread((long)parse_unsigned(entry_name), faulting_tid, signal_number, info,
                             ucontext, out);
            at += length;
        }
    }
    close(fd);
}

}  // namespace

// Must run before a handler can write a report: localtime_r is not async-signal-safe.
void diagnostics_prepare_signal_report() {
    long ticks = sysconf(_SC_CLK_TCK);
    if (ticks > 0) settings.clock_ticks = ticks;
    time_t now = time(nullptr);
    struct tm local;
    if (localtime_r(&now, &local)) settings.utc_offset = local.tm_gmtoff;
    diagnostics_frame_names_prepare();
}

// Must be called on the faulting thread, with the arguments its signal handler received. The
// exception record appears twice, here at the top and again under its thread, so the cause is
// already written if a later section fails.
void diagnostics_write_signal_report(int signal_number, const siginfo_t* info,
                                     const void* ucontext) {
    REPORT_TEXT out;
    out.text("\n\nUnhandled Exception Detected...\n\n");
    write_exception_record(signal_number, info, ucontext, out);
    out.text("Engaging NOXTA Linux Runtime Debugger...\n\n");
    write_header(out);
    write_statistics(out);
    write_threads(signal_number, info, ucontext, out);
    out.text("Exiting...\n");
    out.flush();
}
