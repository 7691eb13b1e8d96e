#include "common/files.h"

#include <cstdlib>
#include <cstring>

#include "common/error_codes.h"
#include "common/files_backend.h"
#include "common/strings.h"
#include "common/wait.h"

namespace {

// A uniformly random pause of 0 to 2 s: 15 bits of rand, so the range is the
// same where RAND_MAX is larger.
double random_retry_pause() { return (rand() & 0x7fff) * 6.103701895199438e-05; }

// Retries attempt() after a failed first try: a random pause before each
// retry, until window seconds have passed since the first failure. A pause
// begun just before the deadline still runs, and one more attempt follows
// it. True as soon as an attempt succeeds.
template <class ATTEMPT>
bool retry_after_failure(double window, ATTEMPT attempt) {
    double give_up_at = deadline_in(window);
    clocks().pause(random_retry_pause());
    return wait_until(give_up_at, attempt, random_retry_pause);
}

}  // namespace

FILE* noxta_open_file(const char* path, const char* mode, double retry_seconds) {
    if (strchr(mode, 'r') && !path_exists(path)) return nullptr;
    FILE* f = platform_open_file(path, mode);
    if (f || retry_seconds <= 0) return f;
    retry_after_failure(retry_seconds, [&] {
        f = platform_open_file_shared(path, mode);
        return f != nullptr;
    });
    return f;
}

int noxta_rename(const char* old_path, const char* new_path, double retry_seconds) {
    int error = platform_rename(old_path, new_path);
    if (error == 0) return 0;
    retry_after_failure(retry_seconds, [&] {
        error = platform_rename(old_path, new_path);
        return error == 0;
    });
    return error;
}

int noxta_delete_file(const char* path, double retry_seconds) {
    if (!path_exists(path)) return 0;
    if (platform_delete_file(path)) return 0;
    bool deleted = retry_after_failure(retry_seconds, [&] { return platform_delete_file(path); });
    return deleted ? 0 : ERR_UNLINK_FAILED;
}

bool path_exists(const char* path) {
    bool is_directory, is_regular;
    double size;
    return platform_file_status(path, is_directory, is_regular, size);
}

bool is_regular_file(const char* path) {
    bool is_directory, is_regular;
    double size;
    return platform_file_status(path, is_directory, is_regular, size) && is_regular;
}

static bool is_directory_path(const char* path) {
    bool is_directory, is_regular;
    double size;
    return platform_file_status(path, is_directory, is_regular, size) && is_directory;
}

int get_file_size(const char* path, double& size) {
    bool is_directory, is_regular;
    double found;
    if (!platform_file_status(path, is_directory, is_regular, found)) return ERR_NOT_FOUND;
    size = found;
    return 0;
}

bool file_modification_time(const char* path, int64_t& mtime) { return platform_modification_time(path, mtime); }

bool file_stamp(const char* path, FILE_STAMP& out) { return platform_file_stamp(path, out); }

int copy_file_replace(const char* src, const char* dst) { return platform_copy_file(src, dst); }

void absolute_path_of(const char* relative, char* out, size_t size) {
    if (size == 0) return;
    char cwd[4096];
    if (!platform_current_directory(cwd, sizeof cwd)) cwd[0] = 0;
    size_t limit = size < sizeof cwd ? size : sizeof cwd;
    copy_truncated(out, cwd, limit);
    if (relative && relative[0]) {
        append_truncated(out, "/", limit);
        append_truncated(out, relative, limit);
    }
}

// The one walk of a directory that both listings make: the next name of the
// search on directory (started on the first call) that keep() accepts, in
// name (size bytes). 0 for a name, 1 when the directory is exhausted (the
// search is then closed), ERR_READDIR_FAILED when the search cannot start.
template <class KEEP>
static int next_directory_name(const char* directory, bool& first, PLATFORM_SEARCH_HANDLE& search,
                               char* name, size_t size, KEEP keep) {
    bool have = false;
    if (first) {
        first = false;
        search = directory[0] ? platform_search_start(directory, name, size) : PLATFORM_INVALID_SEARCH;
        if (search == PLATFORM_INVALID_SEARCH) return ERR_READDIR_FAILED;
        have = true;
    }
    for (;;) {
        if (!have) {
            if (search == PLATFORM_INVALID_SEARCH) return 1;
            if (!platform_search_next(search, name, size)) {
                platform_search_close(search);
                search = PLATFORM_INVALID_SEARCH;
                return 1;
            }
        }
        have = false;
        if (keep(name)) return 0;
    }
}

DIR_CURSOR* dir_open(const char* path) {
    if (!is_directory_path(path)) return nullptr;
    DIR_CURSOR* cursor = (DIR_CURSOR*)calloc(1, sizeof(DIR_CURSOR));
    if (!cursor) {
        fprintf(stderr, "calloc() failed in dir_open()\n");
        return nullptr;
    }
    copy_truncated(cursor->pattern, path, sizeof cursor->pattern);
    cursor->first = true;
    cursor->find_handle = PLATFORM_INVALID_SEARCH;
    return cursor;
}

int dir_next_entry(char* out, DIR_CURSOR* cursor, size_t size) {
    char name[1024];
    int result = next_directory_name(cursor->pattern, cursor->first, cursor->find_handle, name, sizeof name,
                                     [](const char* n) { return strcmp(n, ".") != 0 && strcmp(n, "..") != 0; });
    if (result == 0 && out && size > 0) copy_truncated(out, name, size);
    return result;
}

void dir_release(DIR_CURSOR* cursor) {
    if (!cursor) return;
    if (cursor->find_handle != PLATFORM_INVALID_SEARCH) platform_search_close(cursor->find_handle);
    free(cursor);
}

DIR_LISTING::DIR_LISTING(const char* path) : first(true), find_handle(PLATFORM_INVALID_SEARCH) {
    if (is_directory_path(path)) pattern = path;
}

DIR_LISTING::~DIR_LISTING() {
    if (find_handle != PLATFORM_INVALID_SEARCH) platform_search_close(find_handle);
}

bool DIR_LISTING::next_name(std::string& out) {
    char name[1024];
    if (next_directory_name(pattern.c_str(), first, find_handle, name, sizeof name,
                            [](const char* n) { return n[0] != '.'; }) != 0)
        return false;
    out = name;
    return true;
}

LOCKFILE_GUARD::~LOCKFILE_GUARD() {
    if (handle != PLATFORM_INVALID_HANDLE) platform_close_handle(handle);
}

int LOCKFILE_GUARD::acquire(const char* path) {
    PLATFORM_HANDLE opened = PLATFORM_INVALID_HANDLE;
    int error = platform_lock_file(path, opened);
    if (error) return error;
    // A guard that already held a lock keeps one handle only.
    if (handle != PLATFORM_INVALID_HANDLE) platform_close_handle(handle);
    handle = opened;
    locked = true;
    return 0;
}

int LOCKFILE_GUARD::release(const char* path) {
    if (handle != PLATFORM_INVALID_HANDLE) platform_close_handle(handle);
    handle = PLATFORM_INVALID_HANDLE;
    noxta_delete_file(path);
    locked = false;
    return 0;
}

void LOCKFILE_GUARD::release_at_crash(const char* path) {
    if (handle != PLATFORM_INVALID_HANDLE) platform_close_handle(handle);
    handle = PLATFORM_INVALID_HANDLE;
    platform_delete_file(path);
    locked = false;
}
