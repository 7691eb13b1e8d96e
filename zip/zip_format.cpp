// Encoders of the ZIP records and the MS-DOS time conversions.
#include "zip/zip_format_private.h"

#include <cstring>
#include <ctime>

#include "zip/zip_fs_private.h"

// Turns member values into the bytes of local headers, central entries and end records, and
// converts between Unix and MS-DOS times. Each encoder moves p through the put helpers, which
// return the next free position, and gives back the distance from out. The length of the extra
// field is written before its contents, so the conditions that compute it must match those that
// later append the blocks. Values too large for their field are replaced by all ones and written
// in full in a ZIP64 block or record.
bool zip_host_has_unix_mode(int host) {
    // Unix 3, BeOS 16 and Mac OS X 19 keep a Unix mode in the high half of
    // the external attributes.
    return host == 3 || host == 16 || host == 19;
}

// Prefers the "UT" time, which has one-second steps and needs no time zone.
int64_t ZIP_ENTRY::mtime() const {
    return has_unix_time ? unix_time : zip_unix_time(dos_time, dos_date);
}

// tm_year counts from 1900, so 80 is 1980, and 207 is the last year that fits the 7-bit field
// (127). 2024-03-05 13:45:31 gives time 0x6DAF and date 0x5865; the seconds are halved to 15.
void zip_dos_time(int64_t unix_time, uint16_t& time, uint16_t& date) {
    struct tm t;
    if (!zip_fs_local_time(unix_time, t) || t.tm_year < 80) {
        time = 0;
        date = (uint16_t)((1 << 5) | 1);  // 1980-01-01
        return;
    }
    if (t.tm_year > 207) t.tm_year = 207;
    time = (uint16_t)((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
    date = (uint16_t)(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
}

// Undoes the packing of zip_dos_time, apart from the odd second: 0x6DAF comes back as 13:45:30.
int64_t zip_unix_time(uint16_t time, uint16_t date) {
    struct tm t;
    memset(&t, 0, sizeof t);
    t.tm_year = 80 + (date >> 9);
    t.tm_mon = ((date >> 5) & 15) - 1;
    t.tm_mday = date & 31;
    t.tm_hour = time >> 11;
    t.tm_min = (time >> 5) & 63;
    t.tm_sec = (time & 31) * 2;
    return zip_fs_from_local_time(t);
}

// The "UT" field carries a signed 32-bit time.
static bool fits_timestamp(int64_t t) {
    return t >= 0 && t <= 0x7FFFFFFF;
}

// Writes 9 bytes: id, length and flag take 2 + 2 + 1, the time 4. The length field counts only the
// last 5.
static uint8_t* put_timestamp(uint8_t* p, int64_t t) {
    p = zip_put16(p, ZIP_EXTRA_TIMESTAMP);
    p = zip_put16(p, 5);
    *p++ = 1;  // modification time present
    return zip_put32(p, (uint32_t)t);
}

size_t zip_encode_local(uint8_t* out, const ZIP_RECORD_VALUES& v, const char* name,
                        uint16_t name_length) {
    // The ZIP64 block takes 4 + 16 bytes and the timestamp 9, the same sums as in ZIP_LOCAL_MAX.
    uint16_t extra = (uint16_t)((v.local_zip64 ? 20 : 0) + (fits_timestamp(v.unix_time) ? 9 : 0));
    uint16_t needed = v.local_zip64 ? ZIP_VERSION_ZIP64
                      : v.method == ZIP_METHOD_DEFLATED ? ZIP_VERSION_DEFLATED
                                                        : ZIP_VERSION_STORED;
    uint8_t* p = out;
    p = zip_put32(p, ZIP_SIG_LOCAL);
    p = zip_put16(p, needed);
    p = zip_put16(p, 0);
    p = zip_put16(p, v.method);
    p = zip_put16(p, v.dos_time);
    p = zip_put16(p, v.dos_date);
    p = zip_put32(p, v.crc);
    // Without local_zip64 both sizes are cut to 32 bits, so the caller must set it for anything
    // larger.
    p = zip_put32(p, v.local_zip64 ? ZIP_MAX32 : (uint32_t)v.compressed_size);
    p = zip_put32(p, v.local_zip64 ? ZIP_MAX32 : (uint32_t)v.size);
    p = zip_put16(p, name_length);
    p = zip_put16(p, extra);
    memcpy(p, name, name_length);
    p += name_length;
    // Must stay the first extra block: zip_local_zip64_sizes_at expects the sizes 4 bytes after
    // the name. The uncompressed size comes first, the reverse of the fixed fields.
    if (v.local_zip64) {
        p = zip_put16(p, ZIP_EXTRA_ZIP64);
        p = zip_put16(p, 16);
        p = zip_put64(p, v.size);
        p = zip_put64(p, v.compressed_size);
    }
    if (fits_timestamp(v.unix_time)) p = put_timestamp(p, v.unix_time);
    return (size_t)(p - out);
}

size_t zip_encode_central(uint8_t* out, const ZIP_RECORD_VALUES& v, const char* name,
                          uint16_t name_length) {
    // Uses >= because 0xFFFFFFFF itself is the marker and cannot stand for a real value.
    bool big_size = v.size >= ZIP_MAX32;
    bool big_csize = v.compressed_size >= ZIP_MAX32;
    bool big_offset = v.local_offset >= ZIP_MAX32;
    int n64 = (int)big_size + (int)big_csize + (int)big_offset;
    // Only values that overflow are stored: a 5 GB member deflated to 1 MB at offset 0 has n64 =
    // 1, so 12 bytes, plus 9 for a timestamp.
    uint16_t extra = (uint16_t)((n64 ? 4 + 8 * n64 : 0) + (fits_timestamp(v.unix_time) ? 9 : 0));
    uint16_t needed = (n64 || v.local_zip64) ? ZIP_VERSION_ZIP64
                      : v.method == ZIP_METHOD_DEFLATED ? ZIP_VERSION_DEFLATED
                                                        : ZIP_VERSION_STORED;
    uint8_t* p = out;
    p = zip_put32(p, ZIP_SIG_CENTRAL);
    p = zip_put16(p, v.made_by);
    p = zip_put16(p, needed);
    p = zip_put16(p, 0);
    p = zip_put16(p, v.method);
    p = zip_put16(p, v.dos_time);
    p = zip_put16(p, v.dos_date);
    p = zip_put32(p, v.crc);
    p = zip_put32(p, big_csize ? ZIP_MAX32 : (uint32_t)v.compressed_size);
    p = zip_put32(p, big_size ? ZIP_MAX32 : (uint32_t)v.size);
    p = zip_put16(p, name_length);
    p = zip_put16(p, extra);
    p = zip_put16(p, 0);  // comment
    p = zip_put16(p, 0);  // disk
    p = zip_put16(p, 0);  // internal attributes
    p = zip_put32(p, v.external_attributes);
    p = zip_put32(p, big_offset ? ZIP_MAX32 : (uint32_t)v.local_offset);
    memcpy(p, name, name_length);
    p += name_length;
    if (n64) {
        p = zip_put16(p, ZIP_EXTRA_ZIP64);
        p = zip_put16(p, (uint16_t)(8 * n64));
        // A reader tells these values apart by their order and the markers above, so the order is
        // fixed.
        if (big_size) p = zip_put64(p, v.size);
        if (big_csize) p = zip_put64(p, v.compressed_size);
        if (big_offset) p = zip_put64(p, v.local_offset);
    }
    if (fits_timestamp(v.unix_time)) p = put_timestamp(p, v.unix_time);
    return (size_t)(p - out);
}

size_t zip_encode_end(uint8_t* out, uint64_t count, uint64_t size, uint64_t offset) {
    uint8_t* p = out;
    bool need64 = count >= ZIP_MAX16 || size >= ZIP_MAX32 || offset >= ZIP_MAX32;
    if (need64) {
        // The ZIP64 record directly follows the directory: one of 200 bytes at 1000 puts it at
        // 1200.
        uint64_t end64_offset = offset + size;
        p = zip_put32(p, ZIP_SIG_END64);
        // The recorded size leaves out the signature and this field itself: 56 - 12 = 44.
        p = zip_put64(p, ZIP_END64_SIZE - 12);
        p = zip_put16(p, ZIP_VERSION_MADE);
        p = zip_put16(p, ZIP_VERSION_ZIP64);
        p = zip_put32(p, 0);
        p = zip_put32(p, 0);
        p = zip_put64(p, count);
        p = zip_put64(p, count);
        p = zip_put64(p, size);
        p = zip_put64(p, offset);
        p = zip_put32(p, ZIP_SIG_END64_LOCATOR);
        p = zip_put32(p, 0);
        p = zip_put64(p, end64_offset);
        p = zip_put32(p, 1);
    }
    p = zip_put32(p, ZIP_SIG_END);
    p = zip_put16(p, 0);
    p = zip_put16(p, 0);
    // Each field is capped on its own: 70000 entries give 0xFFFF here, while a small size and
    // offset keep their real values.
    p = zip_put16(p, count >= ZIP_MAX16 ? ZIP_MAX16 : (uint16_t)count);
    p = zip_put16(p, count >= ZIP_MAX16 ? ZIP_MAX16 : (uint16_t)count);
    p = zip_put32(p, size >= ZIP_MAX32 ? ZIP_MAX32 : (uint32_t)size);
    p = zip_put32(p, offset >= ZIP_MAX32 ? ZIP_MAX32 : (uint32_t)offset);
    p = zip_put16(p, 0);
    return (size_t)(p - out);
}
