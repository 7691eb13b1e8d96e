// Segments as POSIX shared-memory objects "/NAME". Neither side keeps a
// descriptor: it is opened close-on-exec and closed right after mapping.
// The bell's ring is a futex wake on its word, shared between processes.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "link/shmem.h"
#include "link/shmem_backend.h"

namespace {

bool object_name(const char* name, char* out) {
    int n = snprintf(out, SHMEM_NAME_SIZE, "/%s", name);
    return n > 0 && n < SHMEM_NAME_SIZE;
}

bool map_whole(int fd, size_t size, SHMEM_SEGMENT& segment) {
    void* view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) return false;
    segment.mapping = PLATFORM_INVALID_HANDLE;
    segment.view = view;
    segment.size = size;
    segment.bell = nullptr;
    return true;
}

}  // namespace

bool shmem_attach_segment(const char* name, SHMEM_SEGMENT& segment) {
    char path[SHMEM_NAME_SIZE];
    if (!object_name(name, path)) return false;
    int fd = shm_open(path, O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) return false;
    // A shorter object would fault on the first access past its end; room
    // for a bell is mapped as well, and it counts when it carries the mark.
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && st.st_size >= CLIENT_SHMEM_SIZE;
    size_t size = ok && st.st_size >= RINGING_SHMEM_SIZE ? RINGING_SHMEM_SIZE : CLIENT_SHMEM_SIZE;
    ok = ok && map_whole(fd, size, segment);
    close(fd);
    if (ok) segment.bell = bell_in_view(segment.view, segment.size);
    return ok;
}

bool shmem_create_segment(const char* name, size_t size, bool try_global, SHMEM_SEGMENT& segment) {
    (void)try_global;  // no system-wide namespace of its own here
    char path[SHMEM_NAME_SIZE];
    if (!object_name(name, path) || size == 0) return false;
    int fd = shm_open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = ftruncate(fd, (off_t)size) == 0 && map_whole(fd, size, segment);
    close(fd);
    if (!ok) {
        shm_unlink(path);
        return false;
    }
    memset(segment.view, 0, size);
    return true;
}

bool shmem_create_ringing_segment(const char* name, bool try_global, SHMEM_SEGMENT& segment) {
    if (!shmem_create_segment(name, RINGING_SHMEM_SIZE, try_global, segment)) return false;
    segment.bell = mark_bell(segment.view);
    return true;
}

void shmem_ring(const SHMEM_SEGMENT& segment) {
    if (!segment.bell) return;
    __atomic_fetch_add(&segment.bell->rings, 1, __ATOMIC_RELEASE);
    syscall(SYS_futex, &segment.bell->rings, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

int shmem_detach_segment(SHMEM_SEGMENT& segment) {
    if (segment.view) munmap(segment.view, segment.size);
    segment = SHMEM_SEGMENT();
    return 0;
}

int shmem_remove_segment(const char* name) {
    char path[SHMEM_NAME_SIZE];
    if (!object_name(name, path)) return ENAMETOOLONG;
    return shm_unlink(path) == 0 ? 0 : errno;
}
