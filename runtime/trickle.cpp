#include "runtime/trickle.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/log.h"
#include "common/error_codes.h"
#include "common/files.h"
#include "common/strings.h"
#include "common/xml.h"
#include "runtime/runtime_state_private.h"
#include "runtime/timer_steps.h"

namespace {

const char* const TRICKLE_UP_FILE = "trickle_up.xml";
const char* const UPLOAD_REQUEST_PREFIX = "noxta_ufr_";
const char* const UPLOAD_STATUS_PREFIX = "noxta_ufs_";

// Drops a line end, so that a message stays on one line.
void drop_line_end(char* line) {
    size_t n = strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
}

void read_upload_status(const std::string& file_name) {
    char buf[256];
    copy_truncated(buf, file_name.c_str(), sizeof(buf));
    if (strncmp(buf, UPLOAD_STATUS_PREFIX, strlen(UPLOAD_STATUS_PREFIX)) != 0) return;
    std::string logical = buf + strlen(UPLOAD_STATUS_PREFIX);
    FILE* f = noxta_open_file(buf, "r");
    if (!f) {
        log_line("handle_file_upload_status: can't open %s\n", buf);
        return;
    }
    // An empty file leaves the file's name in buf, for the message.
    bool read = fgets(buf, sizeof(buf), f) != nullptr;
    fclose(f);
    int32_t status;
    if (read && line_int(buf, "<status>", status)) {
        runtime_mutex_lock(runtime_state.mutex);
        runtime_state.upload_statuses.push_back(UPLOAD_RESULT{logical, status});
        runtime_mutex_unlock(runtime_state.mutex);
        return;
    }
    drop_line_end(buf);
    log_line("handle_upload_file_status: can't parse %s\n", buf);
}

}  // namespace

int noxta_write_trickle_up(const char* variety, const char* text) {
    if (!runtime_state.options.trickle_up_enabled) return ERR_NO_OPTION;
    FILE* f = noxta_open_file(TRICKLE_UP_FILE, "wb");
    if (!f) return ERR_FOPEN_FAILED;
    fprintf(f, "<variety>%s</variety>\n", variety);
    size_t blocks = fwrite(text, strlen(text), 1, f);
    fclose(f);
    if (blocks != 1) return ERR_WRITE_FAILED;
    runtime_state.have_new_trickle_up = true;
    return 0;
}

int noxta_find_trickle_down(char* out, size_t size) {
    RUNTIME_STATE& rs = runtime_state;
    if (!rs.options.trickle_down_enabled || !rs.have_trickle_down) return 0;
    char dir[4096];
    absolute_path_of("", dir, sizeof(dir));
    DIR_LISTING listing(dir);
    std::string name;
    while (listing.next_name(name)) {
        if (name.find("trickle_down") == std::string::npos) continue;
        if (size > 0) copy_truncated(out, name.c_str(), size);
        return 1;
    }
    rs.have_trickle_down = false;
    return 0;
}

int noxta_request_upload(const char* logical_name) {
    std::string path = std::string(UPLOAD_REQUEST_PREFIX) + logical_name;
    FILE* f = noxta_open_file(path.c_str(), "w");
    if (!f) return ERR_FOPEN_FAILED;
    fclose(f);
    runtime_state.have_new_upload_file = true;
    return 0;
}

int noxta_query_upload(const char* logical_name) {
    int result = ERR_NOT_FOUND;
    runtime_mutex_lock(runtime_state.mutex);
    for (const UPLOAD_RESULT& r : runtime_state.upload_statuses) {
        if (r.name == logical_name) {
            result = r.status;
            break;
        }
    }
    runtime_mutex_unlock(runtime_state.mutex);
    return result;
}

void handle_upload_file_status() {
    char dir[4096];
    absolute_path_of("", dir, sizeof(dir));
    DIR_LISTING listing(dir);
    std::string name;
    while (listing.next_name(name)) read_upload_status(name);
}

void handle_trickle_down_channel() {
    char message[MESSAGE_CHANNEL_SIZE];
    if (!runtime_state.shmem->trickle_down.take(message)) return;
    if (strstr(message, "<have_trickle_down/>")) runtime_state.have_trickle_down = true;
    if (strstr(message, "<upload_file_status/>")) handle_upload_file_status();
}

void send_trickle_notices() {
    RUNTIME_STATE& rs = runtime_state;
    if (rs.standalone || !rs.shmem) return;
    char text[MESSAGE_CHANNEL_SIZE] = "";
    // Read once: a flag raised after this is announced a second later.
    bool trickle_up = rs.have_new_trickle_up, upload = rs.have_new_upload_file;
    if (trickle_up) append_truncated(text, "<have_new_trickle_up/>\n", sizeof(text));
    if (upload) append_truncated(text, "<have_new_upload_file/>\n", sizeof(text));
    if (!text[0] || !rs.shmem->trickle_up.put(text)) return;
    if (trickle_up) rs.have_new_trickle_up = false;
    if (upload) rs.have_new_upload_file = false;
}
