// The symbol engine's start and the engine and module section of the
// crash report. The debug-help libraries are loaded by name here, when a
// report is written, never at start-up.
#include <windows.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "diagnostics/crash_names_private.h"
#include "diagnostics/crash_output_private.h"
#include "diagnostics/crash_win32_private.h"
#include "diagnostics/diagnostics.h"
#include "diagnostics/symbol_engine_win32_private.h"
#include "diagnostics/symbol_path_private.h"

// The two symbol servers are settings of the build (CMakeLists.txt; empty:
// no entry, so no network use unless a project sets them).
#ifndef NOXTA_VENDOR_SYMBOL_SERVER
#define NOXTA_VENDOR_SYMBOL_SERVER ""
#endif
#ifndef NOXTA_MAKER_SYMBOL_STORE
#define NOXTA_MAKER_SYMBOL_STORE ""
#endif

// Zeroed, so started is false and the function pointers are null until diagnostics_symbols_start
// fills them in. read_version relies on this: it tests its three pointers for null before use.
SYMBOL_ENGINE symbol_engine = {};

namespace {

const DWORD SYMBOL_OPTIONS = 0x800B0231;
const DWORD SSRVOPT_CALLBACK_CODE = 0x1, SSRVOPT_UNATTENDED_CODE = 0x20,
            SSRVOPT_TRACE_CODE = 0x400, SSRVOPT_PROXY_CODE = 0x1000;
// The action codes that debug_help_callback handles; it answers others with FALSE.
const DWORD CBA_EVENT_CODE = 0x10, CBA_DEBUG_INFO_CODE = 0x10000000;
const UINT_PTR SSRVACTION_TRACE_CODE = 1, SSRVACTION_EVENT_CODE = 3;

// The severity is the index into the four prefixes, so an event above 3 is dropped rather than
// read past the array.
void write_event(const IMAGEHLP_CBA_EVENT* event, const char* const prefixes[4]) {
    if (event->severity <= 3) diagnostics_report_printf("%s%s\n", prefixes[event->severity], event->desc);
}

// Copies the symbol server's messages into the report. What data means depends on the action: the
// address of a text for a trace, of an event record for an event. It arrives as 64 bits and goes
// through uintptr_t to become a pointer of the build's own size. TRUE tells the caller that the
// action was handled.
BOOL CALLBACK symbol_server_callback(UINT_PTR action, ULONG64 data, ULONG64) {
    static const char* const prefixes[4] = {"SSRVINFO: ", "SSRVPROB: ", "SSRVATTN: ", "SSRVFATAL: "};
    if (action == SSRVACTION_TRACE_CODE) {
        diagnostics_report_printf("SSRVDEBUG: %s\n", (const char*)(uintptr_t)data);
        return TRUE;
    }
    if (action == SSRVACTION_EVENT_CODE) {
        write_event((const IMAGEHLP_CBA_EVENT*)(uintptr_t)data, prefixes);
        return TRUE;
    }
    return FALSE;
}

// The debug-help library's counterpart of symbol_server_callback, with its own action codes and
// prefixes. It is registered after SymInitialize, so messages from that call do not come through
// here. FALSE for other actions leaves them to the library's default handling.
BOOL CALLBACK debug_help_callback(HANDLE, ULONG action, ULONG64 data, ULONG64) {
    static const char* const prefixes[4] = {"INFO: ", "PROB: ", "ATTN: ", "FATAL: "};
    if (action == CBA_EVENT_CODE) {
        write_event((const IMAGEHLP_CBA_EVENT*)(uintptr_t)data, prefixes);
        return TRUE;
    }
    if (action == CBA_DEBUG_INFO_CODE) {
        diagnostics_report_printf("DEBUG: %s\n", (const char*)(uintptr_t)data);
        return TRUE;
    }
    return FALSE;
}

void set_server_option(BOOL(WINAPI* set)(UINT_PTR, ULONG64), UINT_PTR option, ULONG64 value,
                       const char* what) {
    if (!set(option, value))
        diagnostics_report_printf("SymbolServerSetOptions(): Register %s Failed, GetLastError = %lu\n", what,
                                  (unsigned long)GetLastError());
}

// Looks up each function of the table; one line for each that is missing.
bool find_functions() {
    SYMBOL_ENGINE& e = symbol_engine;
    // Pairs each export name with the address of its pointer in the engine; the void** view lets
    // one loop fill pointers of different types. GetProcAddress compares names exactly, case
    // included. A function added to the engine from this library needs a row here, or its pointer
    // stays null.
    struct SLOT {
        const char* name;
        void** slot;
    } slots[] = {
        {"ImagehlpApiVersion", (void**)&e.ImagehlpApiVersion},
        {"SymCleanup", (void**)&e.SymCleanup},
        {"SymEnumerateModules64", (void**)&e.SymEnumerateModules64},
        {"SymFunctionTableAccess64", (void**)&e.SymFunctionTableAccess64},
        {"SymGetLineFromAddr64", (void**)&e.SymGetLineFromAddr64},
        {"SymGetModuleBase64", (void**)&e.SymGetModuleBase64},
        {"SymGetModuleInfo64", (void**)&e.SymGetModuleInfo64},
        {"SymGetOptions", (void**)&e.SymGetOptions},
        {"SymGetSearchPath", (void**)&e.SymGetSearchPath},
        {"SymFromAddr", (void**)&e.SymFromAddr},
        {"SymInitialize", (void**)&e.SymInitialize},
        {"SymRegisterCallback64", (void**)&e.SymRegisterCallback64},
        {"SymSetOptions", (void**)&e.SymSetOptions},
        {"StackWalk64", (void**)&e.StackWalk64},
        {"UnDecorateSymbolName", (void**)&e.UnDecorateSymbolName},
        {"SymLoadModuleEx", (void**)&e.SymLoadModuleEx},
    };
    bool all = true;
    // The loop goes on after a miss so that the report names each missing function. A single miss
    // makes the start fail, which is why later code calls these pointers without testing them.
    for (const SLOT& s : slots) {
        *s.slot = (void*)GetProcAddress(e.dbghelp, s.name);
        if (!*s.slot) {
            diagnostics_report_printf("GetProcAddress(): %s missing.\n", s.name);
            all = false;
        }
    }
    return all;
}

// Gathers the inputs for diagnostics_build_symbol_path. The buffers are static because together
// they take about 40 KB, much for a stack at crash time; the function must therefore not run on
// two threads at once.
void build_search_path(const char* symstore, char* path, size_t size) {
    static char current[8096], program[8096], program_dir[8096], nt[8096], nt_alt[8096];
    DWORD n = GetCurrentDirectoryA(sizeof current, current);
    // When the buffer is too small the call returns the size it needs, so a result at or above the
    // buffer size means there is no usable text. That case and a failure (0) both give "".
    if (n == 0 || n >= sizeof current) current[0] = 0;
    n = GetModuleFileNameA(nullptr, program, sizeof program);
    // A path that was cut returns the full buffer size; it is discarded, since its directory part
    // could be wrong.
    if (n == 0 || n >= sizeof program) program[0] = 0;
    diagnostics_program_dir(program, program_dir, sizeof program_dir);
    DIAG_SYMBOL_PATH_INPUT in = {};
    in.current_dir = current;
    in.program_dir = program_dir;
    n = GetEnvironmentVariableA("_NT_SYMBOL_PATH", nt, sizeof nt);
    // An unset or empty variable returns 0 and one that is too long returns the size needed. These
    // cases become null, which the path builder skips.
    in.nt_symbol_path = n > 0 && n < sizeof nt ? nt : nullptr;
    n = GetEnvironmentVariableA("_NT_ALT_SYMBOL_PATH", nt_alt, sizeof nt_alt);
    in.nt_alt_symbol_path = n > 0 && n < sizeof nt_alt ? nt_alt : nullptr;
    in.client_app = diagnostics_has_flag(DIAG_CLIENT_APP) != 0;
    in.symstore = symstore;
    in.vendor_server = NOXTA_VENDOR_SYMBOL_SERVER;
    in.maker_server = NOXTA_MAKER_SYMBOL_STORE;
    diagnostics_build_symbol_path(in, path, size);
}

// The version resource of one image file, when it has one.
struct VERSION_TEXTS {
    char file_version[64];
    char company[256], product[256], file_version_text[256], product_version[256];
};

// Returns false, with v untouched, when a version function is missing, the image has no version
// resource or the resource exceeds the 64 KB buffer; module_step then leaves out the version
// lines. The pointers that VerQueryValueA hands back point into data, so the texts are copied to v
// before the next image overwrites it.
bool read_version(const char* image, VERSION_TEXTS& v) {
    SYMBOL_ENGINE& e = symbol_engine;
    if (!e.GetFileVersionInfoSizeA || !e.GetFileVersionInfoA || !e.VerQueryValueA) return false;
    static char data[65536];
    DWORD ignored = 0;
    DWORD size = e.GetFileVersionInfoSizeA(image, &ignored);
    if (size == 0 || size > sizeof data || !e.GetFileVersionInfoA(image, 0, size, data)) return false;
    memset(&v, 0, sizeof v);
    WORD* translation = nullptr;
    UINT length = 0;
    WORD language = 0, code_page = 0;
    // Four bytes are one language and code page pair; just the first pair is used. Without one
    // both stay 0 and the queries below ask for block 00000000.
    if (e.VerQueryValueA(data, "\\VarFileInfo\\Translation", (LPVOID*)&translation, &length) &&
        length >= 4) {
        language = translation[0];
        code_page = translation[1];
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    if (e.VerQueryValueA(data, "\\", (LPVOID*)&fixed, &length) && fixed)
        snprintf(v.file_version, sizeof v.file_version, "%d.%d.%d.%d", HIWORD(fixed->dwFileVersionMS),
                 LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
                 LOWORD(fixed->dwFileVersionLS));
    // A null missing text means that an absent value is left blank without a word. Each out must
    // point to an array of 256 bytes, the size the copy below uses.
    struct TEXT {
        const char* name;
        char* out;
        const char* missing;
    } texts[] = {{"CompanyName", v.company, "Get Company Name Failed.\n"},
                 {"ProductName", v.product, "Get Product Name Failed.\n"},
                 {"FileVersion", v.file_version_text, nullptr},
                 {"ProductVersion", v.product_version, nullptr}};
    for (const TEXT& t : texts) {
        char query[128];
        // Language 0x0409 with code page 0x04B0 gives "\StringFileInfo\040904b0\CompanyName"; the
        // four-digit padding is part of the block's name.
        snprintf(query, sizeof query, "\\StringFileInfo\\%04x%04x\\%s", language, code_page, t.name);
        char* value = nullptr;
        if (e.VerQueryValueA(data, query, (LPVOID*)&value, &length) && value)
            snprintf(t.out, 256, "%s", value);
        else if (t.missing)
            diagnostics_report_text(t.missing);
    }
    return true;
}

// Called by SymEnumerateModules64 for each module, while diagnostics_print_modules holds the lock.
// It returns TRUE even when a lookup fails, because FALSE would end the enumeration and lose the
// remaining modules.
BOOL CALLBACK module_step(PCSTR, DWORD64 base, PVOID) {
    SYMBOL_ENGINE& e = symbol_engine;
    static IMAGEHLP_MODULE64 module;
    memset(&module, 0, sizeof module);
    // The library reads the size to learn which form of the record the caller has, so it must be
    // set after the clearing and before the call.
    module.SizeOfStruct = MODULE_RECORD_SIZE;
    char type_buffer[32];
    const char* type_name = "";
    if (!e.SymGetModuleInfo64(e.process, base, &module)) {
        diagnostics_report_printf("SymGetModuleInfo(): GetLastError = %lu\n", (unsigned long)GetLastError());
        // Clears whatever the failed call left behind: the empty image name then skips
        // read_version, and the module still gets its line with its base address.
        memset(&module, 0, sizeof module);
    } else {
        type_name = diagnostics_symbol_type_name((long)module.SymType, type_buffer, sizeof type_buffer);
    }
    static VERSION_TEXTS version;
    // Runs before the ModLoad line is written, so a "Get Company Name Failed." line stands above
    // the module it belongs to.
    bool has_version = module.LoadedImageName[0] && read_version(module.LoadedImageName, version);
    diagnostics_report_printf("ModLoad: %.16" PRIx64 " %.16" PRIx64 " %s ", (uint64_t)base,
                              (uint64_t)module.ImageSize, module.LoadedImageName);
    if (has_version) diagnostics_report_printf("(%s) ", version.file_version);
    diagnostics_report_printf("(%s Symbols Loaded)\n", type_name);
    diagnostics_report_printf("    Linked PDB Filename   : %s\n", module.CVData);
    if (has_version) {
        diagnostics_report_printf("    File Version          : %s\n", version.file_version_text);
        diagnostics_report_printf("    Company Name          : %s\n", version.company);
        diagnostics_report_printf("    Product Name          : %s\n", version.product);
        diagnostics_report_printf("    Product Version       : %s\n", version.product_version);
    }
    diagnostics_report_text("\n");
    return TRUE;
}

// Windows up to 7 (NT 6.x and older): the library directory goes first in
// the search for the debug-help libraries.
void search_library_dir_first(const char* dir) {
    // The directory setting holds for the whole process and affects later LoadLibrary calls, so
    // this must run before the libraries are loaded. A failure is reported and the start goes on.
    OSVERSIONINFOA version;
    memset(&version, 0, sizeof version);
    version.dwOSVersionInfoSize = sizeof version;
    if (!GetVersionExA(&version) || version.dwPlatformId != VER_PLATFORM_WIN32_NT || version.dwMajorVersion > 6) {
        return;
    }
    HMODULE kernel = LoadLibraryA("kernel32.dll");
    typedef BOOL(WINAPI * SET_DLL_DIRECTORY)(LPCSTR);
    SET_DLL_DIRECTORY set_dll_directory =
        kernel ? (SET_DLL_DIRECTORY)(void*)GetProcAddress(kernel, "SetDllDirectoryA") : nullptr;
    if (set_dll_directory && !set_dll_directory(dir))
        diagnostics_report_printf("SetDllDirectory(): GetLastError = %lu\n", (unsigned long)GetLastError());
    // Gives back just the reference taken above; kernel32.dll itself stays loaded.
    if (kernel) FreeLibrary(kernel);
}

// The symbol server's options, where symsrv.dll offers them: each failure
// is only reported.
void set_server_options(int proxy_wanted, const char* proxy) {
    SYMBOL_ENGINE& e = symbol_engine;
    typedef BOOL(WINAPI * SERVER_OPTIONS)(UINT_PTR, ULONG64);
    SERVER_OPTIONS server_options =
        e.symsrv ? (SERVER_OPTIONS)(void*)GetProcAddress(e.symsrv, "SymbolServerSetOptions") : nullptr;
    // Without symsrv.dll, or without this export, the options are left alone and the start carries
    // on.
    if (!server_options) return;
    set_server_option(server_options, SSRVOPT_TRACE_CODE, 1, "Trace");
    set_server_option(server_options, SSRVOPT_CALLBACK_CODE, (ULONG64)(uintptr_t)symbol_server_callback, "Callback");
    set_server_option(server_options, SSRVOPT_UNATTENDED_CODE, 1, "Unattended");
    // The option's value is the address of the proxy text, or 0 when no proxy is wanted.
    set_server_option(server_options, SSRVOPT_PROXY_CODE, proxy_wanted ? (ULONG64)(uintptr_t)proxy : 0, "Proxy");
}

// The three functions of version.dll, where it was loaded.
void find_version_functions() {
    SYMBOL_ENGINE& e = symbol_engine;
    if (!e.version) return;
    // A missing export leaves null here, which costs the report its version lines but does not
    // fail the start.
    e.GetFileVersionInfoSizeA =
        (DWORD(WINAPI*)(LPCSTR, LPDWORD))(void*)GetProcAddress(e.version, "GetFileVersionInfoSizeA");
    e.GetFileVersionInfoA =
        (BOOL(WINAPI*)(LPCSTR, DWORD, DWORD, LPVOID))(void*)GetProcAddress(e.version, "GetFileVersionInfoA");
    e.VerQueryValueA =
        (BOOL(WINAPI*)(LPCVOID, LPCSTR, LPVOID*, PUINT))(void*)GetProcAddress(e.version, "VerQueryValueA");
}

// Marks the engine started and initialises it with the search path: 0, or
// 1 when SymInitialize fails (the lock then stays held: nothing else uses
// this engine).
int initialise_engine(const char* symstore) {
    SYMBOL_ENGINE& e = symbol_engine;
    e.started = true;
    InitializeCriticalSection(&e.lock);
    e.lock_made = true;
    EnterCriticalSection(&e.lock);
    static char path[8096];
    build_search_path(symstore, path, sizeof path);
    // The options come before SymInitialize because that call already loads modules and follows
    // them while doing so.
    e.SymSetOptions(SYMBOL_OPTIONS);
    // TRUE makes the library take in the modules already loaded in the process, which
    // diagnostics_print_modules later lists. The handle also identifies this symbol session, so
    // later calls must pass the same e.process.
    if (!e.SymInitialize(e.process, path, TRUE)) {
        diagnostics_report_printf("SymInitialize(): GetLastError = %lu\n", (unsigned long)GetLastError());
        return 1;
    }
    if (!e.SymRegisterCallback64(e.process, debug_help_callback, (ULONG64)(uintptr_t)e.process))
        diagnostics_report_printf("SymRegisterCallback64(): GetLastError = %lu\n", (unsigned long)GetLastError());
    LeaveCriticalSection(&e.lock);
    return 0;
}

}  // namespace

// Tries the given directory first and then the bare name, which leaves the choice to the system's
// search order. Each failed attempt writes a line. Returns null when neither loads.
HMODULE diagnostics_load_library(const char* dir, const char* name) {
    char path[MAX_PATH * 2];
    if (dir && *dir)
        snprintf(path, sizeof path, "%s\\%s", dir, name);
    else
        snprintf(path, sizeof path, "%s", name);
    HMODULE module = LoadLibraryA(path);
    if (!module) {
        diagnostics_report_printf("LoadLibraryA( %s ): GetLastError = %lu\n", path,
                                  (unsigned long)GetLastError());
        snprintf(path, sizeof path, "%s", name);
        module = LoadLibraryA(path);
        if (!module) {
            diagnostics_report_printf("LoadLibraryA( %s ): GetLastError = %lu\n", path,
                                      (unsigned long)GetLastError());
            return nullptr;
        }
    }
    // path holds the name of the attempt that succeeded, so this line shows whether the fallback
    // was used.
    diagnostics_report_printf("Loaded Library    : %s\n", path);
    return module;
}

// Brings the engine up in a fixed order: process handle, library directory, libraries, server
// options, function pointers, then SymInitialize. Only dbghelp.dll is required; the other three
// may be absent. Returns 0 on success or when already started, and 1 on failure.
int diagnostics_symbols_start(const char* dir, const char* symstore, int proxy_wanted,
                              const char* proxy) {
    SYMBOL_ENGINE& e = symbol_engine;
    if (e.started) return 0;
    // The library tells sessions apart by handle value, so a real handle keeps this one separate
    // from other code in the process that passes the pseudo-handle. If duplication fails, the
    // pseudo-handle serves instead.
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &e.process, 0,
                         FALSE, DUPLICATE_SAME_ACCESS))
        e.process = GetCurrentProcess();
    search_library_dir_first(dir);
    e.dbghelp = diagnostics_load_library(dir, "dbghelp.dll");
    if (!e.dbghelp) {
        e.started = false;
        return 1;
    }
    e.symsrv = diagnostics_load_library(dir, "symsrv.dll");
    e.srcsrv = diagnostics_load_library(dir, "srcsrv.dll");
    e.version = diagnostics_load_library(dir, "version.dll");
    set_server_options(proxy_wanted, proxy);
    find_version_functions();
    if (!find_functions()) {
        FreeLibrary(e.dbghelp);
        e.dbghelp = nullptr;
        // With started false, diagnostics_print_modules and diagnostics_walk_stack write their
        // "not initialized" line and return before they touch the lock or a function pointer.
        e.started = false;
        return 1;
    }
    return initialise_engine(symstore);
}

// Writes the engine version, the search path and a block for each module; returns 1 when the
// engine is not started, otherwise 0, even if the enumeration fails.
int diagnostics_print_modules() {
    SYMBOL_ENGINE& e = symbol_engine;
    if (!e.started) {
        diagnostics_report_text("Stackwalker not initialized (or was not able to initialize)!\n");
        return 1;
    }
    EnterCriticalSection(&e.lock);
    // The record belongs to the library and is not freed here.
    LPAPI_VERSION api = e.ImagehlpApiVersion();
    diagnostics_report_printf("Debugger Engine   : %d.%d.%d.%d\n", api->MajorVersion, api->MinorVersion,
                              api->Revision, api->Reserved);
    static char path[8096];
    if (!e.SymGetSearchPath(e.process, path, sizeof path)) path[0] = 0;
    diagnostics_report_printf("Symbol Search Path: %s\n", path);
    diagnostics_report_text("\n\n");
    // module_step runs inside this call, so the module blocks are complete before the closing
    // blank lines are written.
    if (!e.SymEnumerateModules64(e.process, module_step, nullptr))
        diagnostics_report_printf("SymEnumerateModules64(): GetLastError = %lu\n", (unsigned long)GetLastError());
    diagnostics_report_text("\n\n");
    LeaveCriticalSection(&e.lock);
    return 0;
}
