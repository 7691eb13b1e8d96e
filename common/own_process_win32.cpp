/*
 * Answers questions about the calling process and ends it, using Win32 calls.
 */
#include "common/own_process.h"

#include <cstdio>
#include <cstring>
#include <windows.h>

int current_process_id() { return (int)GetCurrentProcessId(); }

void terminate_own_process(int status) {
    // TerminateProcess would discard buffered output, so it is flushed first.
    fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), (UINT)status);
    // TerminateProcess on the own process does not return; in case it did.
    ExitProcess((UINT)status);
}

void set_own_priority_normal() { SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS); }

std::vector<std::string> own_environment() {
    std::vector<std::string> entries;
    char* block = GetEnvironmentStringsA();
    if (!block) return entries;
    // The block is a run of terminated strings closed by an empty one: "A=1", "B=2", "" yields two
    // entries, each step skipping the terminator as well.
    for (const char* e = block; *e; e += strlen(e) + 1) entries.push_back(e);
    FreeEnvironmentStringsA(block);
    return entries;
}

bool windows_95_family() {
    OSVERSIONINFOA version;
    ZeroMemory(&version, sizeof(version));
    // GetVersionExA fails unless the structure's size is filled in beforehand.
    version.dwOSVersionInfoSize = sizeof(version);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    BOOL ok = GetVersionExA(&version);
#pragma GCC diagnostic pop
    return ok && version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

bool running_under_wine() {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    // Wine's ntdll exports this function; Windows' own does not.
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != NULL;
}
