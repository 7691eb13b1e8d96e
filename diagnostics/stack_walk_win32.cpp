// The register and call-stack section of one thread of the Windows crash
// report: StackWalk64 over the thread's context, each frame named by the
// symbol engine.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "diagnostics/crash_output_private.h"
#include "diagnostics/crash_win32_private.h"
#include "diagnostics/symbol_engine_win32_private.h"

namespace {

// A frame chain that loops must not write for ever.
const int MAX_FRAMES = 1024;
const DWORD MACHINE_I386 = 0x14C;
const int NAME_LENGTH = 2000;

struct WALK_BUFFERS {
    union {
        SYMBOL_INFO symbol;
        char symbol_room[sizeof(SYMBOL_INFO) + NAME_LENGTH + 1];
    };
    char undecorated[NAME_LENGTH + 1];
    IMAGEHLP_LINE64 line;
    IMAGEHLP_MODULE64 module;
    char errors[3][256];
};
WALK_BUFFERS buffers;

void write_registers(const CONTEXT& c) {
    diagnostics_report_text("- Registers -\n");
    diagnostics_report_printf("eax=%.8lx ebx=%.8lx ecx=%.8lx edx=%.8lx esi=%.8lx edi=%.8lx\n",
                              (unsigned long)c.Eax, (unsigned long)c.Ebx, (unsigned long)c.Ecx,
                              (unsigned long)c.Edx, (unsigned long)c.Esi, (unsigned long)c.Edi);
    diagnostics_report_printf("eip=%.8lx esp=%.8lx ebp=%.8lx\n", (unsigned long)c.Eip,
                              (unsigned long)c.Esp, (unsigned long)c.Ebp);
    diagnostics_report_printf(
        "cs=%.4lx  ss=%.4lx  ds=%.4lx  es=%.4lx  fs=%.4lx  gs=%.4lx             efl=%.8lx\n\n",
        (unsigned long)c.SegCs, (unsigned long)c.SegSs, (unsigned long)c.SegDs,
        (unsigned long)c.SegEs, (unsigned long)c.SegFs, (unsigned long)c.SegGs,
        (unsigned long)c.EFlags);
}

// Looks up one program counter; sets the error texts of the lookups that
// failed for a reason other than an address without symbols. A failure that
// gives no reason (error 0, as Wine's engine leaves it) sets none.
bool look_up(DWORD64 pc, int frame, DWORD64& displacement) {
    SYMBOL_ENGINE& e = symbol_engine;
    buffers.symbol.Name[0] = 0;
    buffers.undecorated[0] = 0;
    displacement = 0;
    SetLastError(0);
    // A return address just past a call that never returns lies beyond its
    // function: the byte before it is the call's own.
    bool found = e.SymFromAddr(e.process, pc, &displacement, &buffers.symbol) != 0;
    if (!found && frame > 0 && e.SymFromAddr(e.process, pc - 1, &displacement, &buffers.symbol)) {
        found = true;
        displacement++;
    }
    if (found) {
        if (!e.UnDecorateSymbolName(buffers.symbol.Name, buffers.undecorated, NAME_LENGTH,
                                    UNDNAME_NAME_ONLY))
            snprintf(buffers.undecorated, sizeof buffers.undecorated, "%s", buffers.symbol.Name);
    } else {
        displacement = 0;
        DWORD error = GetLastError();
        if (error != ERROR_INVALID_ADDRESS && error != 0)
            snprintf(buffers.errors[0], 256, "SymFromAddr(): GetLastError = '%lu'", (unsigned long)error);
    }
    memset(&buffers.line, 0, sizeof buffers.line);
    buffers.line.SizeOfStruct = sizeof buffers.line;
    DWORD line_displacement = 0;
    SetLastError(0);
    bool line = e.SymGetLineFromAddr64(e.process, pc, &line_displacement, &buffers.line) != 0;
    if (!line && frame > 0)
        line = e.SymGetLineFromAddr64(e.process, pc - 1, &line_displacement, &buffers.line) != 0;
    if (!line) {
        DWORD error = GetLastError();
        if (error != ERROR_INVALID_ADDRESS && error != 0 && frame > 0)
            snprintf(buffers.errors[1], 256, "SymGetLineFromAddr(): GetLastError = '%lu'", (unsigned long)error);
    }
    // The module record keeps the last module found.
    IMAGEHLP_MODULE64 module;
    memset(&module, 0, sizeof module);
    module.SizeOfStruct = MODULE_RECORD_SIZE;
    SetLastError(0);
    if (e.SymGetModuleInfo64(e.process, pc, &module))
        buffers.module = module;
    else if (GetLastError() != 0)
        snprintf(buffers.errors[2], 256, "SymGetModuleInfo(): GetLastError = '%lu'",
                 (unsigned long)GetLastError());
    return line;
}

void write_frame_data(const STACKFRAME64& frame) {
    const FPO_DATA* fpo = (const FPO_DATA*)frame.FuncTableEntry;
    if (!fpo) return;
    switch (fpo->cbFrame) {
    case FRAME_FPO:
        diagnostics_report_printf("FPO: [%d,%d,%d] ", (int)fpo->cdwParams, (int)fpo->cdwLocals,
                                  (int)fpo->cbRegs);
        break;
    case FRAME_TRAP:
        diagnostics_report_printf("FPO: [%d,%d] TrapFrame @ 0x%.8lx ", (int)fpo->cdwParams,
                                  (int)fpo->cdwLocals, (unsigned long)fpo->ulOffStart);
        break;
    case FRAME_TSS:
        diagnostics_report_text("FPO: TaskGate Segment: 0 ");
        break;
    default:
        break;
    }
}

// The walk's first frame from the thread's context, in flat mode, and
// empty lookup records.
void begin_walk(const CONTEXT& context, STACKFRAME64& frame) {
    memset(&frame, 0, sizeof frame);
    frame.AddrPC.Offset = context.Eip;
    frame.AddrPC.Mode = AddrModeFlat;
    frame.AddrFrame.Offset = context.Ebp;
    frame.AddrFrame.Mode = AddrModeFlat;
    frame.AddrStack.Offset = context.Esp;
    frame.AddrStack.Mode = AddrModeFlat;
    memset(&buffers.symbol_room, 0, sizeof buffers.symbol_room);
    buffers.symbol.SizeOfStruct = sizeof(SYMBOL_INFO);
    buffers.symbol.MaxNameLen = NAME_LENGTH;
    memset(&buffers.module, 0, sizeof buffers.module);
}

// One frame's line: its addresses and arguments, module, symbol, source
// line, frame data and the lookups that failed. number counts from 0.
void write_frame(const STACKFRAME64& frame, int number) {
    // Each frame's line tells only of its own lookups: a failure of one
    // frame is not repeated on frames whose lookups succeeded.
    for (char* text : buffers.errors) text[0] = 0;
    DWORD64 pc = frame.AddrPC.Offset;
    DWORD64 displacement = 0;
    bool line = false;
    if (pc == 0)
        diagnostics_report_text("(-nosymbols- PC == 0)\n");
    else
        line = look_up(pc, number, displacement);
    diagnostics_report_printf("%.8lx %.8lx %.8lx %.8lx %.8lx %.8lx ", (unsigned long)frame.AddrFrame.Offset,
                              (unsigned long)frame.AddrReturn.Offset, (unsigned long)frame.Params[0],
                              (unsigned long)frame.Params[1], (unsigned long)frame.Params[2],
                              (unsigned long)frame.Params[3]);
    diagnostics_report_printf("%s!%s+0x%lx ", buffers.module.ModuleName, buffers.undecorated,
                              (unsigned long)displacement);
    if (line) diagnostics_report_printf("(%s:%lu) ", buffers.line.FileName, (unsigned long)buffers.line.LineNumber);
    write_frame_data(frame);
    if (buffers.errors[0][0] || buffers.errors[1][0] || buffers.errors[2][0])
        diagnostics_report_printf("%s %s %s Address = '%.8lx'", buffers.errors[0], buffers.errors[1],
                                  buffers.errors[2], (unsigned long)pc);
    diagnostics_report_text("\n");
}

// Why the walk stopped, when StackWalk64 gave a reason.
void write_walk_end(DWORD error) {
    if (error == ERROR_INVALID_ADDRESS)
        diagnostics_report_printf("\nStackWalk(): ERROR_INVALID_ADDRESS (%lu) - Possible stack corruption.\n",
                                  (unsigned long)error);
    else if (error == ERROR_NOACCESS)
        diagnostics_report_printf("\nStackWalk(): ERROR_NOACCESS (%lu) - Possible stack corruption.\n",
                                  (unsigned long)error);
    else if (error != 0)
        diagnostics_report_printf("\nStackWalk(): GetLastError = %lu\n", (unsigned long)error);
}

}  // namespace

void diagnostics_walk_stack(HANDLE thread, CONTEXT* context) {
    SYMBOL_ENGINE& e = symbol_engine;
    if (!e.started) {
        diagnostics_report_text("Stackwalker not initialized (or was not able to initialize)!\n");
        return;
    }
    EnterCriticalSection(&e.lock);
    write_registers(*context);
    diagnostics_report_text("- Callstack -\n");
    diagnostics_report_text("ChildEBP RetAddr  Args to Child\n");
    STACKFRAME64 frame;
    begin_walk(*context, frame);
    int count = 0;
    SetLastError(0);
    while (e.StackWalk64(MACHINE_I386, e.process, thread, &frame, context, nullptr, e.SymFunctionTableAccess64,
                         e.SymGetModuleBase64, nullptr)) {
        write_frame(frame, count);
        for (DWORD64& p : frame.Params) p = 0;
        if (frame.AddrReturn.Offset == 0) {
            SetLastError(0);
            break;
        }
        if (++count == MAX_FRAMES) {
            diagnostics_report_text("(more frames not shown)\n");
            SetLastError(0);
            break;
        }
        SetLastError(0);
    }
    write_walk_end(GetLastError());
    LeaveCriticalSection(&e.lock);
}
