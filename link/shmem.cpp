// The channel protocol and the name rule: platform-free.
#include "link/shmem.h"

#include "link/shmem_backend.h"

#include <cstdio>
#include <cstring>

// Seven characters and the terminator fill the 8 bytes exactly, and bell_in_view compares all 8.
const char SEGMENT_BELL_MARK[8] = "nxbell1";

namespace {

char* text_of(MESSAGE_CHANNEL& channel) { return channel.buf + 1; }

// The flag byte is the only synchronisation between the two processes.
bool flag_raised(const MESSAGE_CHANNEL& channel) { return __atomic_load_n(&channel.buf[0], __ATOMIC_ACQUIRE) != 0; }

void set_flag(MESSAGE_CHANNEL& channel, char value) { __atomic_store_n(&channel.buf[0], value, __ATOMIC_RELEASE); }

// Copies at most MESSAGE_TEXT_MAX characters of src and a terminator.
void copy_message(char* dst, const char* src) {
    // The bound also protects take, whose source is shared memory that may lack a terminator. With
    // 1022 characters, the flag byte and the terminator, a channel's 1024 bytes are just filled.
    size_t n = strnlen(src, MESSAGE_TEXT_MAX);
    memcpy(dst, src, n);
    dst[n] = 0;
}

}  // namespace

bool MESSAGE_CHANNEL::put(const char* text) {
    if (flag_raised(*this)) return false;
    copy_message(text_of(*this), text);
    set_flag(*this, 1);
    return true;
}

bool MESSAGE_CHANNEL::take(char* out) {
    if (!flag_raised(*this)) return false;
    copy_message(out, text_of(*this));
    // Lowered only after the copy: once the flag is 0, put may write new text over the old.
    set_flag(*this, 0);
    return true;
}

void MESSAGE_CHANNEL::overwrite(const char* text) {
    copy_message(text_of(*this), text);
    set_flag(*this, 1);
}

bool MESSAGE_CHANNEL::is_full() const { return flag_raised(*this); }

void CLIENT_SHMEM::clear() { memset((void*)this, 0, sizeof(*this)); }

bool shmem_segment_name(const char* comm_obj_name, char* out) {
    out[0] = 0;
    char name[SHMEM_NAME_SIZE];
    // "Global\\" adds 7 characters. With 244 characters of comm_obj_name, n is 248 and 248 + 7 =
    // 255 fits; with 245 the sum is 256 and the name is refused.
    int n = snprintf(name, sizeof(name), "shm_%s", comm_obj_name);
    // The longest form, "Global\\" + name, must fit as well.
    if (n < 0 || n + 7 >= SHMEM_NAME_SIZE) return false;
    memcpy(out, name, (size_t)n + 1);
    return true;
}

SEGMENT_BELL* bell_in_view(void* view, size_t size) {
    // The size is tested before the mark is read, since a segment of only the eight channels ends
    // where the bell would begin.
    if (!view || size < (size_t)RINGING_SHMEM_SIZE) return nullptr;
    SEGMENT_BELL* bell = &((RINGING_SHMEM*)view)->bell;
    return memcmp(bell->mark, SEGMENT_BELL_MARK, sizeof(bell->mark)) == 0 ? bell : nullptr;
}

SEGMENT_BELL* mark_bell(void* view) {
    SEGMENT_BELL* bell = &((RINGING_SHMEM*)view)->bell;
    memcpy(bell->mark, SEGMENT_BELL_MARK, sizeof(bell->mark));
    return bell;
}

bool bell_event_name(const char* mapping_name, char* out) {
    // The suffix adds 5 characters, so even a 255-character mapping name gives 260, within the
    // 264-byte buffer.
    int n = snprintf(out, SHMEM_BELL_NAME_SIZE, "%s_bell", mapping_name);
    return n > 0 && n < SHMEM_BELL_NAME_SIZE;
}
