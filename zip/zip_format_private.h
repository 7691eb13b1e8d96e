// The on-disk records of a ZIP archive (little-endian), their encoders, and
// the decoded form of one central-directory entry.
#pragma once

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    ZIP_SIG_LOCAL = 0x04034b50,
    ZIP_SIG_CENTRAL = 0x02014b50,
    ZIP_SIG_END = 0x06054b50,
    ZIP_SIG_END64 = 0x06064b50,
    ZIP_SIG_END64_LOCATOR = 0x07064b50,
};

// Fixed record sizes, without the variable name, extra and comment fields.
enum : size_t {
    ZIP_LOCAL_SIZE = 30,
    ZIP_CENTRAL_SIZE = 46,
    ZIP_END_SIZE = 22,
    ZIP_END64_SIZE = 56,
    ZIP_END64_LOCATOR_SIZE = 20,
};

enum : uint16_t {
    ZIP_METHOD_STORED = 0,
    ZIP_METHOD_DEFLATED = 8,
    ZIP_FLAG_ENCRYPTED = 0x0001,
    ZIP_FLAG_STRONG_ENCRYPTION = 0x0040,
    ZIP_EXTRA_ZIP64 = 0x0001,
    ZIP_EXTRA_TIMESTAMP = 0x5455,  // "UT": Unix modification time
    ZIP_VERSION_STORED = 10,
    ZIP_VERSION_DEFLATED = 20,
    ZIP_VERSION_ZIP64 = 45,
    ZIP_VERSION_MADE = 30,         // the format revision this engine writes (3.0)
};

// A 16-bit or 32-bit field holding this value defers to the ZIP64 record.
const uint32_t ZIP_MAX32 = 0xFFFFFFFFu;
const uint16_t ZIP_MAX16 = 0xFFFFu;

// Host codes of "version made by" whose external attributes carry a Unix mode.
bool zip_host_has_unix_mode(int host);

inline uint16_t zip_get16(const uint8_t* p) {
    return (uint16_t)(p[0] | (p[1] << 8));
}
inline uint32_t zip_get32(const uint8_t* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
inline uint64_t zip_get64(const uint8_t* p) {
    return (uint64_t)zip_get32(p) | ((uint64_t)zip_get32(p + 4) << 32);
}
inline uint8_t* zip_put16(uint8_t* p, uint16_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    return p + 2;
}
inline uint8_t* zip_put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
    return p + 4;
}
inline uint8_t* zip_put64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = (uint8_t)(v >> (8 * i));
    return p + 8;
}

// One member as the central directory describes it, ZIP64 values applied.
struct ZIP_ENTRY {
    uint16_t made_by = 0;        // host in the high byte, version in the low
    uint16_t needed = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint16_t dos_time = 0;
    uint16_t dos_date = 0;
    uint32_t crc = 0;
    uint64_t compressed_size = 0;
    uint64_t size = 0;
    uint64_t local_offset = 0;   // as recorded, before any prefix adjustment
    uint32_t disk = 0;
    uint32_t external_attributes = 0;
    const char* name = nullptr;  // not terminated; points into the directory bytes
    uint16_t name_length = 0;
    bool has_unix_time = false;  // an "UT" field gave unix_time
    int64_t unix_time = 0;

    int host() const { return made_by >> 8; }
    // The Unix mode from the external attributes, or 0 when there is none.
    uint32_t unix_mode() const { return external_attributes >> 16; }
    // The modification time: the "UT" field, or the MS-DOS time read as local.
    int64_t mtime() const;
};

// MS-DOS date and time (local, 2-second steps, 1980..2107) of a Unix time;
// earlier times give 1980-01-01 00:00.
void zip_dos_time(int64_t unix_time, uint16_t& time, uint16_t& date);

// The Unix time of an MS-DOS date and time read as local time.
int64_t zip_unix_time(uint16_t time, uint16_t date);

// What the creator writes for each member.
struct ZIP_RECORD_VALUES {
    uint16_t made_by = 0;
    uint16_t method = 0;
    uint16_t dos_time = 0;
    uint16_t dos_date = 0;
    uint32_t crc = 0;
    uint64_t compressed_size = 0;
    uint64_t size = 0;
    uint64_t local_offset = 0;
    uint32_t external_attributes = 0;
    int64_t unix_time = 0;
    bool local_zip64 = false;  // the local header reserves ZIP64 sizes
};

// Largest local header and central entry the encoders below write, without
// the name.
const size_t ZIP_LOCAL_MAX = ZIP_LOCAL_SIZE + 20 + 9;
const size_t ZIP_CENTRAL_MAX = ZIP_CENTRAL_SIZE + 28 + 9;

// Encode a local header or a central entry (name included) into out, which
// holds ZIP_LOCAL_MAX / ZIP_CENTRAL_MAX + name_length bytes. Return the size.
size_t zip_encode_local(uint8_t* out, const ZIP_RECORD_VALUES& v, const char* name,
                        uint16_t name_length);
size_t zip_encode_central(uint8_t* out, const ZIP_RECORD_VALUES& v, const char* name,
                          uint16_t name_length);

// The offsets, inside a local header, of the method, of the CRC (the sizes
// follow it), and of the ZIP64 sizes in a header with local_zip64.
const size_t ZIP_LOCAL_METHOD_AT = 8;
const size_t ZIP_LOCAL_CRC_AT = 14;
inline size_t zip_local_zip64_sizes_at(uint16_t name_length) {
    return ZIP_LOCAL_SIZE + name_length + 4;
}

// The end records for count entries in a directory of size bytes at offset,
// written right after the directory: the ZIP64 end record and its locator
// when a value needs them, then the end record. out holds ZIP_END_MAX bytes.
// Returns the size.
const size_t ZIP_END_MAX = ZIP_END64_SIZE + ZIP_END64_LOCATOR_SIZE + ZIP_END_SIZE;
size_t zip_encode_end(uint8_t* out, uint64_t count, uint64_t size, uint64_t offset);
