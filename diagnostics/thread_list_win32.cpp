// The thread list of the crash report: every thread of the process the
// report describes, filled by the refresh, the monitors and the filter.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstring>

#include "common/process.h"
#include "diagnostics/crash_win32_private.h"
#include "diagnostics/monitors.h"

namespace {

// Fixed room, so that the refresh needs no heap (a thread may have faulted
// inside the heap's lock).
const int MAX_THREADS = 1024;

// Static storage starts zeroed, so sync is null and count is 0 until diagnostics_init_thread_list
// runs. Only the first count entries are meaningful; they own their thread_handle, which may be
// null.
struct THREAD_LIST_STATE {
    HANDLE sync;  // hThreadListSync
    DIAG_THREAD_ENTRY entries[MAX_THREADS];
    int count;
    DIAG_PROCESS_STATISTICS statistics;
};
THREAD_LIST_STATE list;

// Holds the list's mutex for a scope. Before init and after stop sync is null, so held is false
// and the destructor releases nothing; users must test held before touching the list. An abandoned
// mutex counts as held, because that wait result still grants ownership.
struct LIST_LOCK {
    bool held;
    LIST_LOCK() : held(list.sync && WaitForSingleObject(list.sync, INFINITE) != WAIT_FAILED) {}
    ~LIST_LOCK() {
        if (held) ReleaseMutex(list.sync);
    }
};

// The last entry with the id, or null.
DIAG_THREAD_ENTRY* find(DWORD id) {
    for (int i = list.count - 1; i >= 0; i--)
        if (list.entries[i].thread_id == id) return &list.entries[i];
    return nullptr;
}

// Takes over the handle even on failure: a full list closes it and returns null. Duplicates are
// not looked for here, so callers try find first, under the same lock.
DIAG_THREAD_ENTRY* add(DWORD id, HANDLE handle) {
    if (list.count == MAX_THREADS) {
        if (handle) CloseHandle(handle);
        return nullptr;
    }
    DIAG_THREAD_ENTRY& e = list.entries[list.count++];
    // Init and stop only reset count, so a reused slot may still carry an old monitor flag or
    // exception pointer.
    memset(&e, 0, sizeof e);
    e.thread_id = id;
    e.thread_handle = handle;
    return &e;
}

// The calling thread's entry, added with a duplicate of its own handle.
DIAG_THREAD_ENTRY* own_entry() {
    DWORD id = GetCurrentThreadId();
    DIAG_THREAD_ENTRY* e = find(id);
    if (e) return e;
    HANDLE handle = nullptr;
    // GetCurrentThread gives a pseudo handle that means whichever thread uses it; the duplicate
    // names this thread from any other. If duplication fails, the thread is still listed, with a
    // null handle.
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &handle, 0,
                         FALSE, DUPLICATE_SAME_ACCESS))
        handle = nullptr;
    return add(id, handle);
}

typedef HANDLE(WINAPI* OPEN_THREAD)(DWORD, BOOL, DWORD);
// Looked up at run time because NT 4 lacks OpenThread, and a static import would keep the program
// from loading there. A null result makes open_thread return null handles.
OPEN_THREAD open_thread_function() {
    return (OPEN_THREAD)(void*)GetProcAddress(GetModuleHandleA("kernel32.dll"), "OpenThread");
}

HANDLE open_thread(OPEN_THREAD open, DWORD id) {
    return open ? open(THREAD_ALL_ACCESS, FALSE, id) : nullptr;
}

// NtQuerySystemInformation's process records (class 5) on a 32-bit system.
struct NT_THREAD_RECORD {
    // On 32 bits the fields take 60 bytes; the 8-byte alignment of LARGE_INTEGER pads the record
    // to 64, the stride of the thread array.
    LARGE_INTEGER kernel_time, user_time, create_time;
    ULONG wait_time;
    PVOID start_address;
    HANDLE unique_process, unique_thread;
    LONG priority, base_priority;
    ULONG context_switches, thread_state, wait_reason;
};
struct NT_VM_COUNTERS {
    SIZE_T peak_virtual_size, virtual_size;
    ULONG page_fault_count;
    SIZE_T peak_working_set_size, working_set_size, quota_peak_paged_pool_usage,
        quota_paged_pool_usage, quota_peak_non_paged_pool_usage, quota_non_paged_pool_usage,
        pagefile_usage, peak_pagefile_usage;
};
struct NT_IO_COUNTERS {
    ULONGLONG read_operations, write_operations, other_operations, read_transfers,
        write_transfers, other_transfers;
};
// One process's record: the same head in both layouts. NT 4 has its
// threads right after the memory counters (on an 8-byte boundary); Windows
// 2000 and later have input/output counters there first.
struct NT_PROCESS_HEAD {
    ULONG next_entry_offset, number_of_threads;
    LARGE_INTEGER reserved[3];
    LARGE_INTEGER create_time, user_time, kernel_time;
    USHORT name_length, name_maximum_length;
    PWSTR name;
    LONG base_priority;
    HANDLE unique_process_id, inherited_from_unique_process_id;
    ULONG handle_count, session_id;
    ULONG_PTR page_directory_base;
    NT_VM_COUNTERS vm;
    SIZE_T private_page_count;  // from here on the later layout only
    NT_IO_COUNTERS io;
    NT_THREAD_RECORD threads[1];
};
// On 32 bits private_page_count lies at 132, and (132 + 7) & ~7 gives 136. In the later layout the
// 48 bytes of io start at 136, so the threads start at 184.
const size_t NT4_THREADS_OFFSET = (offsetof(NT_PROCESS_HEAD, private_page_count) + 7) & ~(size_t)7;
const size_t LATER_THREADS_OFFSET = offsetof(NT_PROCESS_HEAD, threads);
static_assert(sizeof(void*) != 4 || (NT4_THREADS_OFFSET == 136 && LATER_THREADS_OFFSET == 184 &&
                                     sizeof(NT_THREAD_RECORD) == 64),
              "the 32-bit layouts of the system's process records");

const LONG STATUS_INFO_LENGTH_MISMATCH_CODE = (LONG)0xC0000004;
typedef LONG(WINAPI* NT_QUERY_SYSTEM_INFORMATION)(ULONG, PVOID, ULONG, PULONG);

// The caller holds the lock. io is null for the NT 4 layout, where those bytes already belong to
// thread records; the input/output fields then keep the values they had.
void copy_statistics(const NT_PROCESS_HEAD& head, const NT_IO_COUNTERS* io) {
    DIAG_PROCESS_STATISTICS& s = list.statistics;
    s.peak_virtual_size = (uint32_t)head.vm.peak_virtual_size;
    s.virtual_size = (uint32_t)head.vm.virtual_size;
    s.page_fault_count = head.vm.page_fault_count;
    s.peak_working_set_size = (uint32_t)head.vm.peak_working_set_size;
    s.working_set_size = (uint32_t)head.vm.working_set_size;
    s.quota_peak_paged_pool_usage = (uint32_t)head.vm.quota_peak_paged_pool_usage;
    s.quota_paged_pool_usage = (uint32_t)head.vm.quota_paged_pool_usage;
    s.quota_peak_non_paged_pool_usage = (uint32_t)head.vm.quota_peak_non_paged_pool_usage;
    s.quota_non_paged_pool_usage = (uint32_t)head.vm.quota_non_paged_pool_usage;
    s.pagefile_usage = (uint32_t)head.vm.pagefile_usage;
    s.peak_pagefile_usage = (uint32_t)head.vm.peak_pagefile_usage;
    if (!io) return;
    s.read_operations = io->read_operations;
    s.write_operations = io->write_operations;
    s.other_operations = io->other_operations;
    s.read_transfers = io->read_transfers;
    s.write_transfers = io->write_transfers;
    s.other_transfers = io->other_transfers;
}

// Updates a known thread in place, so its handle, monitor flag and exception survive; an unknown
// id is opened and added. When the list is full, a new thread is left out.
void update_thread(const NT_THREAD_RECORD& t, OPEN_THREAD open) {
    DWORD id = (DWORD)(ULONG_PTR)t.unique_thread;
    DIAG_THREAD_ENTRY* e = find(id);
    if (!e) e = add(id, open_thread(open, id));
    if (!e) return;
    e->kernel_time = (float)t.kernel_time.QuadPart;
    e->user_time = (float)t.user_time.QuadPart;
    e->wait_time = (float)t.wait_time;
    e->priority = (int)t.priority;
    e->base_priority = (int)t.base_priority;
    e->state = (int)t.thread_state;
    e->wait_reason = (int)t.wait_reason;
}

// This process's record in the query's buffer (size bytes), with its thread
// array inside the buffer; null when it is not there.
const NT_PROCESS_HEAD* own_record(const char* buffer, ULONG size, size_t threads_offset) {
    DWORD pid = GetCurrentProcessId();
    for (ULONG at = 0; at + threads_offset <= size;) {
        const NT_PROCESS_HEAD* head = (const NT_PROCESS_HEAD*)(buffer + at);
        // For a later-layout record at offset 0 with 3 threads, end is 184 + 3 * 64 = 376 on 32
        // bits; if the buffer is shorter, the record is refused rather than read past its end.
        size_t end = at + threads_offset + (size_t)head->number_of_threads * sizeof(NT_THREAD_RECORD);
        if ((DWORD)(ULONG_PTR)head->unique_process_id == pid) return end <= size ? head : nullptr;
        if (head->next_entry_offset == 0) return nullptr;
        at += head->next_entry_offset;
    }
    return nullptr;
}

}  // namespace

int diagnostics_init_thread_list() {
    // Created already owned, so a thread that sees the new handle waits until the list has been
    // emptied and the mutex released below.
    list.sync = CreateMutexA(nullptr, TRUE, nullptr);
    if (!list.sync) {
        DWORD error = GetLastError();
        fprintf(stderr, "diagnostics_init_thread_list(): Creating hThreadListSync failed, GLE %d\n",
                (int)error);
        return (int)error;
    }
    for (int i = 0; i < list.count; i++)
        if (list.entries[i].thread_handle) CloseHandle(list.entries[i].thread_handle);
    list.count = 0;
    memset(&list.statistics, 0, sizeof list.statistics);
    // pause_or_resume_threads asks the list whether it may suspend a thread.
    set_thread_suspendable_query(diagnostics_thread_suspendable);
    ReleaseMutex(list.sync);
    return 0;
}

int diagnostics_stop_thread_list() {
    if (!list.sync) return 0;
    WaitForSingleObject(list.sync, INFINITE);
    // The list owns its handles: they are closed with it, and nothing reads
    // the entries once the mutex is gone.
    for (int i = 0; i < list.count; i++)
        if (list.entries[i].thread_handle) CloseHandle(list.entries[i].thread_handle);
    list.count = 0;
    // list.sync is cleared while the mutex is still held, so a later LIST_LOCK finds no list
    // instead of a closed handle; the local copy remains for the release and close.
    HANDLE sync = list.sync;
    list.sync = nullptr;
    ReleaseMutex(sync);
    CloseHandle(sync);
    return 0;
}

// Flags the calling thread so that diagnostics_thread_suspendable refuses it. A later refresh
// finds this entry by its id and keeps the flag.
int diagnostics_register_monitor_thread() {
    LIST_LOCK lock;
    if (!lock.held) return 0;
    DIAG_THREAD_ENTRY* e = own_entry();
    if (e) e->monitor = true;
    return 0;
}

int diagnostics_record_exception(EXCEPTION_POINTERS* exception) {
    LIST_LOCK lock;
    if (!lock.held) return 0;
    DIAG_THREAD_ENTRY* e = own_entry();
    // Only the pointer is kept, so the structure must stay valid for as long as the list is read,
    // by diagnostics_exception_exit_code among others.
    if (e) e->exception = exception;
    return 0;
}

// Unknown threads, and all threads while there is no list, count as suspendable; only a registered
// monitor is refused.
bool diagnostics_thread_suspendable(uint32_t thread_id) {
    LIST_LOCK lock;
    if (!lock.held) return true;
    DIAG_THREAD_ENTRY* e = find(thread_id);
    return !e || !e->monitor;
}

// Searches from the end: with exceptions in entries 1 and 4 the code of entry 4 is returned,
// whichever was recorded later. 0 means that none was recorded.
uint32_t diagnostics_exception_exit_code() {
    for (int i = list.count - 1; i >= 0; i--)
        if (list.entries[i].exception) return list.entries[i].exception->ExceptionRecord->ExceptionCode;
    return 0;
}

HANDLE diagnostics_thread_list_sync() { return list.sync; }
int diagnostics_thread_count() { return list.count; }
// The index is not checked and must be below diagnostics_thread_count(). A caller that needs the
// list to hold still keeps diagnostics_thread_list_sync() locked meanwhile.
DIAG_THREAD_ENTRY* diagnostics_thread_at(int index) { return &list.entries[index]; }
const DIAG_PROCESS_STATISTICS& diagnostics_process_statistics() { return list.statistics; }

// On NT, 4.0 takes the NT 4 layout, 5.1 and 6.0 the later one, and 6.1 or 10.0 the snapshot.
DIAG_THREAD_SOURCE diagnostics_thread_source(DWORD platform, DWORD major, DWORD minor) {
    if (platform == VER_PLATFORM_WIN32_WINDOWS) return DIAG_SOURCE_SNAPSHOT;
    if (platform != VER_PLATFORM_WIN32_NT) return DIAG_SOURCE_NONE;
    if (major == 4) return DIAG_SOURCE_SYSTEM_NT4;
    if (major == 5 || (major == 6 && minor == 0)) return DIAG_SOURCE_SYSTEM_LATER;
    return DIAG_SOURCE_SNAPSHOT;
}

int diagnostics_refresh_thread_list() {
    OSVERSIONINFOA version;
    // If GetVersionExA fails, the zeroed platform maps to DIAG_SOURCE_NONE, and the refresh
    // returns 0 without touching the list.
    memset(&version, 0, sizeof version);
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExA(&version);
    switch (diagnostics_thread_source(version.dwPlatformId, version.dwMajorVersion,
                                      version.dwMinorVersion)) {
    case DIAG_SOURCE_SNAPSHOT: return diagnostics_refresh_from_snapshot();
    case DIAG_SOURCE_SYSTEM_NT4: return diagnostics_refresh_from_system_information(false);
    case DIAG_SOURCE_SYSTEM_LATER: return diagnostics_refresh_from_system_information(true);
    case DIAG_SOURCE_NONE: break;
    }
    return 0;
}

// Adds the threads not yet listed and leaves existing entries alone, those of ended threads
// included. A snapshot brings no times or wait states, so these stay zero in new entries, and the
// statistics are not touched.
int diagnostics_refresh_from_snapshot() {
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    typedef HANDLE(WINAPI * SNAPSHOT)(DWORD, DWORD);
    typedef BOOL(WINAPI * THREAD_STEP)(HANDLE, LPTHREADENTRY32);
    SNAPSHOT snapshot_of = (SNAPSHOT)(void*)GetProcAddress(kernel, "CreateToolhelp32Snapshot");
    THREAD_STEP first = (THREAD_STEP)(void*)GetProcAddress(kernel, "Thread32First");
    THREAD_STEP next = (THREAD_STEP)(void*)GetProcAddress(kernel, "Thread32Next");
    OPEN_THREAD open = open_thread_function();
    if (!snapshot_of || !first || !next) return ERROR_NOT_SUPPORTED;  // 50

    // TH32CS_SNAPTHREAD covers the whole system whatever process id is passed, hence the owner
    // test in the loop.
    HANDLE snapshot = snapshot_of(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return (int)GetLastError();
    THREADENTRY32 entry;
    entry.dwSize = sizeof entry;
    if (!first(snapshot, &entry)) {
        DWORD error = GetLastError();
        CloseHandle(snapshot);
        return (int)error;
    }
    DWORD pid = GetCurrentProcessId();
    {
        LIST_LOCK lock;
        if (lock.held) {
            do {
                if (entry.th32OwnerProcessID == pid && !find(entry.th32ThreadID))
                    add(entry.th32ThreadID, open_thread(open, entry.th32ThreadID));
                entry.dwSize = sizeof entry;
            } while (next(snapshot, &entry));
        }
    }
    CloseHandle(snapshot);
    return 0;
}

// later_layout must match the running system, since it decides where the thread records are read.
// A missing or failing query falls back to the snapshot.
int diagnostics_refresh_from_system_information(bool later_layout) {
    NT_QUERY_SYSTEM_INFORMATION query = (NT_QUERY_SYSTEM_INFORMATION)(void*)GetProcAddress(
        GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation");
    if (!query) return diagnostics_refresh_from_snapshot();
    // VirtualAlloc, not the heap: zero-filled, and free of the heap's lock.
    ULONG size = 32768;
    char* buffer = nullptr;
    LONG status;
    for (;;) {
        buffer = (char*)VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        if (!buffer) return ERROR_NOT_ENOUGH_MEMORY;  // 8
        status = query(5, buffer, size, nullptr);
        // Doubling from 32768 reaches the cap of 0x40000000 after 15 steps, so size cannot
        // overflow. A mismatch at the cap leaves the loop as a negative status and ends in the
        // snapshot.
        if (status != STATUS_INFO_LENGTH_MISMATCH_CODE || size >= 0x40000000u) break;
        VirtualFree(buffer, 0, MEM_RELEASE);
        size *= 2;
    }
    if (status < 0) {
        // The buffer holds nothing to read; the snapshot still lists the threads.
        VirtualFree(buffer, 0, MEM_RELEASE);
        return diagnostics_refresh_from_snapshot();
    }
    OPEN_THREAD open = open_thread_function();
    size_t threads_offset = later_layout ? LATER_THREADS_OFFSET : NT4_THREADS_OFFSET;
    {
        // The query ran before the lock is taken, so the mutex is held just while results are
        // merged. Without the lock or an own record the list stays as it was and the result is
        // still 0.
        LIST_LOCK lock;
        const NT_PROCESS_HEAD* head = lock.held ? own_record(buffer, size, threads_offset) : nullptr;
        if (head) {
            const NT_THREAD_RECORD* threads =
                (const NT_THREAD_RECORD*)((const char*)head + threads_offset);
            copy_statistics(*head, later_layout ? &head->io : nullptr);
            for (ULONG i = 0; i < head->number_of_threads; i++) update_thread(threads[i], open);
        }
    }
    VirtualFree(buffer, 0, MEM_RELEASE);
    return 0;
}
