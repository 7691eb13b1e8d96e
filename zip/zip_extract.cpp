// Extraction: every member checked before anything is written, then the
// members streamed to their files by a few threads, each CRC verified.
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "zip/zip_directory_private.h"
#include "zip/zip_crc.h"
#include "zip/zip_engine.h"
#include "zip/zip_fs_private.h"
#include "zip/zip_report.h"
#include "zip/zip_threads.h"

// Unpacks an archive in two passes: every directory entry is checked first, and a single refusal
// stops the run before anything is written. Entries that name the same file then form one group,
// and workers take whole groups from a shared counter until none is left or a failure is recorded.
// Each worker has its own archive handle, buffers and inflate state; the directory, options and
// target prefix are shared read-only and must outlive the threads. For each file a worker makes
// the parent directories, finds the data through the local header, copies or inflates it, and
// removes the result if a check fails.
static const char TOOL[] = "unzip";
// Bounds a whole output path: target prefix, member name and terminator together.
static const size_t PATH_SIZE = 1024;
static const size_t CHUNK = 256 * 1024;
static const int MAX_REFUSALS_SHOWN = 20;

// Decides by the last byte alone, taking either separator; the attributes are not consulted. The
// name must have at least one byte.
static bool is_directory_entry(const ZIP_ENTRY& e) {
    char last = e.name[e.name_length - 1];
    return last == '/' || last == '\\';
}

// Compares only the file-type bits of the mode: 0120777 masked with 0170000 gives 0120000, a link,
// while 0100644 gives 0100000, a regular file.
static bool is_symbolic_link(const ZIP_ENTRY& e) {
    return (e.unix_mode() & 0170000) == 0120000;
}

// The refusal of one member, or ZIP_OK; message in why.
static ZIP_STATUS check_member(const ZIP_ENTRY& e, const char*& why) {
    // The tests run in order and the first match supplies the reason, so a member with several
    // problems is reported once.
    if (e.flags & (ZIP_FLAG_ENCRYPTED | ZIP_FLAG_STRONG_ENCRYPTION)) {
        why = "encrypted member; encryption is not supported";
        return ZIP_UNSUPPORTED;
    }
    if (e.method != ZIP_METHOD_STORED && e.method != ZIP_METHOD_DEFLATED) {
        why = "compression method not supported (only stored and deflated)";
        return ZIP_UNSUPPORTED;
    }
    if ((why = zip_unsafe_name_reason(e.name, e.name_length)) != nullptr) return ZIP_UNSAFE_MEMBER;
    if (is_symbolic_link(e)) {
        why = "symbolic link; links are not extracted";
        return ZIP_UNSAFE_MEMBER;
    }
    // Stored data is a plain copy, so both sizes must be equal. copy_data counts only
    // compressed_size down for such a member and relies on this test to write no more than the
    // recorded size.
    if (e.method == ZIP_METHOD_STORED && e.compressed_size != e.size) {
        why = "stored member whose sizes disagree";
        return ZIP_ARCHIVE_DAMAGED;
    }
    return ZIP_OK;
}

// Members that name the same file (case folded, as Win32 sees it) are
// extracted in archive order by one thread, so the last one wins.
static std::vector<std::vector<size_t>> group_members(const ZIP_DIRECTORY& dir) {
    std::vector<std::vector<size_t>> groups;
    // Maps a folded name to an index in groups. An index stays valid when groups grows, where a
    // reference to an inner vector would not.
    std::unordered_map<std::string, size_t> by_name;
    by_name.reserve(dir.entries.size());
    std::string key;
    for (size_t i = 0; i < dir.entries.size(); ++i) {
        const ZIP_ENTRY& e = dir.entries[i];
        key.assign(e.name, e.name_length);
        // Folds both separators to '/' and lowers the case, so "Docs\A.TXT" and "docs/a.txt" share
        // a key. Trailing slashes go next, which puts "docs/" and "docs" in one group too.
        for (char& c : key) c = c == '\\' ? '/' : (char)tolower((unsigned char)c);
        while (key.size() > 1 && key.back() == '/') key.pop_back();
        auto found = by_name.find(key);
        if (found == by_name.end()) {
            by_name.emplace(key, groups.size());
            groups.push_back({i});
        } else {
            // Indexes are appended in ascending order, which is what keeps archive order within a
            // group.
            groups[found->second].push_back(i);
        }
    }
    return groups;
}

// Creates each directory of path after its first skip bytes (the target),
// the last part too with include_last. With refuse_links a symbolic link on
// the way is refused: it could lead outside the target.
static ZIP_STATUS make_parents(const char* path, size_t skip, bool include_last, bool refuse_links,
                        const char*& why) {
    char part[PATH_SIZE];
    size_t n = strlen(path);
    // Runs up to and including n, so that the terminator counts as the end of the last part. For
    // "out/a/b.txt" with skip 4, only "out/a" is created; with include_last "out/a/b.txt" would
    // become a directory as well.
    for (size_t i = skip; i <= n; ++i) {
        bool end = i == n;
        if (!end && path[i] != '/' && path[i] != '\\') continue;
        if (end && !include_last) break;
        // Nothing precedes a separator at skip itself: with skip 0 this passes over the leading
        // '/' of an absolute target.
        if (i == skip) continue;
        memcpy(part, path, i);
        part[i] = '\0';
        ZIP_PATH_KIND kind = zip_fs_path_kind(part);
        if (kind == ZIP_PATH_LINK && refuse_links) {
            why = "a directory on its path is a symbolic link";
            return ZIP_UNSAFE_MEMBER;
        }
        // An existing directory is accepted as it is, and so is a link when links are allowed.
        // Anything else, an ordinary file included, goes to zip_fs_make_directory and its failure
        // ends the walk.
        if (kind != ZIP_PATH_DIRECTORY && kind != ZIP_PATH_LINK && !zip_fs_make_directory(part)) {
            why = "cannot create a directory on its path";
            return ZIP_WRITE_FAILED;
        }
    }
    return ZIP_OK;
}

// One extracting thread's reusable state.
struct EXTRACT_WORKER {
    const char* archive;
    const ZIP_DIRECTORY* dir;
    const ZIP_EXTRACT_OPTIONS* options;
    const char* target;
    size_t target_length;  // bytes of the target prefix in each path, "/" included
    // Each worker opens the archive itself, because the seek and the reads that follow depend on a
    // file position no other thread may move.
    FILE* in = nullptr;
    std::vector<uint8_t> input, output;
    z_stream z{};
    // True once inflateInit2 has succeeded; it decides between init and reset, and whether
    // inflateEnd is due.
    bool z_ready = false;

    ZIP_STATUS extract(const ZIP_ENTRY& e);
    ZIP_STATUS copy_data(const ZIP_ENTRY& e, FILE* out, uint32_t& crc, uint64_t& written);
    // Reports the member and hands status back, so a caller can fail and return in one statement.
    ZIP_STATUS fail(const ZIP_ENTRY& e, ZIP_STATUS status, const char* why) {
        zip_report(TOOL, archive, e.name, e.name_length, "%s", why);
        return status;
    }
};

// Expects in to stand at the first data byte. Adds to crc and written as it goes, leaving the
// comparison with the recorded values to extract, and stops at the first failure with the partial
// file still open.
ZIP_STATUS EXTRACT_WORKER::copy_data(const ZIP_ENTRY& e, FILE* out, uint32_t& crc, uint64_t& written) {
    uint64_t left = e.compressed_size;
    if (e.method == ZIP_METHOD_STORED) {
        while (left > 0) {
            size_t n = (size_t)std::min<uint64_t>(left, input.size());
            if (fread(input.data(), 1, n, in) != n)
                return fail(e, ZIP_ARCHIVE_DAMAGED, "member data cut short (truncated archive)");
            left -= n;
            crc = zip_crc32(crc, input.data(), n);
            if (fwrite(input.data(), 1, n, out) != n) return fail(e, ZIP_WRITE_FAILED, strerror(errno));
            written += n;
        }
        return ZIP_OK;
    }
    if (!z_ready) {
        memset(&z, 0, sizeof z);
        // Negative window bits select raw deflate: ZIP members carry no zlib header or checksum.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return fail(e, ZIP_NO_MEMORY, "out of memory");
        z_ready = true;
    } else {
        // Reuses the memory allocated for an earlier member instead of allocating again.
        inflateReset(&z);
    }
    z.avail_in = 0;
    for (;;) {
        if (z.avail_in == 0) {
            if (left == 0) return fail(e, ZIP_ARCHIVE_DAMAGED, "deflate data ends early");
            size_t n = (size_t)std::min<uint64_t>(left, input.size());
            if (fread(input.data(), 1, n, in) != n)
                return fail(e, ZIP_ARCHIVE_DAMAGED, "member data cut short (truncated archive)");
            left -= n;
            z.next_in = input.data();
            z.avail_in = (uInt)n;
        }
        z.next_out = output.data();
        z.avail_out = (uInt)output.size();
        int r = inflate(&z, Z_NO_FLUSH);
        if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR)
            return fail(e, ZIP_ARCHIVE_DAMAGED, "invalid deflate data");
        size_t got = output.size() - z.avail_out;
        written += got;
        // More than the recorded size: damaged, or a bomb; stop writing.
        if (written > e.size) return fail(e, ZIP_BAD_CRC, "more data than the recorded size");
        crc = zip_crc32(crc, output.data(), got);
        if (got && fwrite(output.data(), 1, got, out) != got)
            return fail(e, ZIP_WRITE_FAILED, strerror(errno));
        if (r == Z_STREAM_END) return ZIP_OK;  // bytes after the stream are ignored
    }
}

ZIP_STATUS EXTRACT_WORKER::extract(const ZIP_ENTRY& e) {
    char path[PATH_SIZE];
    // The copies need no bounds test here: zip_extract_archive has already refused names for which
    // prefix, name and terminator exceed PATH_SIZE.
    memcpy(path, target, target_length);
    memcpy(path + target_length, e.name, e.name_length);
    path[target_length + e.name_length] = '\0';
    const char* why = nullptr;
    if (is_directory_entry(e)) {
        ZIP_STATUS status = make_parents(path, target_length, true, true, why);
        return status == ZIP_OK ? status : fail(e, status, why);
    }
    ZIP_STATUS status = make_parents(path, target_length, false, true, why);
    if (status != ZIP_OK) return fail(e, status, why);

    uint8_t local[ZIP_LOCAL_SIZE];
    uint64_t at = dir->local_header_at(e);
    if (!zip_read_at(in, at, local, sizeof local) || zip_get32(local) != ZIP_SIG_LOCAL)
        return fail(e, ZIP_ARCHIVE_DAMAGED, "local header missing (damaged archive)");
    // The name and extra lengths come from the local header, since its extra field may differ in
    // length from the central one. A header at 1000 with a 5-byte name and 9 extra bytes puts the
    // data at 1000 + 30 + 5 + 9 = 1044.
    uint64_t data_at = at + ZIP_LOCAL_SIZE + zip_get16(local + 26) + zip_get16(local + 28);
    // The first test guarantees that the subtraction cannot wrap; adding compressed_size to
    // data_at instead could overflow with a huge recorded size.
    if (data_at > dir->start || e.compressed_size > dir->start - data_at)
        return fail(e, ZIP_ARCHIVE_DAMAGED, "member data runs past the central directory");
    if (!zip_fs_seek(in, data_at)) return fail(e, ZIP_READ_FAILED, "cannot read the archive");

    if (!options->quiet)
        printf(e.method == ZIP_METHOD_STORED ? " extracting: %s\n" : "  inflating: %s\n", path);
    FILE* out = zip_fs_open_write(path);
    if (!out) {
        char text[300];
        snprintf(text, sizeof text, "cannot create the file: %s", strerror(errno));
        return fail(e, ZIP_WRITE_FAILED, text);
    }
    uint32_t crc = 0;
    uint64_t written = 0;
    status = copy_data(e, out, crc, written);
    // Buffered bytes may reach the disk only at fclose, so a full disk can show up here first. An
    // earlier failure keeps its own status.
    if (fclose(out) != 0 && status == ZIP_OK) status = fail(e, ZIP_WRITE_FAILED, strerror(errno));
    // Catches a deflate stream that ended properly but gave too little; too much has already been
    // stopped in copy_data.
    if (status == ZIP_OK && written != e.size) {
        char text[120];
        snprintf(text, sizeof text, "size mismatch (recorded %llu bytes, found %llu)",
                 (unsigned long long)e.size, (unsigned long long)written);
        status = fail(e, ZIP_BAD_CRC, text);
    }
    if (status == ZIP_OK && crc != e.crc) {
        char text[120];
        snprintf(text, sizeof text, "bad CRC %08lx (should be %08lx)", (unsigned long)crc,
                 (unsigned long)e.crc);
        status = fail(e, ZIP_BAD_CRC, text);
    }
    if (status != ZIP_OK) {
        zip_fs_remove(path);  // no damaged file is left looking whole
        return status;
    }
    // Set after the file is closed, because a later write would change the time again.
    zip_fs_set_mtime(path, e.mtime());
    uint32_t mode = e.unix_mode();
    // The high half of the attributes is used as a mode only for hosts that store one there, and
    // only for a regular file: 0x81A40000 gives 0100644.
    if (zip_host_has_unix_mode(e.host()) && (mode & 0170000) == 0100000)
        zip_fs_set_unix_mode(path, mode);
    return ZIP_OK;
}

// Shared by the threads: the groups to take in turn, and the first failure.
struct EXTRACT_JOB {
    const std::vector<std::vector<size_t>>* groups;
    // fetch_add gives each group index to exactly one thread. The counter may run past the number
    // of groups, as every worker ends on an index out of range.
    std::atomic<size_t> next{0};
    std::atomic<ZIP_STATUS> status{ZIP_OK};
};

// Takes the worker by value, and it must arrive before z is initialised: zlib's state points back
// to its z_stream, so a live stream cannot be copied this way.
static void run_worker(EXTRACT_WORKER worker, EXTRACT_JOB& job) {
    worker.in = zip_fs_open_read(worker.archive);
    if (!worker.in) {
        zip_report(TOOL, worker.archive, nullptr, 0, "cannot open the archive: %s", strerror(errno));
        job.status.store(ZIP_READ_FAILED);
        return;
    }
    worker.input.resize(CHUNK);
    worker.output.resize(CHUNK);
    for (;;) {
        // Looked at between groups only: after a failure elsewhere, a worker still finishes the
        // group it holds.
        if (job.status.load() != ZIP_OK) break;
        size_t g = job.next.fetch_add(1);
        if (g >= job.groups->size()) break;
        for (size_t i : (*job.groups)[g]) {
            ZIP_STATUS status = worker.extract(worker.dir->entries[i]);
            if (status != ZIP_OK) {
                ZIP_STATUS expected = ZIP_OK;
                // Writes only over ZIP_OK, so a failure already recorded by another thread is
                // kept.
                job.status.compare_exchange_strong(expected, status);
                break;
            }
        }
    }
    if (worker.z_ready) inflateEnd(&worker.z);
    fclose(worker.in);
}

struct EXTRACT_THREAD {
    EXTRACT_WORKER worker;
    EXTRACT_JOB* job;
};

static void run_worker_thread(void* start) {
    EXTRACT_THREAD& t = *(EXTRACT_THREAD*)start;
    run_worker(t.worker, *t.job);
}

ZIP_STATUS zip_extract_archive(const char* archive, const ZIP_EXTRACT_OPTIONS& options) {
    if (zip_fs_path_kind(archive) == ZIP_PATH_MISSING) {
        zip_report(TOOL, archive, nullptr, 0, "archive not found");
        return ZIP_ARCHIVE_MISSING;
    }
    ZIP_DIRECTORY dir;
    ZIP_STATUS status = zip_read_directory_of(archive, TOOL, dir);
    if (status != ZIP_OK) return status;

    const char* target = options.target && options.target[0] ? options.target : ".";
    char prefix[PATH_SIZE];
    size_t target_length = strlen(target);
    // target is never empty here, as "." replaced an empty one, so the last index is valid.
    bool has_slash = target[target_length - 1] == '/' || target[target_length - 1] == '\\';
    if (snprintf(prefix, sizeof prefix, "%s%s", target, has_slash ? "" : "/") >= (int)sizeof prefix) {
        zip_report(TOOL, archive, nullptr, 0, "target directory name too long");
        return ZIP_BAD_ARGUMENTS;
    }
    target_length = strlen(prefix);

    // Every member is checked before the first byte is written.
    int refused = 0;
    for (const ZIP_ENTRY& e : dir.entries) {
        const char* why = nullptr;
        ZIP_STATUS s = check_member(e, why);
        // With the prefix "./" a 1021-byte name gives 1023 bytes plus the terminator and just
        // fits; 1022 bytes are refused.
        if (s == ZIP_OK && target_length + e.name_length >= PATH_SIZE) {
            s = ZIP_BAD_ARGUMENTS;
            why = "name too long";
        }
        if (s == ZIP_OK) continue;
        // The counter goes on after the messages stop: 25 refusals print 20 lines, and the summary
        // still says 25.
        if (refused++ < MAX_REFUSALS_SHOWN) zip_report(TOOL, archive, e.name, e.name_length, "%s", why);
        // The first refusal in directory order decides the returned status.
        if (status == ZIP_OK) status = s;
    }
    if (status != ZIP_OK) {
        zip_report(TOOL, archive, nullptr, 0, "archive refused (%d member%s); nothing extracted",
                   refused, refused == 1 ? "" : "s");
        return status;
    }

    const char* why = nullptr;
    // prefix ends in a separator, so the target itself is created even without include_last. Links
    // are allowed here because the caller chose this path.
    if (make_parents(prefix, 0, false, false, why) != ZIP_OK) {
        zip_report(TOOL, archive, nullptr, 0, "cannot create the target directory %s", target);
        return ZIP_WRITE_FAILED;
    }
    if (!options.quiet) printf("Archive:  %s\n", archive);

    std::vector<std::vector<size_t>> groups = group_members(dir);
    EXTRACT_JOB job;
    job.groups = &groups;
    EXTRACT_WORKER worker;
    worker.archive = archive;
    worker.dir = &dir;
    worker.options = &options;
    worker.target = prefix;
    worker.target_length = target_length;
    int threads = zip_thread_count(options.threads, groups.size());
    if (threads <= 1) {
        run_worker(worker, job);
    } else {
        // Each thread works on its own copy of the worker.
        std::vector<EXTRACT_THREAD> starts((size_t)threads, EXTRACT_THREAD{worker, &job});
        ZIP_THREAD_GROUP pool;
        for (EXTRACT_THREAD& start : starts) {
            // A thread that cannot be started is no failure: those already running share out all
            // the groups, and with none running the calling thread does the work.
            if (!pool.start(run_worker_thread, &start)) break;
        }
        if (pool.threads.empty()) run_worker(worker, job);
        // Must come before the return, since the threads hold pointers to starts, job, groups, dir
        // and prefix on this stack.
        pool.join();
    }
    return job.status.load();
}
