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

// The bell: an addition to the segment that a client opts into when it
// creates it (shmem_create_ringing_segment), so that the application's
// timer can sleep until a message comes instead of looking at the channels
// every 100 ms. It lies right after the eight channels, which stay as in
// any segment; a ringing segment is RINGING_SHMEM_SIZE bytes.
//
// The application knows the client rings when the segment is at least
// RINGING_SHMEM_SIZE bytes and its bell begins with SEGMENT_BELL_MARK (and,
// on Win32, the bell's event opens). A segment of CLIENT_SHMEM_SIZE bytes
// (any client that speaks only the channels), or one without the mark, has
// no bell: the application then looks at its channels every 100 ms.
//
// A ring, by the client after a put on a channel the application reads:
//   1. the put (text, then the flag with release order);
//   2. rings += 1, an atomic add with release order;
//   3. POSIX: FUTEX_WAKE on rings for all waiters, as a shared futex (no
//      FUTEX_PRIVATE_FLAG); Win32: SetEvent on the bell's event.
// The bell's event (Win32) is "NAME_bell" for the segment NAME, in the
// namespace the mapping was made in ("Global\\" or the session's), an
// auto-reset event made by the creator with the rights to wait on it and
// set it for everyone. The application reads rings (acquire) before it
// looks at the channels, and then sleeps until rings has moved (POSIX) or
// the event is set (Win32), or its second is up; so a message put after
// its look always wakes it. A heartbeat need not ring: every channel is
// read at least once a second, and a heartbeat has thirty. The application
// may bump rings as well (POSIX), to wake its own timer; the client never
// reads it.
struct SEGMENT_BELL {
    char mark[8];         // SEGMENT_BELL_MARK, written by the creator before the application starts
    uint32_t rings;       // the count of rings; the futex word on Linux
    uint32_t unused[13];  // 0
};

// The mark of a bell: "nxbell1" and its terminator.
extern const char SEGMENT_BELL_MARK[8];

struct RINGING_SHMEM {
    CLIENT_SHMEM channels;
    SEGMENT_BELL bell;
};

const int RINGING_SHMEM_SIZE = (int)sizeof(RINGING_SHMEM);

static_assert(sizeof(SEGMENT_BELL) == 64, "the bell is 64 bytes");
static_assert(offsetof(RINGING_SHMEM, channels) == 0, "the channels where every segment has them");
static_assert(offsetof(RINGING_SHMEM, bell) == 8192, "the bell right after the channels");
static_assert(offsetof(RINGING_SHMEM, bell) + offsetof(SEGMENT_BELL, rings) == 8200, "rings at 8200");
static_assert(offsetof(SEGMENT_BELL, rings) % 4 == 0, "a futex word is 4-byte aligned");
static_assert(sizeof(RINGING_SHMEM) == 8256, "a ringing segment is 8256 bytes");

// Buffer size of a segment name, and of its "Global\\" form.
const int SHMEM_NAME_SIZE = 256;
// Buffer size of the name of a segment's bell event, in either form.
const int SHMEM_BELL_NAME_SIZE = SHMEM_NAME_SIZE + 8;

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
    // The segment's bell, inside the view; null when it has none (or, on
    // Win32, when its event could not be opened).
    SEGMENT_BELL* bell = nullptr;
    // Win32: the bell's event while bell is set, never inheritable (wait
    // and set rights). POSIX: unused.
    PLATFORM_HANDLE bell_event = PLATFORM_INVALID_HANDLE;

    bool attached() const { return view != nullptr; }
    CLIENT_SHMEM* shmem() const { return (CLIENT_SHMEM*)view; }
};

// The attaching side (the application). Opens the existing segment name
// (Win32: "Global\\" form first, then the plain name) and maps a read-write
// view of it, with its bell when it has one (bell null otherwise). True
// with segment filled; false, segment untouched, when neither name exists,
// the segment is smaller than CLIENT_SHMEM_SIZE, a name does not fit
// SHMEM_NAME_SIZE, or the view cannot be mapped.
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

// The creating side of a client that rings: shmem_create_segment of
// RINGING_SHMEM_SIZE bytes, then the bell's mark and (Win32) its event.
// False as shmem_create_segment is. Where the event cannot be made (Win32)
// the segment is made all the same, without the mark: bell null, and the
// application looks at the channels every 100 ms.
bool shmem_create_ringing_segment(const char* name, bool try_global, SHMEM_SEGMENT& segment);

// The client's ring after a put (see SEGMENT_BELL). Nothing when the
// segment has no bell. Either side may ring; no allocation, one system call.
void shmem_ring(const SHMEM_SEGMENT& segment);

// Unmaps the view (if any) and closes the mapping handle and the bell's
// event (if any); the record is then empty. Either side may call it.
// Always 0.
int shmem_detach_segment(SHMEM_SEGMENT& segment);

// The creating side's clean-up once the application has ended: the name is
// gone, so a later create of it succeeds. POSIX: shm_unlink of "/NAME"
// (views still mapped stay valid). Win32: a mapping disappears with its last
// handle, so this does nothing; the creator detaches instead. 0, or the
// platform error (POSIX: ENOENT when there is no such segment).
int shmem_remove_segment(const char* name);
