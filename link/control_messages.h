// The texts of the slot's messages other than status reports: what the
// client sends on the control, heartbeat and trickle-down channels, and the
// notices the application sends on the trickle-up channel. A receiver looks
// for each text anywhere in a message (one message may carry several), so
// no text holds another.
#pragma once

// Control channel, client to application.
extern const char* const SUSPEND_MESSAGE;            // "<suspend/>"
extern const char* const RESUME_MESSAGE;             // "<resume/>"
extern const char* const QUIT_MESSAGE;               // "<quit/>"
extern const char* const ABORT_MESSAGE;              // "<abort/>"
extern const char* const REREAD_APP_INFO_MESSAGE;    // "<reread_app_info/>"
extern const char* const NETWORK_AVAILABLE_MESSAGE;  // "<network_available/>"

// Heartbeat channel, client to application: the heartbeat, and the values
// that may come with it (each tag followed by a number, or for
// suspend_network the flag's element).
extern const char* const HEARTBEAT_MESSAGE;  // "<heartbeat/>"
extern const char* const WSS_TAG;            // "<wss>"
extern const char* const MAX_WSS_TAG;        // "<max_wss>"
extern const char* const SUSPEND_NETWORK_ELEMENT;  // "suspend_network"

// Trickle-down channel, client to application.
extern const char* const TRICKLE_DOWN_MESSAGE;   // "<have_trickle_down/>"
extern const char* const UPLOAD_STATUS_MESSAGE;  // "<upload_file_status/>"

// Trickle-up channel, application to client.
extern const char* const TRICKLE_UP_NOTICE;   // "<have_new_trickle_up/>"
extern const char* const UPLOAD_FILE_NOTICE;  // "<have_new_upload_file/>"
