// What a client can do to a running wrapper, by name: the events of
// slotctl's --at and its keys.
#pragma once

enum CLIENT_EVENT {
    EVENT_SUSPEND,
    EVENT_RESUME,
    EVENT_QUIT,
    EVENT_ABORT,
    EVENT_KILL,            // a hard kill of the wrapper process
    EVENT_HEARTBEAT_STOP,  // no more heartbeats from then on
};

// "suspend", "resume", "quit", "abort", "kill", "heartbeat-stop".
const char* client_event_name(CLIENT_EVENT event);

// The event of a name as client_event_name gives it; false for others.
bool parse_client_event(const char* word, CLIENT_EVENT& event);

// The list of names for messages: "suspend, resume, quit, abort, kill, heartbeat-stop".
extern const char* const CLIENT_EVENT_NAMES;

// The event of a key pressed on slotctl's terminal (s r q a k); false for others.
bool client_event_of_key(int key, CLIENT_EVENT& event);
