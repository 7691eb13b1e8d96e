/*
 * Defines the message texts and tags that the header declares, so that sender and receiver share
 * one spelling. They are protocol text: a changed character here would no longer match a peer
 * built with the old one.
 */
#include "link/control_messages.h"

const char* const SUSPEND_MESSAGE = "<suspend/>";
const char* const RESUME_MESSAGE = "<resume/>";
const char* const QUIT_MESSAGE = "<quit/>";
const char* const ABORT_MESSAGE = "<abort/>";
const char* const REREAD_APP_INFO_MESSAGE = "<reread_app_info/>";
const char* const NETWORK_AVAILABLE_MESSAGE = "<network_available/>";

const char* const HEARTBEAT_MESSAGE = "<heartbeat/>";
const char* const WSS_TAG = "<wss>";
const char* const MAX_WSS_TAG = "<max_wss>";
const char* const SUSPEND_NETWORK_ELEMENT = "suspend_network";

const char* const TRICKLE_DOWN_MESSAGE = "<have_trickle_down/>";
const char* const UPLOAD_STATUS_MESSAGE = "<upload_file_status/>";

const char* const TRICKLE_UP_NOTICE = "<have_new_trickle_up/>";
const char* const UPLOAD_FILE_NOTICE = "<have_new_upload_file/>";
