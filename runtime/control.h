// The client's requests as the application reads them.
#pragma once

#include <cstdint>

struct RUNTIME_STATUS {
    int32_t client_lost;
    int32_t suspended_by_client;
    int32_t quit_received;
    int32_t reread_received;
    int32_t abort_received;
    double wss;
    double max_wss;
    int32_t suspend_network;
};

// Copies the current flags and values into status, each field whole, without
// waiting for the timer thread; 0. Any thread may call it.
int noxta_read_status(RUNTIME_STATUS& status);
