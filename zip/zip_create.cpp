// Creation: the files are read in blocks of 128 KiB that a few threads
// deflate at once (each block primed with the 32 KiB before it, so the
// stream is one ordinary deflate stream), while this thread writes them out
// in order. A member that deflate does not shrink is stored instead, and
// one whose first block it does not shrink is stored without deflating the
// rest (random or already compressed data would cost a tenth of the time
// for nothing). The decision rests on the first block alone, so the
// archive's bytes do not depend on the thread count. A thread takes the
// oldest block whose member's method is known; only when there is none does
// it take a later block of a member not yet decided, and deflate it in
// pieces, stopping as soon as the member is known to be stored: such
// members cost no more time on many threads than on one. The ring of blocks is small (two blocks a
// thread and two more, two in all on one thread), so memory stays near
// that of a plain deflate stream a thread.
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "zip/zip_crc.h"
#include "zip/zip_engine.h"
#include "zip/zip_format_private.h"
#include "zip/zip_fs_private.h"
#include "zip/zip_report.h"
#include "zip/zip_threads.h"

static const char TOOL[] = "zip";
static const size_t BLOCK = 128 * 1024;
static const size_t WINDOW = 32 * 1024;
static const size_t NAME_SIZE = 1024;
// A block whose member is not yet known to be deflated is fed to deflate in
// pieces of this size, looking between them whether the member is stored.
static const size_t PIECE = 16 * 1024;
// deflate's memory level: 8, zlib's default (9 gains a little on text and
// loses more on tables of numbers).
static const int ZIP_MEM_LEVEL = 8;
// What the first block of a member decided.
enum { MEMBER_UNDECIDED = 0, MEMBER_DEFLATED = 1, MEMBER_STORED = 2 };

// One file to add.
struct CREATE_INPUT {
    const char* path;
    std::string name;  // stored name
    ZIP_FILE_STATUS status;
    ZIP_RECORD_VALUES values;
};

// A buffer left uninitialised, so that only the bytes written to it take
// memory: deflated text fills a fraction of its output buffer.
struct CREATE_BUFFER {
    std::unique_ptr<uint8_t[]> bytes;
    size_t capacity = 0;

    void reserve(size_t n) {
        bytes.reset(n ? new uint8_t[n] : nullptr);
        capacity = n;
    }
    uint8_t* data() { return bytes.get(); }
    const uint8_t* data() const { return bytes.get(); }
    size_t size() const { return capacity; }
};

// One block of one file, from reading through deflating to writing.
struct CREATE_BLOCK {
    CREATE_BUFFER input;
    CREATE_BUFFER output;
    std::vector<uint8_t> dictionary;  // the 32 KiB of the file before this block
    size_t input_size = 0;
    size_t output_size = 0;
    size_t entry = 0;
    bool first = false;  // the first block of its file
    bool last = false;   // the last block of its file
    uint32_t crc = 0;
    bool failed = false;
    bool claimed = false;  // a thread has taken it
    bool done = false;
};

// Blocks in a ring: [written, filled) have been read, and each is waiting
// for a thread, being deflated or done. The mutex guards the counters and
// the claimed and done flags; decided is written under it and read
// without it.
struct CREATE_PIPELINE {
    std::vector<CREATE_BLOCK> ring;
    std::unique_ptr<std::atomic<unsigned char>[]> decided;  // by input: MEMBER_*
    int level = 6;
    uint64_t filled = 0, written = 0;
    bool stopping = false;
    std::mutex mutex;
    std::condition_variable work_ready;
    std::condition_variable block_done;

    CREATE_BLOCK& at(uint64_t seq) { return ring[(size_t)(seq % ring.size())]; }

    // With the mutex held: the block a thread should take next, the oldest
    // whose member's method is known (a first block decides its own);
    // failing that the oldest of a member still undecided, which is then
    // deflated on the chance that it is to be deflated. False when every
    // block read is taken.
    bool next_claim(uint64_t& seq) {
        bool have_undecided = false;
        uint64_t undecided = 0;
        for (uint64_t s = written; s < filled; s++) {
            const CREATE_BLOCK& b = at(s);
            if (b.claimed) continue;
            if (b.first || decided[b.entry].load(std::memory_order_acquire) != MEMBER_UNDECIDED) {
                seq = s;
                return true;
            }
            if (!have_undecided) {
                have_undecided = true;
                undecided = s;
            }
        }
        seq = undecided;
        return have_undecided;
    }
};

// Deflates one block: the last block of a file ends the stream, the others
// end on a byte boundary (sync flush) so that the next block can follow.
// With skip only its CRC is taken: its member is stored. With watch (the
// member's decision, not yet taken) the block is fed in pieces, and left
// when the decision turns out to store the member.
static void deflate_block(z_stream& z, int level, CREATE_BLOCK& b, bool skip,
                          const std::atomic<unsigned char>* watch) {
    b.crc = zip_crc32(0, b.input.data(), b.input_size);
    b.output_size = 0;
    if (level == 0 || skip) return;
    deflateReset(&z);
    if (!b.dictionary.empty())
        deflateSetDictionary(&z, b.dictionary.data(), (uInt)b.dictionary.size());
    z.next_in = b.input.data();
    z.next_out = b.output.data();
    z.avail_out = (uInt)b.output.size();
    const int end = b.last ? Z_FINISH : Z_SYNC_FLUSH;
    size_t fed = 0;
    int r = Z_OK;
    // Pieces fed with Z_NO_FLUSH give deflate's output for the whole block.
    while (r == Z_OK) {
        if (watch && watch->load(std::memory_order_acquire) == MEMBER_STORED) return;
        size_t piece = watch ? std::min(PIECE, b.input_size - fed) : b.input_size - fed;
        bool final = fed + piece == b.input_size;
        z.avail_in = (uInt)piece;
        r = deflate(&z, final ? end : Z_NO_FLUSH);
        fed += piece - z.avail_in;
        if (final || z.avail_in != 0) break;
    }
    bool ok = b.last ? r == Z_STREAM_END : (r == Z_OK && fed == b.input_size && z.avail_out > 0);
    b.failed = !ok;
    b.output_size = b.output.size() - z.avail_out;
}

// The decision that a member's first block makes once it is deflated.
static void decide_member(CREATE_PIPELINE& p, const CREATE_BLOCK& b) {
    if (!b.first) return;
    unsigned char d = b.output_size >= b.input_size ? MEMBER_STORED : MEMBER_DEFLATED;
    p.decided[b.entry].store(d, std::memory_order_release);
}

static bool init_deflate(z_stream& z, int level) {
    memset(&z, 0, sizeof z);
    return deflateInit2(&z, level == 0 ? 1 : level, Z_DEFLATED, -MAX_WBITS, ZIP_MEM_LEVEL,
                        Z_DEFAULT_STRATEGY) == Z_OK;
}

static void run_deflater(CREATE_PIPELINE& p) {
    z_stream z;
    bool ready = init_deflate(z, p.level);
    for (;;) {
        uint64_t seq;
        unsigned char decision;
        {
            std::unique_lock<std::mutex> lock(p.mutex);
            p.work_ready.wait(lock, [&] { return p.stopping || p.next_claim(seq); });
            if (p.stopping) break;
            CREATE_BLOCK& b = p.at(seq);
            b.claimed = true;
            decision = b.first ? (unsigned char)MEMBER_DEFLATED : p.decided[b.entry].load(std::memory_order_acquire);
        }
        CREATE_BLOCK& b = p.at(seq);
        if (ready) {
            deflate_block(z, p.level, b, decision == MEMBER_STORED,
                          decision == MEMBER_UNDECIDED ? &p.decided[b.entry] : nullptr);
        } else {
            b.failed = true;
        }
        {
            std::lock_guard<std::mutex> lock(p.mutex);
            b.done = true;
            decide_member(p, b);
        }
        p.block_done.notify_all();
    }
    if (ready) deflateEnd(&z);
}

static void run_deflater_thread(void* pipeline) {
    run_deflater(*(CREATE_PIPELINE*)pipeline);
}

// The writing side: the archive, the position in it, and the file being read.
struct CREATE_WRITER {
    const char* archive;
    const ZIP_CREATE_OPTIONS* options;
    std::vector<CREATE_INPUT>* inputs;
    FILE* out = nullptr;
    uint64_t position = 0;      // bytes written to the archive so far
    uint64_t data_at = 0;       // start of the current member's data
    size_t header_size = 0;
    FILE* reading = nullptr;    // the file whose blocks are being read
    size_t reading_entry = 0;
    bool reading_started = false;

    ZIP_STATUS fail(size_t entry, ZIP_STATUS status, const char* why) {
        const std::string& name = (*inputs)[entry].name;
        zip_report(TOOL, archive, name.data(), name.size(), "%s", why);
        return status;
    }
    bool write(const void* data, size_t size) {
        if (size && fwrite(data, 1, size, out) != size) return false;
        position += size;
        return true;
    }
    ZIP_STATUS write_failed() {
        zip_report(TOOL, archive, nullptr, 0, "cannot write the archive: %s", strerror(errno));
        return ZIP_WRITE_FAILED;
    }
    ZIP_STATUS read_block(CREATE_BLOCK& b, bool& have_block);
    ZIP_STATUS write_block(const CREATE_BLOCK& b);
    ZIP_STATUS store_again(size_t entry);
    ZIP_STATUS finish_entry(size_t entry);
};

// Fills b with the next block of the inputs; have_block false at the end.
ZIP_STATUS CREATE_WRITER::read_block(CREATE_BLOCK& b, bool& have_block) {
    have_block = false;
    if (reading_entry >= inputs->size()) return ZIP_OK;
    CREATE_INPUT& input = (*inputs)[reading_entry];
    if (!reading_started) {
        reading = zip_fs_open_read(input.path);
        if (!reading) {
            char text[300];
            snprintf(text, sizeof text, "cannot open the file: %s", strerror(errno));
            return fail(reading_entry, ZIP_INPUT_MISSING, text);
        }
        reading_started = true;
        b.first = true;
        b.dictionary.clear();
    } else {
        b.first = false;
    }
    b.entry = reading_entry;
    b.input_size = fread(b.input.data(), 1, BLOCK, reading);
    bool error = ferror(reading) != 0;
    int next = error ? EOF : fgetc(reading);
    if (error || (next == EOF && ferror(reading))) {
        fclose(reading);
        reading = nullptr;
        return fail(reading_entry, ZIP_READ_FAILED, "cannot read the file");
    }
    b.last = next == EOF;
    if (!b.last) ungetc(next, reading);
    if (b.last) {
        fclose(reading);
        reading = nullptr;
        reading_started = false;
        ++reading_entry;
    }
    have_block = true;
    return ZIP_OK;
}

ZIP_STATUS CREATE_WRITER::write_block(const CREATE_BLOCK& b) {
    CREATE_INPUT& input = (*inputs)[b.entry];
    ZIP_RECORD_VALUES& v = input.values;
    if (b.failed) return fail(b.entry, ZIP_NO_MEMORY, "deflate failed (out of memory?)");
    bool deflating = options->level > 0;
    if (b.first) {
        v.local_offset = position;
        v.crc = 0;
        v.size = 0;
        v.compressed_size = 0;
        // A first block that deflate does not shrink stores the member.
        bool store = !deflating || b.output_size >= b.input_size;
        v.method = store ? ZIP_METHOD_STORED : ZIP_METHOD_DEFLATED;
        v.local_zip64 = input.status.size >= ZIP_MAX32;
        if (b.last) {
            // A one-block file is complete: its header gets the final values.
            v.crc = b.crc;
            v.size = b.input_size;
            v.compressed_size = store ? b.input_size : b.output_size;
        }
        uint8_t header[ZIP_LOCAL_MAX + NAME_SIZE];
        header_size = zip_encode_local(header, v, input.name.data(), (uint16_t)input.name.size());
        if (!write(header, header_size)) return write_failed();
        data_at = position;
        if (b.last) {
            bool stored = v.method == ZIP_METHOD_STORED;
            if (!write(stored ? b.input.data() : b.output.data(), (size_t)v.compressed_size))
                return write_failed();
            return finish_entry(b.entry);
        }
    }
    if (v.method == ZIP_METHOD_DEFLATED) {
        if (!write(b.output.data(), b.output_size)) return write_failed();
        v.compressed_size += b.output_size;
    } else {
        if (!write(b.input.data(), b.input_size)) return write_failed();
        v.compressed_size += b.input_size;
    }
    v.crc = (uint32_t)crc32_combine(v.crc, b.crc, (z_off_t)b.input_size);
    v.size += b.input_size;
    if (!b.last) return ZIP_OK;
    if (v.method == ZIP_METHOD_DEFLATED && v.compressed_size >= v.size) {
        ZIP_STATUS status = store_again(b.entry);
        if (status != ZIP_OK) return status;
    }
    // Method, sizes and CRC go into the header written before them.
    if (!v.local_zip64 && v.size >= ZIP_MAX32)
        return fail(b.entry, ZIP_READ_FAILED, "the file grew past 4 GiB while being added");
    uint8_t fields[20];  // CRC, then two 32-bit or two 64-bit sizes
    uint8_t* q = zip_put32(fields, v.crc);
    if (v.local_zip64) {
        zip_put64(q, v.size);
        zip_put64(q + 8, v.compressed_size);
    } else {
        q = zip_put32(q, (uint32_t)v.compressed_size);
        zip_put32(q, (uint32_t)v.size);
    }
    uint64_t header_at = v.local_offset;
    uint8_t method[2];
    zip_put16(method, v.method);
    bool ok = zip_fs_seek(out, header_at + ZIP_LOCAL_METHOD_AT) && fwrite(method, 1, 2, out) == 2 &&
              zip_fs_seek(out, header_at + ZIP_LOCAL_CRC_AT) && fwrite(fields, 1, 4, out) == 4;
    if (ok && !v.local_zip64) ok = fwrite(fields + 4, 1, 8, out) == 8;
    if (ok && v.local_zip64)
        ok = zip_fs_seek(out, header_at + zip_local_zip64_sizes_at((uint16_t)input.name.size())) &&
             fwrite(fields + 4, 1, 16, out) == 16;
    if (!ok || !zip_fs_seek(out, position)) return write_failed();
    return finish_entry(b.entry);
}

// Rewrites the current member stored, read again from its file; the file
// must give the same bytes as the first time.
ZIP_STATUS CREATE_WRITER::store_again(size_t entry) {
    CREATE_INPUT& input = (*inputs)[entry];
    ZIP_RECORD_VALUES& v = input.values;
    FILE* f = zip_fs_open_read(input.path);
    if (!f) return fail(entry, ZIP_INPUT_MISSING, "cannot open the file again to store it");
    if (!zip_fs_seek(out, data_at)) {
        fclose(f);
        return write_failed();
    }
    position = data_at;
    std::vector<uint8_t> buf(BLOCK);
    uint32_t crc = 0;
    uint64_t size = 0;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), f)) > 0) {
        crc = zip_crc32(crc, buf.data(), n);
        size += n;
        if (!write(buf.data(), n)) {
            fclose(f);
            return write_failed();
        }
    }
    bool error = ferror(f) != 0;
    fclose(f);
    if (error) return fail(entry, ZIP_READ_FAILED, "cannot read the file");
    if (crc != v.crc || size != v.size) return fail(entry, ZIP_READ_FAILED, "the file changed while being added");
    v.method = ZIP_METHOD_STORED;
    v.compressed_size = v.size;
    return ZIP_OK;
}

ZIP_STATUS CREATE_WRITER::finish_entry(size_t entry) {
    const CREATE_INPUT& input = (*inputs)[entry];
    if (!options->quiet) {
        const ZIP_RECORD_VALUES& v = input.values;
        int percent = v.size ? (int)(100 - (v.compressed_size * 100 + v.size / 2) / v.size) : 0;
        printf("  adding: %s (%s %d%%)\n", input.name.c_str(),
               v.method == ZIP_METHOD_STORED ? "stored" : "deflated", percent < 0 ? 0 : percent);
    }
    return ZIP_OK;
}

// Reads, deflates (in threads) and writes every input in order.
static ZIP_STATUS write_members(CREATE_WRITER& w, int threads) {
    CREATE_PIPELINE p;
    p.level = w.options->level;
    p.decided.reset(new std::atomic<unsigned char>[w.inputs->size()]);
    for (size_t i = 0; i < w.inputs->size(); i++) p.decided[i].store(MEMBER_UNDECIDED);
    z_stream probe;
    if (!init_deflate(probe, p.level)) {
        zip_report(TOOL, w.archive, nullptr, 0, "out of memory");
        return ZIP_NO_MEMORY;
    }
    size_t bound = (size_t)deflateBound(&probe, BLOCK) + 64;
    deflateEnd(&probe);
    // Two blocks a thread and two more let reading run ahead of the
    // threads; on one thread a block is deflated as soon as it is read, and
    // the one before it gives its window.
    size_t ring = threads > 1 ? (size_t)threads * 2 + 2 : 2;
    p.ring.resize(ring);
    for (CREATE_BLOCK& b : p.ring) {
        b.input.reserve(BLOCK);
        b.output.reserve(p.level > 0 ? bound : 0);
    }
    ZIP_THREAD_GROUP pool;
    for (int i = 0; threads > 1 && i < threads; ++i) {
        if (!pool.start(run_deflater_thread, &p)) break;
    }
    bool inline_deflate = pool.threads.empty();
    z_stream z;
    bool z_ready = inline_deflate && init_deflate(z, p.level);
    ZIP_STATUS status = ZIP_OK;
    bool more = true;
    while (status == ZIP_OK) {
        // Keep the ring full, then write the oldest block when it is ready.
        while (more && p.filled - p.written < p.ring.size()) {
            uint64_t seq = p.filled;
            CREATE_BLOCK& b = p.at(seq);
            status = w.read_block(b, more);
            if (status != ZIP_OK || !more) break;
            if (!b.first) {
                const CREATE_BLOCK& prev = p.at(seq - 1);
                size_t keep = std::min(prev.input_size, WINDOW);
                b.dictionary.assign(prev.input.data() + prev.input_size - keep,
                                    prev.input.data() + prev.input_size);
            }
            b.done = false;
            b.failed = false;
            b.claimed = inline_deflate;
            if (inline_deflate) {
                bool stored = !b.first && p.decided[b.entry].load() == MEMBER_STORED;
                if (z_ready) deflate_block(z, p.level, b, stored, nullptr);
                b.failed = !z_ready;
                b.done = true;
                decide_member(p, b);
            }
            {
                std::lock_guard<std::mutex> lock(p.mutex);
                ++p.filled;
            }
            p.work_ready.notify_one();
        }
        if (status != ZIP_OK || p.written == p.filled) break;
        CREATE_BLOCK& oldest = p.at(p.written);
        {
            std::unique_lock<std::mutex> lock(p.mutex);
            p.block_done.wait(lock, [&] { return oldest.done; });
        }
        status = w.write_block(oldest);
        {
            std::lock_guard<std::mutex> lock(p.mutex);
            ++p.written;
        }
    }
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        p.stopping = true;
    }
    p.work_ready.notify_all();
    pool.join();
    if (z_ready) deflateEnd(&z);
    if (w.reading) fclose(w.reading);
    return status;
}

static ZIP_STATUS write_directory(CREATE_WRITER& w) {
    uint64_t start = w.position;
    std::vector<uint8_t> record(ZIP_CENTRAL_MAX + NAME_SIZE);
    for (const CREATE_INPUT& input : *w.inputs) {
        size_t n = zip_encode_central(record.data(), input.values, input.name.data(),
                                      (uint16_t)input.name.size());
        if (!w.write(record.data(), n)) return w.write_failed();
    }
    uint8_t end[ZIP_END_MAX];
    size_t n = zip_encode_end(end, w.inputs->size(), w.position - start, start);
    if (!w.write(end, n)) return w.write_failed();
    // A member stored again may have left deflated bytes past the end.
    if (!zip_fs_truncate(w.out, w.position)) return w.write_failed();
    return ZIP_OK;
}

// The files to add, with their stored names and status. Directories and
// other non-files are skipped, as zip -j does.
static ZIP_STATUS gather_inputs(const char* archive, const char* const* files, int count,
                         const ZIP_CREATE_OPTIONS& options, std::vector<CREATE_INPUT>& inputs) {
    std::unordered_set<std::string> names;
    char name[NAME_SIZE];
    int host = zip_fs_host_system();
    for (int i = 0; i < count; ++i) {
        CREATE_INPUT input;
        input.path = files[i];
        if (!zip_fs_status(files[i], input.status)) {
            zip_report(TOOL, archive, files[i], strlen(files[i]), "cannot find the file: %s",
                       strerror(errno));
            return ZIP_INPUT_MISSING;
        }
        if (input.status.kind != ZIP_PATH_FILE) continue;
        size_t n = zip_stored_name(files[i], options.junk_paths, name, sizeof name);
        if (n == 0) {
            zip_report(TOOL, archive, files[i], strlen(files[i]), "name cannot be stored");
            return ZIP_BAD_ARGUMENTS;
        }
        input.name.assign(name, n);
        if (!names.insert(input.name).second) {
            zip_report(TOOL, archive, name, n, "two files would be stored under this name");
            return ZIP_DUPLICATE_NAME;
        }
        ZIP_RECORD_VALUES& v = input.values;
        v.made_by = (uint16_t)((host << 8) | ZIP_VERSION_MADE);
        v.external_attributes = input.status.attributes;
        v.unix_time = input.status.mtime;
        zip_dos_time(input.status.mtime, v.dos_time, v.dos_date);
        inputs.push_back(std::move(input));
    }
    return ZIP_OK;
}

// One unit of work a block; every file has at least one.
static uint64_t block_count(const std::vector<CREATE_INPUT>& inputs) {
    uint64_t blocks = 0;
    for (const CREATE_INPUT& input : inputs) blocks += input.status.size / BLOCK + 1;
    return blocks;
}

ZIP_STATUS zip_create_archive(const char* archive, const char* const* files, int count,
                       const ZIP_CREATE_OPTIONS& options) {
    std::vector<CREATE_INPUT> inputs;
    ZIP_STATUS status = gather_inputs(archive, files, count, options, inputs);
    if (status != ZIP_OK) return status;
    if (inputs.empty()) {
        zip_report(TOOL, archive, nullptr, 0, "nothing to do (no files to add)");
        return ZIP_NOTHING_TO_DO;
    }
    CREATE_WRITER w;
    w.archive = archive;
    w.options = &options;
    w.inputs = &inputs;
    w.out = zip_fs_open_write(archive);
    if (!w.out) {
        zip_report(TOOL, archive, nullptr, 0, "cannot create the archive: %s", strerror(errno));
        return ZIP_WRITE_FAILED;
    }
    setvbuf(w.out, nullptr, _IOFBF, 64 * 1024);
    status = write_members(w, zip_thread_count(options.threads, block_count(inputs)));
    if (status == ZIP_OK) status = write_directory(w);
    if (fclose(w.out) != 0 && status == ZIP_OK) status = w.write_failed();
    if (status != ZIP_OK) zip_fs_remove(archive);
    return status;
}
