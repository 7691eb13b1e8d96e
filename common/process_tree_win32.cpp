#include <windows.h>

#include "common/error_codes.h"
#include "common/filetime.h"
#include "common/process.h"
#include "common/process_tree_backend.h"

namespace {

// The leading fields of one record of the system's process and thread list
// (information class 5); each record starts with the offset of the next.
struct SYSTEM_PROCESS_RECORD {
    ULONG NextEntryOffset;
    ULONG NumberOfThreads;
    LARGE_INTEGER WorkingSetPrivateSize;
    ULONG HardFaultCount;
    ULONG NumberOfThreadsHighWatermark;
    ULONGLONG CycleTime;
    LARGE_INTEGER CreateTime;
    LARGE_INTEGER UserTime;
    LARGE_INTEGER KernelTime;
    struct {
        USHORT Length;
        USHORT MaximumLength;
        PWSTR Buffer;
    } ImageName;
    LONG BasePriority;
    HANDLE UniqueProcessId;
    HANDLE InheritedFromUniqueProcessId;
};

typedef LONG(WINAPI* QUERY_SYSTEM_INFORMATION)(ULONG, PVOID, ULONG, PULONG);

const ULONG SYSTEM_PROCESS_INFORMATION_CLASS = 5;
const LONG STATUS_INFO_LENGTH_MISMATCH_CODE = (LONG)0xC0000004;

// The whole process list in a block from the process heap (the caller frees
// it with HeapFree), growing the block until the list fits.
int query_process_information(void*& block, ULONG& size) {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    QUERY_SYSTEM_INFORMATION query =
        ntdll ? (QUERY_SYSTEM_INFORMATION)(void*)GetProcAddress(ntdll, "NtQuerySystemInformation")
              : nullptr;
    if (!query) return ERR_GETRUSAGE_FAILED;
    size_t tried = 0x20000;
    for (;;) {
        block = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, tried);
        if (!block) return ERR_MALLOC_FAILED;
        ULONG needed = 0;
        LONG status = query(SYSTEM_PROCESS_INFORMATION_CLASS, block, (ULONG)tried, &needed);
        if (status == STATUS_INFO_LENGTH_MISMATCH_CODE) {
            HeapFree(GetProcessHeap(), 0, block);
            block = nullptr;
            tried = process_list_retry_size(tried, needed);
            if (tried > 0x40000000) return ERR_GETRUSAGE_FAILED;
            continue;
        }
        if (status < 0) {
            HeapFree(GetProcessHeap(), 0, block);
            block = nullptr;
            return ERR_GETRUSAGE_FAILED;
        }
        size = (ULONG)tried;
        return 0;
    }
}

bool is_nt_family() {
    OSVERSIONINFOA version;
    ZeroMemory(&version, sizeof version);
    version.dwOSVersionInfoSize = sizeof version;
    return GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

}  // namespace

void platform_read_process_table(PROCESS_TABLE& table) {
    if (!is_nt_family()) return;
    void* block = nullptr;
    ULONG size = 0;
    if (query_process_information(block, size) != 0) return;
    ULONG offset = 0;
    // Each record must lie whole inside the block.
    while (offset <= size - sizeof(SYSTEM_PROCESS_RECORD)) {
        const SYSTEM_PROCESS_RECORD* r = (const SYSTEM_PROCESS_RECORD*)((char*)block + offset);
        uint32_t pid = (uint32_t)(ULONG_PTR)r->UniqueProcessId;
        if (!table.count(pid)) {
            add_process_record(table, pid, (uint32_t)(ULONG_PTR)r->InheritedFromUniqueProcessId,
                               filetime_ticks_to_duration((uint64_t)r->UserTime.QuadPart),
                               filetime_ticks_to_duration((uint64_t)r->KernelTime.QuadPart));
            table[pid].start_time = (uint64_t)r->CreateTime.QuadPart;
        }
        if (r->NextEntryOffset == 0) break;
        offset += r->NextEntryOffset;
    }
    HeapFree(GetProcessHeap(), 0, block);
}

bool read_process_record(uint32_t pid, PROCESS_RECORD& out) {
    PROCESS_TABLE table;
    platform_read_process_table(table);
    auto found = table.find(pid);
    if (found == table.end()) return false;
    out = found->second;
    return true;
}

// Parent links never change on Win32: nothing to do.
bool platform_become_child_subreaper() { return true; }

bool platform_reap_child(uint32_t, double&) { return false; }

// Parent links of Windows never change, so the whole list is read.
bool platform_read_process_subtree(uint32_t, PROCESS_TABLE&) { return false; }

bool platform_has_ended_children() { return false; }
