// The symbol engine of the Windows crash report: the debug-help library's
// functions, found by name when a report is written, and the lock that the
// start, the module section and each walk hold while they use them. Shared
// by symbols_win32.cpp and stack_walk_win32.cpp; used only by the
// exception monitor thread.
#pragma once

#include <windows.h>
#include <dbghelp.h>

struct SYMBOL_ENGINE {
    bool started;
    bool lock_made;
    CRITICAL_SECTION lock;
    HANDLE process;  // a duplicate of the process's pseudo-handle
    HMODULE dbghelp, symsrv, srcsrv, version;

    LPAPI_VERSION(WINAPI* ImagehlpApiVersion)();
    BOOL(WINAPI* SymCleanup)(HANDLE);
    BOOL(WINAPI* SymEnumerateModules64)(HANDLE, PSYM_ENUMMODULES_CALLBACK64, PVOID);
    PVOID(WINAPI* SymFunctionTableAccess64)(HANDLE, DWORD64);
    BOOL(WINAPI* SymGetLineFromAddr64)(HANDLE, DWORD64, PDWORD, PIMAGEHLP_LINE64);
    DWORD64(WINAPI* SymGetModuleBase64)(HANDLE, DWORD64);
    BOOL(WINAPI* SymGetModuleInfo64)(HANDLE, DWORD64, PIMAGEHLP_MODULE64);
    DWORD(WINAPI* SymGetOptions)();
    BOOL(WINAPI* SymGetSearchPath)(HANDLE, PSTR, DWORD);
    BOOL(WINAPI* SymFromAddr)(HANDLE, DWORD64, PDWORD64, PSYMBOL_INFO);
    BOOL(WINAPI* SymInitialize)(HANDLE, PCSTR, BOOL);
    BOOL(WINAPI* SymRegisterCallback64)(HANDLE, PSYMBOL_REGISTERED_CALLBACK64, ULONG64);
    DWORD(WINAPI* SymSetOptions)(DWORD);
    BOOL(WINAPI* StackWalk64)(DWORD, HANDLE, HANDLE, LPSTACKFRAME64, PVOID,
                              PREAD_PROCESS_MEMORY_ROUTINE64, PFUNCTION_TABLE_ACCESS_ROUTINE64,
                              PGET_MODULE_BASE_ROUTINE64, PTRANSLATE_ADDRESS_ROUTINE64);
    DWORD(WINAPI* UnDecorateSymbolName)(PCSTR, PSTR, DWORD, DWORD);
    DWORD64(WINAPI* SymLoadModuleEx)(HANDLE, HANDLE, PCSTR, PCSTR, DWORD64, DWORD, PMODLOAD_DATA, DWORD);

    DWORD(WINAPI* GetFileVersionInfoSizeA)(LPCSTR, LPDWORD);
    BOOL(WINAPI* GetFileVersionInfoA)(LPCSTR, DWORD, DWORD, LPVOID);
    BOOL(WINAPI* VerQueryValueA)(LPCVOID, LPCSTR, LPVOID*, PUINT);
};

extern SYMBOL_ENGINE symbol_engine;

// The 1664-byte form of the module record that the module lines read.
const DWORD MODULE_RECORD_SIZE = 1664;
