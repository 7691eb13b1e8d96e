// Diagnostics start-up and stop, the queries over its state, and the
// invalid-parameter hook. The state is written only by the start-up, on the
// main thread before the runtime starts threads of its own, and read
// without locks afterwards.
#include "diagnostics/diagnostics.h"

#include <cstdio>
#include <cstring>

#include "common/error_codes.h"
#include "common/files.h"
#include "common/process.h"
#include "common/strings.h"
#include "common/xml.h"
#include "diagnostics/crash_output_private.h"
#include "diagnostics/diagnostics_backend.h"
#include "diagnostics/monitors.h"
#include "link/slot_files.h"

namespace {

const int NAME_SIZE = 4096;

struct DIAG_STATE {
    int started;
    uint32_t flags;
    char stdout_file[NAME_SIZE];
    char stdout_archive[NAME_SIZE];
    char stderr_file[NAME_SIZE];
    char stderr_archive[NAME_SIZE];
    FILE* stderr_stream;  // the reopened standard error, null until redirected
    FILE* stdout_stream;  // the reopened standard output, null until redirected
    char data_dir[NAME_SIZE];
    char install_dir[NAME_SIZE];
    char symstore[256];
    int proxy_wanted;
    char proxy[256];
    int aborted;
};

DIAG_STATE diag_state;

// Reopens stream on path with mode: true, or false when it cannot be opened.
bool reopen(FILE* stream, const char* path, const char* mode, FILE*& kept) {
    FILE* f = freopen(path, mode, stream);
    if (stream == stderr) diagnostics_report_target_changed();
    if (!f) return false;
    kept = f;
    return true;
}

// The client's values from init_data.xml, line by line: only the first test
// that matches applies to a line, and reading stops at the end tag.
void read_client_values() {
    char host[256] = "";
    int32_t port = 0;
    FILE* f = noxta_open_file(INIT_DATA_NAME, "r", NO_FILE_RETRY);
    if (f) {
        char line[256];
        while (fgets(line, sizeof(line), f)) {
            if (strstr(line, "</app_init_data>")) break;
            if (line_text(line, "<noxta_dir>", diag_state.data_dir, sizeof(diag_state.data_dir))) continue;
            if (line_text(line, "<symstore>", diag_state.symstore, sizeof(diag_state.symstore))) continue;
            if (strstr(line, "<use_http_proxy/>")) {
                diag_state.proxy_wanted = 1;
                continue;
            }
            if (line_text(line, "<http_server_name>", host, sizeof(host))) continue;
            line_int(line, "<http_server_port>", port);
        }
        fclose(f);
    }
    if (diag_state.proxy_wanted) {
        // Host, colon and port, cut to 255 characters.
        char proxy[sizeof(host) + 16];
        snprintf(proxy, sizeof(proxy), "%s:%d", host, (int)port);
        copy_truncated(diag_state.proxy, proxy, sizeof(diag_state.proxy));
    }
    platform_read_install_dir(diag_state.install_dir, sizeof(diag_state.install_dir));
}

bool invalid_combination(uint32_t flags) {
    return ((flags & DIAG_STDERR_APPEND) && (flags & DIAG_STDERR_TRUNCATE)) ||
           ((flags & DIAG_STDOUT_APPEND) && (flags & DIAG_STDOUT_TRUNCATE));
}

}  // namespace

int diagnostics_start(uint32_t flags, const char* stdout_base, const char* stderr_base) {
    DIAG_STATE& d = diag_state;
    if (d.started) return ERR_INVALID_PARAM;
    d.started = 1;
    d.flags = flags;
    snprintf(d.stdout_file, sizeof(d.stdout_file), "%s.txt", stdout_base);
    snprintf(d.stdout_archive, sizeof(d.stdout_archive), "%s.old", stdout_base);
    snprintf(d.stderr_file, sizeof(d.stderr_file), "%s.txt", stderr_base);
    snprintf(d.stderr_archive, sizeof(d.stderr_archive), "%s.old", stderr_base);
    d.data_dir[0] = d.install_dir[0] = d.proxy[0] = d.symstore[0] = 0;
    d.proxy_wanted = 0;
    if (invalid_combination(flags)) return ERR_INVALID_PARAM;

    // A missing file has nothing to keep: the copy's failure is ignored.
    if (flags & DIAG_SAVE_STDERR) copy_file_replace(d.stderr_file, d.stderr_archive);
    if (flags & DIAG_SAVE_STDOUT) copy_file_replace(d.stdout_file, d.stdout_archive);
    if (flags & DIAG_STDERR_APPEND) {
        if (!reopen(stderr, d.stderr_file, "a", d.stderr_stream)) return ERR_FOPEN_FAILED;
        setvbuf(stderr, nullptr, _IONBF, 0);
    }
    if (flags & DIAG_STDERR_TRUNCATE) {
        if (!reopen(stderr, d.stderr_file, "w", d.stderr_stream)) return ERR_FOPEN_FAILED;
        setvbuf(stderr, nullptr, _IONBF, 0);
    }
    if (flags & DIAG_STDOUT_APPEND) {
        if (!reopen(stdout, d.stdout_file, "a", d.stdout_stream)) return ERR_FOPEN_FAILED;
    }
    if (flags & DIAG_STDOUT_TRUNCATE) {
        if (!reopen(stdout, d.stdout_file, "w", d.stdout_stream)) return ERR_FOPEN_FAILED;
    }

    // Each monitor reports its own failures; start-up goes on without it.
    diagnostics_init_thread_list();
    diagnostics_init_unhandled_exception_monitor();
    diagnostics_init_message_monitor();
    // Standard error as the reports will find it, whether redirected or not.
    diagnostics_report_target_changed();
    diagnostics_install_fault_handlers();
    // Whoever suspends this process's threads leaves the monitors running.
    set_thread_suspendable_query(diagnostics_thread_suspendable);

    if (flags & DIAG_CLIENT_APP) read_client_values();
    return 0;
}

int diagnostics_start_app(uint32_t flags) { return diagnostics_start(flags | DIAG_CLIENT_APP, "stdout", "stderr"); }

int diagnostics_stop() {
    diagnostics_stop_message_monitor();
    diagnostics_stop_unhandled_exception_monitor();
    diagnostics_stop_thread_list();
    diag_state.started = 0;
    return 0;
}

int diagnostics_is_started() { return diag_state.started; }
uint32_t diagnostics_has_flag(uint32_t mask) { return diag_state.flags & mask; }
const char* diagnostics_data_dir() { return diag_state.data_dir; }
const char* diagnostics_install_dir() { return diag_state.install_dir; }
const char* diagnostics_symstore() { return diag_state.symstore; }
int diagnostics_proxy_enabled() { return diag_state.proxy_wanted; }
const char* diagnostics_proxy() { return diag_state.proxy; }

int diagnostics_mark_aborted() {
    diag_state.aborted = 1;
    return 0;
}

int diagnostics_is_aborted() { return diag_state.aborted; }

namespace {
void (*crash_cleanup)() = nullptr;
}

void diagnostics_set_crash_cleanup(void (*cleanup)()) { crash_cleanup = cleanup; }

void diagnostics_run_crash_cleanup() {
    if (crash_cleanup) crash_cleanup();
}

int diagnostics_registry_value(const char* name, uint32_t* type, uint32_t* size, void* buffer) {
    return platform_diagnostics_registry_value(name, type, size, buffer) ? 1 : 0;
}

void diagnostics_invalid_parameter_handler(const wchar_t* expression, const wchar_t* function,
                                           const wchar_t* file, unsigned int line, uintptr_t reserved) {
    (void)reserved;
    // The runtime library may pass no texts.
    const wchar_t* none = L"(null)";
    fprintf(stderr, "ERROR: Invalid parameter detected in function %ls. File: %ls Line: %d\n",
            function ? function : none, file ? file : none, (int)line);
    fprintf(stderr, "ERROR: Expression: %ls\n", expression ? expression : none);
    platform_debug_break();
}
