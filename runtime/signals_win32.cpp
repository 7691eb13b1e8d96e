// Windows asks a program without a window to stop through the client only.
#include "runtime/control.h"

void noxta_record_signal_requests() {}
