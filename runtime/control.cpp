#include "runtime/control.h"

#include "runtime/runtime_state.h"

int noxta_read_status(RUNTIME_STATUS& status) {
    status = runtime_state.status;
    return 0;
}
