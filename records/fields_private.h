// Records described by tables. Each field of a record is one row: its
// element's tag, its kind, where it lives in the record and its limit. Free
// functions walk a table to read, write, clear and copy the record, so that
// a field is named once, on its row, and a writer's values cannot slip
// under the wrong tags.
//
// A table lists its rows in the order the writer prints them. Tags are
// unique within the tables a record reads together, so a reader finds the
// row by its tag and the order of the rows does not change what it reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "common/xml.h"

// What a field holds, how its element is read and how it is written.
enum FIELD_KIND : uint8_t {
    FIELD_INT,          // int32: read_int; "%d"
    FIELD_INT_FLAG,     // int32 holding a boolean: read_int, stored as read; written 0 or 1
    FIELD_INT_NONZERO,  // int32: read_int, stored 1 when not 0; "%d"
    FIELD_UINT32,       // uint32: read_uint32_field (out of range: not stored); "%u"
    FIELD_UINT32_LOW,   // uint32: read_uint64, its low 32 bits stored; "%u"
    FIELD_UINT64,       // uint64: read_uint64; "%llu"
    FIELD_DOUBLE,       // double: read_double; "%f"
    FIELD_MAGNITUDE,    // double: read_double, stored as its absolute value; "%f"
    FIELD_PERCENT,      // double: a percentage element held as a fraction (x 0.01), written x 100
    FIELD_BOOL,         // bool: read_bool; written 0 or 1
    FIELD_FLAG_TAG,     // bool: read_bool; written "    <tag/>" when true, else nothing
    FIELD_INT3,         // int32[3]: a text of up to three numbers parted by single blanks
    FIELD_TEXT,         // char[size]: read_text_field (at most size-1 bytes); written escaped
    FIELD_TEXT_LOWER,   // the same, its ASCII letters lower-cased on reading
    FIELD_TEXT_TWICE,   // the same, unescaped twice on reading (and escaped once on writing)
    FIELD_NESTED,       // a record of its own: read, written and cleared by its functions
};

// Row flags. The first group are conditions: a walk names the conditions
// that hold for it, and a row takes part only when all of its own hold. The
// rest are rules of writing and clearing.
constexpr uint32_t FIELD_READING = 1u << 0;      // read, never written
constexpr uint32_t FIELD_WRITING = 1u << 1;      // written, never read
constexpr uint32_t FIELD_FULL = 1u << 2;         // host: not one of the benchmark fields
constexpr uint32_t FIELD_NETWORK = 1u << 3;      // host: the network identity
constexpr uint32_t FIELD_COPROCS = 1u << 4;      // host: the coprocessors
constexpr uint32_t FIELD_SCHEDULER = 1u << 5;    // coprocessor: the scheduler-request form
constexpr uint32_t FIELD_WITH_OPENCL = 1u << 6;  // coprocessor: it has an OpenCL device
constexpr uint32_t FIELD_CUDA = 1u << 7;         // coprocessor: the NVIDIA record's only
constexpr uint32_t FIELD_ATI = 1u << 8;          // coprocessor: the ATI record's only
constexpr uint32_t FIELD_USAGE = 1u << 9;        // OpenCL device: the usage lines
constexpr uint32_t FIELD_AUTODETECT = 1u << 10;  // proxy: an autodetect server is named
constexpr uint32_t FIELD_CONDITIONS = (1u << 11) - 1;

// Written only when set: a text not empty, a number not 0.
constexpr uint32_t FIELD_IF_SET = 1u << 16;
// A text that clear sets to all zero bytes, not only to empty.
constexpr uint32_t FIELD_ALL_ZERO = 1u << 17;
// Preferences: set_defaults leaves it; no reset changes it (only
// construction clears it); reset_flags makes it false, or true.
constexpr uint32_t FIELD_KEPT_BY_DEFAULTS = 1u << 18;
constexpr uint32_t FIELD_KEPT_BY_RESET = 1u << 19;
constexpr uint32_t FIELD_RESET_FLAG_OFF = 1u << 20;
constexpr uint32_t FIELD_RESET_FLAG_ON = 1u << 21;

// The conditions that hold while a record is read: every form of it, for
// the reader takes what any writer may have written.
constexpr uint32_t FIELD_READ_ALL = FIELD_READING | FIELD_FULL | FIELD_NETWORK | FIELD_COPROCS |
                                    FIELD_SCHEDULER | FIELD_WITH_OPENCL | FIELD_USAGE |
                                    FIELD_AUTODETECT;

// What a member holds, as the table's checks see it.
enum FIELD_TYPE : uint8_t {
    TYPE_INT32,
    TYPE_UINT32,
    TYPE_UINT64,
    TYPE_DOUBLE,
    TYPE_BOOL,
    TYPE_INT3,
    TYPE_TEXT,
    TYPE_OTHER,  // a nested record or a pointer
};

template <typename T>
constexpr FIELD_TYPE field_type() {
    if constexpr (std::is_same_v<T, int32_t>) return TYPE_INT32;
    else if constexpr (std::is_same_v<T, uint32_t>) return TYPE_UINT32;
    else if constexpr (std::is_same_v<T, uint64_t>) return TYPE_UINT64;
    else if constexpr (std::is_same_v<T, double>) return TYPE_DOUBLE;
    else if constexpr (std::is_same_v<T, bool>) return TYPE_BOOL;
    else if constexpr (std::is_same_v<T, int32_t[3]>) return TYPE_INT3;
    else if constexpr (std::is_array_v<T> && std::is_same_v<std::remove_extent_t<T>, char>)
        return TYPE_TEXT;
    else return TYPE_OTHER;
}

// Where a field lives: its offset in the record, its size (for a text, the
// buffer's, terminator included), its alignment and what it holds.
struct FIELD_PLACE {
    uint32_t offset;
    uint32_t size;
    uint8_t align;
    FIELD_TYPE type;
};

template <typename T>
constexpr FIELD_PLACE field_place(size_t offset) {
    return {(uint32_t)offset, (uint32_t)sizeof(T), (uint8_t)alignof(T), field_type<T>()};
}

// The place of record.member (a nested member such as
// compute_hours.every_day.start_hour included).
#define FIELD_MEMBER(record, member) \
    field_place<decltype(((record*)nullptr)->member)>(offsetof(record, member))

// What the reader does with a number that its field's limit does not take.
enum LIMIT_RULE : uint8_t {
    LIMIT_NONE,
    LIMIT_CLAMP,           // below low becomes low, above high becomes high
    LIMIT_IGNORE_OUTSIDE,  // outside low .. high the element is ignored
    LIMIT_BELOW_IS,        // below low becomes value
    LIMIT_ZERO_IS,         // 0 becomes value (before a percentage is scaled)
    LIMIT_NOT_AFTER_NOW,   // a time later than the clock becomes the clock's
};

struct FIELD_LIMIT {
    LIMIT_RULE rule;
    double low;
    double high;
    double value;
};

constexpr double FIELD_HUGE = std::numeric_limits<double>::infinity();
constexpr FIELD_LIMIT NO_LIMIT = {LIMIT_NONE, 0, 0, 0};
constexpr FIELD_LIMIT clamped(double low, double high) { return {LIMIT_CLAMP, low, high, 0}; }
constexpr FIELD_LIMIT ignored_outside(double low, double high) {
    return {LIMIT_IGNORE_OUTSIDE, low, high, 0};
}
// The least double above 0, for "greater than 0".
constexpr double ABOVE_ZERO = std::numeric_limits<double>::denorm_min();
constexpr FIELD_LIMIT below_is(double low, double value) { return {LIMIT_BELOW_IS, low, 0, value}; }
constexpr FIELD_LIMIT zero_is(double value) { return {LIMIT_ZERO_IS, 0, 0, value}; }
constexpr FIELD_LIMIT NOT_AFTER_NOW = {LIMIT_NOT_AFTER_NOW, 0, 0, 0};

// The functions of a nested record, each given the field (the nested
// record itself) and the row's tag.
struct NESTED_FIELD {
    // Reads the element whose start tag the reader holds: 0, or an error
    // that ends the enclosing record's read.
    int (*parse)(void* field, XML_READER& reader, const char* tag);
    void (*write)(const void* field, TEXT_STREAM& out, const char* tag);
    // Null: clearing the enclosing record leaves it alone.
    void (*clear)(void* field);
    // Null: copied byte for byte. 0 or an error code.
    int (*copy)(void* to, const void* from);
};

struct FIELD {
    const char* tag;
    FIELD_KIND kind;
    FIELD_PLACE place;
    uint32_t flags = 0;
    double cleared = 0;  // what clear stores in a number or flag (as held, not as written)
    FIELD_LIMIT limit = NO_LIMIT;
    const NESTED_FIELD* nested = nullptr;
};

constexpr FIELD nested_field(const char* tag, FIELD_PLACE place, const NESTED_FIELD* nested,
                             uint32_t flags = 0) {
    return {tag, FIELD_NESTED, place, flags, 0, NO_LIMIT, nested};
}

struct FIELD_TABLE {
    const FIELD* rows;
    size_t count;
    const FIELD* begin() const { return rows; }
    const FIELD* end() const { return rows + count; }
};

// Whether a kind may stand for a member of the given type.
constexpr bool kind_fits(FIELD_KIND kind, FIELD_TYPE type, const NESTED_FIELD* nested) {
    switch (kind) {
        case FIELD_INT:
        case FIELD_INT_FLAG:
        case FIELD_INT_NONZERO: return type == TYPE_INT32;
        case FIELD_UINT32:
        case FIELD_UINT32_LOW: return type == TYPE_UINT32;
        case FIELD_UINT64: return type == TYPE_UINT64;
        case FIELD_DOUBLE:
        case FIELD_MAGNITUDE:
        case FIELD_PERCENT: return type == TYPE_DOUBLE;
        case FIELD_BOOL:
        case FIELD_FLAG_TAG: return type == TYPE_BOOL;
        case FIELD_INT3: return type == TYPE_INT3;
        case FIELD_TEXT:
        case FIELD_TEXT_LOWER:
        case FIELD_TEXT_TWICE: return type == TYPE_TEXT;
        case FIELD_NESTED: return nested != nullptr;
    }
    return false;
}

// A table of rows whose kinds fit their members (checked when it compiles).
template <size_t N>
constexpr bool rows_fit(const FIELD (&rows)[N]) {
    for (const FIELD& row : rows) {
        if (!kind_fits(row.kind, row.place.type, row.nested)) return false;
    }
    return true;
}

template <size_t N>
constexpr FIELD_TABLE table_of(const FIELD (&rows)[N]) {
    return {rows, N};
}

// read_field's result when no row read the element.
enum { FIELD_NOT_READ = 1 };

// Reads the element whose start tag the reader holds into record, when a
// row of table names it and every condition of that row is in holds.
// 0 when the row read it; FIELD_NOT_READ when no row names it or its value
// does not read (the element is then consumed up to the fault, and the
// caller skips or passes over the rest as its record does); or the error of
// a nested record, which ends the enclosing read.
int read_field(XML_READER& reader, FIELD_TABLE table, void* record, uint32_t holds);

// Writes the rows whose conditions are all in holds, each on a line of its
// own after indent (nested records and flag tags bring their own).
void write_fields(TEXT_STREAM& out, FIELD_TABLE table, const void* record, const char* indent,
                  uint32_t holds);

// Every row without one of the keep flags to its cleared value: numbers and
// flags to the row's value, texts to empty (FIELD_ALL_ZERO: every byte
// zero), nested records by their clear function.
void clear_fields(FIELD_TABLE table, void* record, uint32_t keep);

// Every row of from into to: bytes, or a nested record's copy function. 0,
// or the first error of a copy function (the rows after it are copied too).
int copy_fields(FIELD_TABLE table, void* to, const void* from);

// The field a row places in record.
inline void* field_at(void* record, const FIELD& row) { return (char*)record + row.place.offset; }
inline const void* field_at(const void* record, const FIELD& row) {
    return (const char*)record + row.place.offset;
}
