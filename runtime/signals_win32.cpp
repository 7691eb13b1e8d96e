// Windows asks a program without a window to stop through the client only.
#include "runtime/control.h"
#include "runtime/runtime_state_private.h"

void RUNTIME::record_signal_requests() {}

const char* noxta_request_signal_name(int) { return "signal"; }
