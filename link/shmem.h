// The slot's shared-memory segment: eight one-message channels of 1024 bytes
// through which the client and the application of one slot talk, and the
// operations that create, attach, detach and remove the segment. The client
// (the creating side) and the runtime (the attaching side) share this
// header; the layout and the name rule are the contract between them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/platform.h"

const int MESSAGE_CHANNEL_SIZE = 1024;
// Characters a message can hold; longer texts are cut to this many.
const int MESSAGE_TEXT_MAX = MESSAGE_CHANNEL_SIZE - 2;
// A buffer that can take any message, terminator included.
const int MESSAGE_BUFFER_SIZE = MESSAGE_CHANNEL_SIZE - 1;
const int CLIENT_SHMEM_SIZE = 8 * MESSAGE_CHANNEL_SIZE;

// One mailbox carrying at most one message in one direction. Byte 0 is the
// full flag (0 empty, 1 a message waits), bytes 1 to 1023 the text. Only the
// writer sets the flag, and only after the text is in place (release store);
// only the reader clears it, and only after copying the text (the text is
// read after an acquire load of the flag). No operation makes a system call
// or allocates; each is a flag test and a copy of at most 1023 bytes.
struct MESSAGE_CHANNEL {
    char buf[MESSAGE_CHANNEL_SIZE];

    // False, nothing changed, when a message waits. Otherwise stores text
    // (cut to MESSAGE_TEXT_MAX characters), raises the flag, true.
    bool put(const char* text);
    // False, out untouched, when the channel is empty. Otherwise copies the
    // message into out (at least MESSAGE_BUFFER_SIZE bytes; always
    // terminated), lowers the flag, true.
    bool take(char* out);
    // Stores text as put does and raises the flag whether or not a message
    // was waiting; a waiting message is lost.
    void overwrite(const char* text);
    bool is_full() const;
};

// The whole segment, 8192 bytes, channels back to back at fixed offsets.
// Direction is given as writer to reader.
struct CLIENT_SHMEM {
    MESSAGE_CHANNEL control;       // 0, client to application: suspend, resume, quit, abort, ...
    MESSAGE_CHANNEL unused_1;      // 1, not read or written by the application
    MESSAGE_CHANNEL unused_2;      // 2, not read or written by the application
    MESSAGE_CHANNEL graphics;      // 3, application to client: graphics URL, desktop address
    MESSAGE_CHANNEL heartbeat;     // 4, client to application: heartbeat, wss, max_wss, suspend_network
    MESSAGE_CHANNEL status;        // 5, application to client: CPU times, fraction done
    MESSAGE_CHANNEL trickle_up;    // 6, application to client: trickle and upload notices
    MESSAGE_CHANNEL trickle_down;  // 7, client to application: trickle-down and upload-status notices

    // Sets all 8192 bytes to 0: every channel empty. The creating side's.
    void clear();
};

static_assert(sizeof(MESSAGE_CHANNEL) == 1024, "a channel is 1024 bytes");
static_assert(sizeof(CLIENT_SHMEM) == 8192, "the segment is 8192 bytes");
static_assert(offsetof(CLIENT_SHMEM, control) == 0, "control at 0");
static_assert(offsetof(CLIENT_SHMEM, graphics) == 3072, "graphics at 3072");
static_assert(offsetof(CLIENT_SHMEM, heartbeat) == 4096, "heartbeat at 4096");
static_assert(offsetof(CLIENT_SHMEM, status) == 5120, "status at 5120");
static_assert(offsetof(CLIENT_SHMEM, trickle_up) == 6144, "trickle_up at 6144");
static_assert(offsetof(CLIENT_SHMEM, trickle_down) == 7168, "trickle_down at 7168");

// Buffer size of a segment name, and of its "Global\\" form.
const int SHMEM_NAME_SIZE = 256;

// The segment name of a slot: "shm_" followed by comm_obj_name (the field of
// init_data.xml). False, with out empty, when comm_obj_name is so long that "Global\\shm_" + comm_obj_name would not fit in 255 characters
// (at most 244 characters of comm_obj_name fit): a name is never cut, as a
// cut name could name another slot's segment. out holds SHMEM_NAME_SIZE bytes.
bool shmem_segment_name(const char* comm_obj_name, char* out);

// Where each platform finds a segment called NAME:
//   Win32: the file mapping "Global\\NAME", else the mapping "NAME";
//   POSIX: the shared-memory object "/NAME" (shm_open, so /dev/shm/NAME on
//   Linux), mode 0600, MAP_SHARED; there is no "Global\\" form.

// A mapped segment as one side holds it. The view stays valid until
// shmem_detach_segment (or the end of the process).
struct SHMEM_SEGMENT {
    // Win32: the file-mapping handle, never inheritable. POSIX: unused
    // (PLATFORM_INVALID_HANDLE): the descriptor is closed right after
    // mapping, so no child process can ever inherit it.
    PLATFORM_HANDLE mapping = PLATFORM_INVALID_HANDLE;
    void* view = nullptr;  // read-write view of the whole segment; null when none
    size_t size = 0;       // bytes mapped

    bool attached() const { return view != nullptr; }
    CLIENT_SHMEM* shmem() const { return (CLIENT_SHMEM*)view; }
};

// The attaching side (the application). Opens the existing segment name
// (Win32: "Global\\" form first, then the plain name) and maps a read-write
// view of it. True with segment filled; false, segment untouched, when
// neither name exists, the segment is smaller than CLIENT_SHMEM_SIZE, a
// name does not fit SHMEM_NAME_SIZE, or the view cannot be mapped.
bool shmem_attach_segment(const char* name, SHMEM_SEGMENT& segment);

// The creating side (the client). Creates a new segment of size bytes
// (at least CLIENT_SHMEM_SIZE for a slot), all bytes 0, and maps a read-write
// view of it. Win32: readable and writable by everyone (the client and the
// application may run as different users); with try_global, the "Global\\"
// name first, falling back to the plain name only when the global one is
// refused with access denied. POSIX: O_CREAT | O_EXCL, mode 0600;
// try_global has no meaning. False, segment untouched, when the name already
// exists (that segment is left as it was), a name form to be tried does not
// fit SHMEM_NAME_SIZE, or anything else fails.
bool shmem_create_segment(const char* name, size_t size, bool try_global, SHMEM_SEGMENT& segment);

// Unmaps the view (if any) and closes the mapping handle (if any); the
// record is then empty. Either side may call it. Always 0.
int shmem_detach_segment(SHMEM_SEGMENT& segment);

// The creating side's clean-up once the application has ended: the name is
// gone, so a later create of it succeeds. POSIX: shm_unlink of "/NAME"
// (views still mapped stay valid). Win32: a mapping disappears with its last
// handle, so this does nothing; the creator detaches instead. 0, or the
// platform error (POSIX: ENOENT when there is no such segment).
int shmem_remove_segment(const char* name);
