// Finding and decoding the central directory. Every length and offset read
// from the archive is checked against the bytes really there, so a damaged
// or hostile archive gives a status, never a read out of bounds.
#include "zip/zip_directory_private.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "zip/zip_engine.h"
#include "zip/zip_fs_private.h"
#include "zip/zip_report.h"

// Moves the file position, so interleaved reads of f must seek for themselves. A short read counts
// as failure, so on true the whole buffer is filled.
bool zip_read_at(FILE* f, uint64_t offset, void* buffer, size_t size) {
    if (!zip_fs_seek(f, offset)) return false;
    return fread(buffer, 1, size, f) == size;
}

// The end record's values, with the ZIP64 record applied.
struct END_VALUES {
    uint64_t count = 0;
    uint64_t size = 0;
    uint64_t offset = 0;
    // With a ZIP64 record this is the start of that record, since it stands between the directory
    // and the classic end record.
    uint64_t directory_end = 0;  // where the directory must end: the first end record
};

// Reads the tail of the file once, searches it backwards for the end record, then lets a ZIP64
// record replace the classic values. It only locates the directory: whether size, offset and count
// agree is left to zip_read_directory.
static ZIP_STATUS find_end(FILE* f, uint64_t file_size, const char* tool, const char* archive,
                    END_VALUES& end) {
    const uint64_t max_comment = 0xFFFF;
    if (file_size < ZIP_END_SIZE) {
        zip_report(tool, archive, nullptr, 0, "not a ZIP archive (too short)");
        return ZIP_ARCHIVE_DAMAGED;
    }
    // The record is followed by a comment of at most 65535 bytes, so it must start within the last
    // 22 + 65535 = 65557 bytes.
    size_t tail = (size_t)(file_size < ZIP_END_SIZE + max_comment ? file_size
                                                                    : ZIP_END_SIZE + max_comment);
    std::vector<uint8_t> buf(tail);
    uint64_t tail_at = file_size - tail;
    if (!zip_read_at(f, tail_at, buf.data(), tail)) {
        zip_report(tool, archive, nullptr, 0, "cannot read the archive");
        return ZIP_READ_FAILED;
    }
    // The last end record whose comment fits in the file.
    size_t at = tail - ZIP_END_SIZE + 1;
    bool found = false;
    // The test comes before the decrement, so the body sees tail - ZIP_END_SIZE down to 0; a
    // 22-byte file gets exactly one try, at 0. When nothing matches, at wraps round, so found must
    // be checked before at is used.
    while (at-- > 0) {
        const uint8_t* p = buf.data() + at;
        // The signature may turn up by chance in other data, so the comment length must fit too.
        // Bytes after the comment are tolerated.
        if (zip_get32(p) == ZIP_SIG_END && at + ZIP_END_SIZE + zip_get16(p + 20) <= tail) {
            found = true;
            break;
        }
    }
    if (!found) {
        zip_report(tool, archive, nullptr, 0,
                   "end of central directory not found (not a ZIP archive, or truncated)");
        return ZIP_ARCHIVE_DAMAGED;
    }
    const uint8_t* e = buf.data() + at;
    uint64_t end_at = tail_at + at;
    uint16_t disk = zip_get16(e + 4), directory_disk = zip_get16(e + 6);
    end.count = zip_get16(e + 10);
    end.size = zip_get32(e + 12);
    end.offset = zip_get32(e + 16);
    end.directory_end = end_at;

    // A ZIP64 locator right before the end record points to the ZIP64 record.
    uint8_t loc[ZIP_END64_LOCATOR_SIZE];
    // The size test comes first because it keeps both this subtraction and the one for the second
    // candidate from wrapping below zero. Without a locator the classic values stand.
    if (end_at >= ZIP_END64_LOCATOR_SIZE + ZIP_END64_SIZE &&
        zip_read_at(f, end_at - ZIP_END64_LOCATOR_SIZE, loc, sizeof loc) &&
        zip_get32(loc) == ZIP_SIG_END64_LOCATOR) {
        uint64_t locator_at = end_at - ZIP_END64_LOCATOR_SIZE;
        uint64_t recorded = zip_get64(loc + 8);
        uint8_t rec[ZIP_END64_SIZE];
        // Where the locator says, or (after a prefix) right before the locator.
        uint64_t candidates[2] = {recorded, locator_at - ZIP_END64_SIZE};
        bool ok = false;
        for (uint64_t c : candidates) {
            // With 1000 bytes put before the archive, a record noted at 5000 lies at 6000: the
            // signature test fails at 5000 and the second candidate finds it.
            if (c + ZIP_END64_SIZE <= locator_at && zip_read_at(f, c, rec, sizeof rec) &&
                zip_get32(rec) == ZIP_SIG_END64) {
                end.directory_end = c;
                ok = true;
                break;
            }
        }
        if (!ok) {
            zip_report(tool, archive, nullptr, 0, "ZIP64 end of central directory not found");
            return ZIP_ARCHIVE_DAMAGED;
        }
        // Reduced to 0 or 1 before narrowing, as a plain cast would turn disk 65536 into 0. The
        // locator holds a count of disks, not a number, so 1 is the normal value there.
        disk = (uint16_t)(zip_get32(rec + 16) != 0 || zip_get32(loc + 16) > 1);
        directory_disk = (uint16_t)(zip_get32(rec + 20) != 0);
        end.count = zip_get64(rec + 32);
        end.size = zip_get64(rec + 40);
        end.offset = zip_get64(rec + 48);
    }
    if (disk != 0 || directory_disk != 0) {
        zip_report(tool, archive, nullptr, 0, "spanned (multi-disk) archives are not supported");
        return ZIP_UNSUPPORTED;
    }
    return ZIP_OK;
}

// Applies the ZIP64 and "UT" extra fields of a central entry.
static bool read_extras(const uint8_t* p, size_t n, ZIP_ENTRY& e) {
    // A field at its maximum is a marker that the real value is in the ZIP64 field. These flags
    // are taken before any value is replaced, because that field holds only the marked values, in
    // this fixed order.
    bool want_size = e.size == ZIP_MAX32, want_csize = e.compressed_size == ZIP_MAX32;
    bool want_offset = e.local_offset == ZIP_MAX32, want_disk = e.disk == ZIP_MAX16;
    while (n >= 4) {
        uint16_t id = zip_get16(p), len = zip_get16(p + 2);
        if ((size_t)len + 4 > n) return true;  // a cut last field is ignored
        const uint8_t* d = p + 4;
        if (id == ZIP_EXTRA_ZIP64) {
            // If size and offset are marked but the compressed size is not, need is 16: the size
            // is at d and the offset at d + 8.
            size_t need = 8 * ((size_t)want_size + (size_t)want_csize + (size_t)want_offset);
            if (len < need) return false;
            if (want_size) e.size = zip_get64(d), d += 8;
            if (want_csize) e.compressed_size = zip_get64(d), d += 8;
            if (want_offset) e.local_offset = zip_get64(d), d += 8;
            // The disk number is optional here: when it is absent the entry keeps the 16-bit
            // marker and is still accepted.
            if (want_disk && len >= need + 4) e.disk = zip_get32(d);
            // Cleared so that a second ZIP64 field cannot overwrite these values, and so that the
            // final return sees nothing outstanding.
            want_size = want_csize = want_offset = want_disk = false;
        } else if (id == ZIP_EXTRA_TIMESTAMP && len >= 5 && (d[0] & 1)) {
            // Bit 0 of the flag byte says that a modification time follows, hence at least 1 + 4
            // bytes.
            e.has_unix_time = true;
            e.unix_time = (int64_t)zip_get32(d + 1);
        }
        p += 4 + len;
        n -= 4 + (size_t)len;
    }
    // Fields that defer to a ZIP64 field that is not there.
    return !(want_size || want_csize || want_offset);
}

// Entries are appended and their names point into dir.bytes, so dir should arrive empty and its
// bytes must stay unchanged while the entries are used. After a failure dir may be partly filled.
// The caller keeps ownership of f.
ZIP_STATUS zip_read_directory(FILE* f, const char* tool, const char* archive, ZIP_DIRECTORY& dir) {
    int64_t file_size = zip_fs_size(f);
    if (file_size < 0) {
        zip_report(tool, archive, nullptr, 0, "cannot read the archive's size");
        return ZIP_READ_FAILED;
    }
    END_VALUES end;
    ZIP_STATUS status = find_end(f, (uint64_t)file_size, tool, archive, end);
    if (status != ZIP_OK) return status;
    if (end.size > end.directory_end) {
        zip_report(tool, archive, nullptr, 0,
                   "central directory larger than the archive (truncated or damaged)");
        return ZIP_ARCHIVE_DAMAGED;
    }
    // The start is counted back from the end rather than taken from the recorded offset, which is
    // wrong when data was put before the archive. The check above keeps this from wrapping.
    dir.start = end.directory_end - end.size;
    if (dir.start < end.offset) {
        zip_report(tool, archive, nullptr, 0, "central directory cut short (truncated or damaged)");
        return ZIP_ARCHIVE_DAMAGED;
    }
    // With the directory ending at 6000, a size of 500 and a recorded offset of 4500, start is
    // 5500 and prefix 1000. The entries' local_offset values stay as recorded, without the prefix.
    dir.prefix = dir.start - end.offset;
    // Dividing avoids the overflow that count times size could give, and bounds the reserve below:
    // 460 bytes hold at most 10 entries of 46 bytes.
    if (end.count > end.size / ZIP_CENTRAL_SIZE) {
        zip_report(tool, archive, nullptr, 0,
                   "central directory too small for its %llu entries (cut or damaged)",
                   (unsigned long long)end.count);
        return ZIP_ARCHIVE_DAMAGED;
    }
    try {
        dir.bytes.resize((size_t)end.size);
        dir.entries.reserve((size_t)end.count);
    } catch (const std::bad_alloc&) {
        zip_report(tool, archive, nullptr, 0, "out of memory for the central directory");
        return ZIP_NO_MEMORY;
    }
    if (end.size && !zip_read_at(f, dir.start, dir.bytes.data(), dir.bytes.size())) {
        zip_report(tool, archive, nullptr, 0, "cannot read the central directory");
        return ZIP_READ_FAILED;
    }
    const uint8_t* base = dir.bytes.data();
    size_t at = 0, size = dir.bytes.size();
    for (uint64_t i = 0; i < end.count; ++i) {
        const uint8_t* p = base + at;
        // at never exceeds size, so the subtraction cannot wrap; the length test must come before
        // the signature is read.
        if (size - at < ZIP_CENTRAL_SIZE || zip_get32(p) != ZIP_SIG_CENTRAL) {
            zip_report(tool, archive, nullptr, 0,
                       "central directory damaged at entry %llu of %llu",
                       (unsigned long long)i + 1, (unsigned long long)end.count);
            return ZIP_ARCHIVE_DAMAGED;
        }
        size_t name_length = zip_get16(p + 28), extra_length = zip_get16(p + 30);
        size_t comment_length = zip_get16(p + 32);
        size_t total = ZIP_CENTRAL_SIZE + name_length + extra_length + comment_length;
        if (size - at < total) {
            zip_report(tool, archive, nullptr, 0, "central directory cut inside entry %llu",
                       (unsigned long long)i + 1);
            return ZIP_ARCHIVE_DAMAGED;
        }
        ZIP_ENTRY e;
        e.made_by = zip_get16(p + 4);
        e.needed = zip_get16(p + 6);
        e.flags = zip_get16(p + 8);
        e.method = zip_get16(p + 10);
        e.dos_time = zip_get16(p + 12);
        e.dos_date = zip_get16(p + 14);
        e.crc = zip_get32(p + 16);
        e.compressed_size = zip_get32(p + 20);
        e.size = zip_get32(p + 24);
        e.disk = zip_get16(p + 34);
        e.external_attributes = zip_get32(p + 38);
        e.local_offset = zip_get32(p + 42);
        // The name is not copied and has no terminating zero, so it must be used together with
        // name_length.
        e.name = (const char*)p + ZIP_CENTRAL_SIZE;
        e.name_length = (uint16_t)name_length;
        // Must follow the assignments above, since it looks for markers in the sizes, offset and
        // disk number and replaces them in place.
        if (!read_extras(p + ZIP_CENTRAL_SIZE + name_length, extra_length, e)) {
            zip_report(tool, archive, e.name, e.name_length, "ZIP64 field missing or too short");
            return ZIP_ARCHIVE_DAMAGED;
        }
        dir.entries.push_back(e);
        at += total;
    }
    return ZIP_OK;
}

// The file can be closed at once because the names refer to dir.bytes, not to the file.
ZIP_STATUS zip_read_directory_of(const char* archive, const char* tool, ZIP_DIRECTORY& dir) {
    FILE* in = zip_fs_open_read(archive);
    if (!in) {
        zip_report(tool, archive, nullptr, 0, "cannot open the archive: %s", strerror(errno));
        return ZIP_READ_FAILED;
    }
    ZIP_STATUS status = zip_read_directory(in, tool, archive, dir);
    fclose(in);
    return status;
}
