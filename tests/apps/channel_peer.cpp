// The other side of a slot's segment, for tests and benchmarks:
//   channel_peer NAME echo COUNT   attach to segment NAME; COUNT times (0:
//                                  until killed) take a message from the
//                                  control channel and put it back on the
//                                  status channel
//   channel_peer NAME attach       attach, and exit 0 if that worked
//   channel_peer NAME ring TEXT    attach, put TEXT on the control channel
//                                  and ring the segment's bell, as a client
//                                  that rings does
// Exit 3 when the segment cannot be attached, 4 when no message came (or
// the control channel stayed full) for 60 seconds, 5 when the segment has
// no bell to ring, 2 for a bad command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/process.h"
#include "common/wait.h"
#include "link/shmem.h"

namespace {

// Spins briefly, then sleeps a millisecond between looks, so that a round
// trip on an idle machine costs no system call but a long wait costs no CPU.
template <class F>
bool spin_until(F done) {
    for (long spins = 0; spins < 1000000; spins++) {
        if (done()) return true;
    }
    return wait_until(deadline_in(60), done, 0.001);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: channel_peer NAME echo COUNT | NAME attach | NAME ring TEXT\n");
        return 2;
    }
    SHMEM_SEGMENT segment;
    if (!shmem_attach_segment(argv[1], segment)) return 3;
    if (strcmp(argv[2], "attach") == 0) return 0;
    if (strcmp(argv[2], "ring") == 0 && argc == 4) {
        if (!segment.bell) return 5;
        if (!spin_until([&] { return segment.shmem()->control.put(argv[3]); })) return 4;
        shmem_ring(segment);
        shmem_detach_segment(segment);
        return 0;
    }
    if (strcmp(argv[2], "echo") != 0 || argc < 4) return 2;
    CLIENT_SHMEM* shm = segment.shmem();
    long count = atol(argv[3]);
    char text[MESSAGE_BUFFER_SIZE];
    for (long i = 0; count == 0 || i < count; i++) {
        if (!spin_until([&] { return shm->control.take(text); })) return 4;
        if (!spin_until([&] { return shm->status.put(text); })) return 4;
    }
    shmem_detach_segment(segment);
    return 0;
}
