/*
 * Ties each client event to its name and terminal key in one table, which the three lookups scan
 * from the top. The two that take a word or a key set the caller's event only on a match.
 */
#include "slotctl/client_event.h"

#include <cstring>

namespace {

const struct {
    CLIENT_EVENT event;
    const char* name;
    int key;
} EVENTS[] = {
    {EVENT_SUSPEND, "suspend", 's'}, {EVENT_RESUME, "resume", 'r'}, {EVENT_QUIT, "quit", 'q'},
    {EVENT_ABORT, "abort", 'a'},     {EVENT_KILL, "kill", 'k'},     {EVENT_HEARTBEAT_STOP, "heartbeat-stop", 0},
};

}  // namespace

const char* const CLIENT_EVENT_NAMES = "suspend, resume, quit, abort, kill, heartbeat-stop";

const char* client_event_name(CLIENT_EVENT event) {
    for (const auto& e : EVENTS) {
        if (e.event == event) return e.name;
    }
    return "?";
}

bool parse_client_event(const char* word, CLIENT_EVENT& event) {
    for (const auto& e : EVENTS) {
        if (strcmp(word, e.name) == 0) {
            event = e.event;
            return true;
        }
    }
    return false;
}

bool client_event_of_key(int key, CLIENT_EVENT& event) {
    if (key >= 'A' && key <= 'Z') key = key - 'A' + 'a';
    for (const auto& e : EVENTS) {
        // heartbeat-stop has key 0, meaning no key; without the first test a key of 0 would select
        // it.
        if (e.key && e.key == key) {
            event = e.event;
            return true;
        }
    }
    return false;
}
