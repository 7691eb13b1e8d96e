#include "common/own_process.h"

#include <cstdio>
#include <unistd.h>

int current_process_id() { return (int)getpid(); }

void terminate_own_process(int status) {
    fflush(nullptr);
    _exit(status);
}

void set_own_priority_normal() {}
