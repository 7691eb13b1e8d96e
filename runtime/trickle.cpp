/*
 * Trickle and upload data pass through files, while the channels carry only notices about them.
 * Outgoing, an application call writes a file and raises a flag, which send_trickle_notices turns
 * into a notice and lowers once the channel has taken it. Incoming, handle_trickle_down_channel
 * either raises have_trickle_down, so that find_trickle_down starts scanning the directory, or
 * reads the upload status files at once into upload_statuses. query_upload later searches that
 * list from memory, under the runtime's mutex.
 */
#include "runtime/trickle.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/log.h"
#include "common/error_codes.h"
#include "common/files.h"
#include "common/strings.h"
#include "common/xml.h"
#include "link/control_messages.h"
#include "runtime/timer_steps_private.h"

namespace {

const char* const TRICKLE_UP_FILE = "trickle_up.xml";
const char* const UPLOAD_REQUEST_PREFIX = "noxta_ufr_";
const char* const UPLOAD_STATUS_PREFIX = "noxta_ufs_";

// Drops a line end, so that a message stays on one line.
void drop_line_end(char* line) {
    size_t n = strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
}

void read_upload_status(RUNTIME& rt, const std::string& file_name) {
    char buf[256];
    copy_truncated(buf, file_name.c_str(), sizeof(buf));
    if (strncmp(buf, UPLOAD_STATUS_PREFIX, strlen(UPLOAD_STATUS_PREFIX)) != 0) return;
    // Copied out now because fgets below reuses buf: noxta_ufs_out.txt gives out.txt.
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
    // Only the first line is looked at, so the status has to stand there.
    if (read && line_int(buf, "<status>", status)) {
        // push_back may move the elements while query_upload walks them on another thread. The
        // file work stays outside the lock.
        rt.mutex_lock();
        rt.shared.upload_statuses.push_back(UPLOAD_RESULT{logical, status});
        rt.mutex_unlock();
        return;
    }
    drop_line_end(buf);
    log_line("handle_upload_file_status: can't parse %s\n", buf);
}

}  // namespace

int RUNTIME::write_trickle_up(const char* variety, const char* text) {
    if (!config.options.trickle_up_enabled) return ERR_NO_OPTION;
    FILE* f = noxta_open_file(TRICKLE_UP_FILE, "wb");
    if (!f) return ERR_FOPEN_FAILED;
    fprintf(f, "<variety>%s</variety>\n", variety);
    // As one block, the text counts as 1 only when fwrite took it whole.
    size_t blocks = fwrite(text, strlen(text), 1, f);
    fclose(f);
    if (blocks != 1) return ERR_WRITE_FAILED;
    // Raised after fclose, so that the timer does not announce a file still being written.
    shared.have_new_trickle_up = true;
    return 0;
}

// Finding a file does not consume it: the same name can come back until the file is gone. Only a
// scan without a match lowers the flag, and later calls then skip the directory until the next
// notice.
int RUNTIME::find_trickle_down(char* out, size_t size) {
    if (!config.options.trickle_down_enabled || !shared.have_trickle_down) return 0;
    char dir[4096];
    absolute_path_of("", dir, sizeof(dir));
    DIR_LISTING listing(dir);
    std::string name;
    while (listing.next_name(name)) {
        if (name.find("trickle_down") == std::string::npos) continue;
        if (size > 0) copy_truncated(out, name.c_str(), size);
        return 1;
    }
    shared.have_trickle_down = false;
    return 0;
}

// The file stays empty, as its name is the whole request: out.txt makes noxta_ufr_out.txt.
int RUNTIME::request_upload(const char* logical_name) {
    std::string path = std::string(UPLOAD_REQUEST_PREFIX) + logical_name;
    FILE* f = noxta_open_file(path.c_str(), "w");
    if (!f) return ERR_FOPEN_FAILED;
    fclose(f);
    shared.have_new_upload_file = true;
    return 0;
}

// ERR_NOT_FOUND until a status for exactly this name has been read.
int RUNTIME::query_upload(const char* logical_name) const {
    int result = ERR_NOT_FOUND;
    mutex_lock();
    for (const UPLOAD_RESULT& r : shared.upload_statuses) {
        if (r.name == logical_name) {
            result = r.status;
            break;
        }
    }
    mutex_unlock();
    return result;
}

void RUNTIME::handle_upload_file_status() {
    char dir[4096];
    absolute_path_of("", dir, sizeof(dir));
    DIR_LISTING listing(dir);
    std::string name;
    while (listing.next_name(name)) read_upload_status(*this, name);
}

void handle_trickle_down_channel(RUNTIME& rt, CLIENT_SHMEM& channels) {
    char message[MESSAGE_CHANNEL_SIZE];
    if (!channels.trickle_down.take(message)) return;
    // Tested separately, since one message may carry both notices.
    if (strstr(message, TRICKLE_DOWN_MESSAGE)) rt.shared.have_trickle_down = true;
    if (strstr(message, UPLOAD_STATUS_MESSAGE)) rt.handle_upload_file_status();
}

void send_trickle_notices(RUNTIME& rt, CLIENT_SHMEM& channels) {
    RUNTIME_SHARED& shared = rt.shared;
    char text[MESSAGE_CHANNEL_SIZE] = "";
    // Read once: a flag raised after this is announced a second later.
    bool trickle_up = shared.have_new_trickle_up, upload = shared.have_new_upload_file;
    if (trickle_up) {
        append_truncated(text, TRICKLE_UP_NOTICE, sizeof(text));
        append_truncated(text, "\n", sizeof(text));
    }
    if (upload) {
        append_truncated(text, UPLOAD_FILE_NOTICE, sizeof(text));
        append_truncated(text, "\n", sizeof(text));
    }
    // When the channel is full the flags stay up, and the next second tries again.
    if (!text[0] || !channels.trickle_up.put(text)) return;
    // Only what was sent is lowered: an upload flag raised after a read that saw just the trickle
    // survives.
    if (trickle_up) shared.have_new_trickle_up = false;
    if (upload) shared.have_new_upload_file = false;
}
