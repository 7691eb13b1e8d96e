#include "records/fields_private.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/process.h"
#include "common/strings.h"
#include "records/read_helpers_private.h"

namespace {

// The text that holds three numbers is read as a field of this size.
constexpr int INT3_TEXT_SIZE = 256;

// True when tag names the row's element: "name", or "name/" (the
// self-closing form, which the flag and text readers take).
bool names_row(const char* tag, const char* row_tag) {
    while (*row_tag && *tag == *row_tag) ++tag, ++row_tag;
    return *row_tag == 0 && (tag[0] == 0 || (tag[0] == '/' && tag[1] == 0));
}

bool conditions_hold(const FIELD& row, uint32_t holds) {
    return (row.flags & FIELD_CONDITIONS & ~holds) == 0;
}

// What the limit makes of a number read: false when it is to be ignored.
bool apply_limit(const FIELD_LIMIT& limit, double& value) {
    switch (limit.rule) {
        case LIMIT_NONE: return true;
        case LIMIT_CLAMP:
            value = value < limit.low ? limit.low : (value > limit.high ? limit.high : value);
            return true;
        case LIMIT_IGNORE_OUTSIDE: return value >= limit.low && value <= limit.high;
        case LIMIT_BELOW_IS:
            if (value < limit.low) value = limit.value;
            return true;
        case LIMIT_ZERO_IS:
            if (value == 0) value = limit.value;
            return true;
        case LIMIT_NOT_AFTER_NOW: {
            double now = wall_clock_seconds();
            if (value > now) value = now;
            return true;
        }
    }
    return true;
}

// "1 2 3": the first number, the one after the first blank, the one after
// the next blank; numbers that are missing leave their slot unchanged.
void parse_three_ints(const char* text, int32_t values[3]) {
    const char* p = text;
    for (int i = 0; i < 3 && p; ++i) {
        values[i] = atoi(p);
        p = strchr(p, ' ');
        if (p) ++p;
    }
}

// The text of user_name and team_name is unescaped once more than other
// texts, for files whose writers escaped it twice; it is read through a
// buffer that holds any such form of a full field.
bool read_text_twice(XML_READER& reader, const char* name, char* field, int size) {
    char value[escaped_field_size(RECORD_FIELD_MAX)];
    if (!reader.read_text(name, value, sizeof(value))) return false;
    unescape_xml_text(value);
    if (strlen(value) < (size_t)size) copy_truncated(field, value, (size_t)size);
    return true;
}

bool read_int_value(XML_READER& reader, const FIELD& row, int32_t& field) {
    int32_t value;
    if (!reader.read_int(row.tag, value)) return false;
    double limited = value;
    if (apply_limit(row.limit, limited)) field = (int32_t)limited;
    return true;
}

bool read_double_value(XML_READER& reader, const FIELD& row, double& field) {
    double value;
    if (!reader.read_double(row.tag, value)) return false;
    if (!apply_limit(row.limit, value)) return true;
    if (row.kind == FIELD_MAGNITUDE) value = std::fabs(value);
    if (row.kind == FIELD_PERCENT) value *= 0.01;
    field = value;
    return true;
}

// Reads the row's element into its field: true when the element was this
// row's and was consumed through its end tag.
bool read_value(XML_READER& reader, const FIELD& row, void* at) {
    switch (row.kind) {
        case FIELD_INT:
        case FIELD_INT_FLAG: return read_int_value(reader, row, *(int32_t*)at);
        case FIELD_INT_NONZERO: {
            int32_t value;
            if (!reader.read_int(row.tag, value)) return false;
            *(int32_t*)at = value ? 1 : 0;
            return true;
        }
        case FIELD_UINT32: return read_uint32_field(reader, row.tag, *(uint32_t*)at);
        case FIELD_UINT32_LOW: {
            uint64_t wide;
            if (!reader.read_uint64(row.tag, wide)) return false;
            *(uint32_t*)at = (uint32_t)wide;
            return true;
        }
        case FIELD_UINT64: return reader.read_uint64(row.tag, *(uint64_t*)at);
        case FIELD_DOUBLE:
        case FIELD_MAGNITUDE:
        case FIELD_PERCENT: return read_double_value(reader, row, *(double*)at);
        case FIELD_BOOL:
        case FIELD_FLAG_TAG: return reader.read_bool(row.tag, *(bool*)at);
        case FIELD_INT3: {
            // Read as a 256-byte text field would be; a text that does not
            // fit one leaves the numbers as they were.
            char text[escaped_field_size(INT3_TEXT_SIZE)];
            if (!reader.read_text(row.tag, text, sizeof(text))) return false;
            if (strlen(text) < (size_t)INT3_TEXT_SIZE) parse_three_ints(text, (int32_t*)at);
            return true;
        }
        case FIELD_TEXT: return read_text_field(reader, row.tag, (char*)at, (int)row.place.size);
        case FIELD_TEXT_LOWER:
            if (!read_text_field(reader, row.tag, (char*)at, (int)row.place.size)) return false;
            lower_ascii((char*)at);
            return true;
        case FIELD_TEXT_TWICE:
            return read_text_twice(reader, row.tag, (char*)at, (int)row.place.size);
        case FIELD_NESTED: return false;
    }
    return false;
}

bool is_set(const FIELD& row, const void* at) {
    switch (row.place.type) {
        case TYPE_INT32: return *(const int32_t*)at != 0;
        case TYPE_UINT32: return *(const uint32_t*)at != 0;
        case TYPE_UINT64: return *(const uint64_t*)at != 0;
        case TYPE_DOUBLE: return *(const double*)at != 0;
        case TYPE_BOOL: return *(const bool*)at;
        case TYPE_TEXT: return ((const char*)at)[0] != 0;
        default: return true;
    }
}

void write_value(TEXT_STREAM& out, const FIELD& row, const void* at, const char* indent) {
    const char* tag = row.tag;
    switch (row.kind) {
        case FIELD_INT:
        case FIELD_INT_NONZERO:
            out.print("%s<%s>%d</%s>\n", indent, tag, *(const int32_t*)at, tag);
            return;
        case FIELD_INT_FLAG:
            out.print("%s<%s>%d</%s>\n", indent, tag, *(const int32_t*)at ? 1 : 0, tag);
            return;
        case FIELD_UINT32:
        case FIELD_UINT32_LOW:
            out.print("%s<%s>%u</%s>\n", indent, tag, (unsigned)*(const uint32_t*)at, tag);
            return;
        case FIELD_UINT64:
            out.print("%s<%s>%llu</%s>\n", indent, tag, (unsigned long long)*(const uint64_t*)at,
                      tag);
            return;
        case FIELD_DOUBLE:
        case FIELD_MAGNITUDE:
            out.print("%s<%s>%f</%s>\n", indent, tag, *(const double*)at, tag);
            return;
        case FIELD_PERCENT:
            out.print("%s<%s>%f</%s>\n", indent, tag, *(const double*)at * 100, tag);
            return;
        case FIELD_BOOL:
            out.print("%s<%s>%d</%s>\n", indent, tag, *(const bool*)at ? 1 : 0, tag);
            return;
        case FIELD_FLAG_TAG:
            // Flag lines are indented by four blanks wherever they stand.
            if (*(const bool*)at) out.print("    <%s/>\n", tag);
            return;
        case FIELD_INT3: {
            const int32_t* v = (const int32_t*)at;
            out.print("%s<%s>%d %d %d</%s>\n", indent, tag, v[0], v[1], v[2], tag);
            return;
        }
        case FIELD_TEXT:
        case FIELD_TEXT_LOWER:
        case FIELD_TEXT_TWICE:
            // Escaped whole, so that what is read back is what was written.
            out.print("%s<%s>%s</%s>\n", indent, tag, escape_xml_text((const char*)at).c_str(),
                      tag);
            return;
        case FIELD_NESTED: row.nested->write(at, out, tag); return;
    }
}

}  // namespace

int read_field(XML_READER& reader, FIELD_TABLE table, void* record, uint32_t holds) {
    const char* tag = reader.tag_buf;
    for (const FIELD& row : table) {
        if (row.tag[0] != tag[0] || !names_row(tag, row.tag) || !conditions_hold(row, holds)) {
            continue;
        }
        void* at = field_at(record, row);
        if (row.kind == FIELD_NESTED) {
            // Only a start tag opens a nested record.
            if (!reader.tag_is(row.tag)) return FIELD_NOT_READ;
            return row.nested->parse(at, reader, row.tag);
        }
        return read_value(reader, row, at) ? 0 : FIELD_NOT_READ;
    }
    return FIELD_NOT_READ;
}

void write_fields(TEXT_STREAM& out, FIELD_TABLE table, const void* record, const char* indent,
                  uint32_t holds) {
    for (const FIELD& row : table) {
        if (!conditions_hold(row, holds)) continue;
        const void* at = field_at(record, row);
        if ((row.flags & FIELD_IF_SET) && !is_set(row, at)) continue;
        write_value(out, row, at, indent);
    }
}

void clear_fields(FIELD_TABLE table, void* record, uint32_t keep) {
    for (const FIELD& row : table) {
        if (row.flags & keep) continue;
        void* at = field_at(record, row);
        switch (row.place.type) {
            case TYPE_INT32: *(int32_t*)at = (int32_t)row.cleared; break;
            case TYPE_UINT32: *(uint32_t*)at = (uint32_t)row.cleared; break;
            case TYPE_UINT64: *(uint64_t*)at = (uint64_t)row.cleared; break;
            case TYPE_DOUBLE: *(double*)at = row.cleared; break;
            case TYPE_BOOL: *(bool*)at = row.cleared != 0; break;
            case TYPE_INT3: memset(at, 0, row.place.size); break;
            case TYPE_TEXT:
                if (row.flags & FIELD_ALL_ZERO) {
                    memset(at, 0, row.place.size);
                } else {
                    *(char*)at = 0;
                }
                break;
            case TYPE_OTHER:
                if (row.nested && row.nested->clear) row.nested->clear(at);
                break;
        }
    }
}

int copy_fields(FIELD_TABLE table, void* to, const void* from) {
    int first_error = 0;
    for (const FIELD& row : table) {
        void* dst = field_at(to, row);
        const void* src = field_at(from, row);
        if (row.nested && row.nested->copy) {
            int retval = row.nested->copy(dst, src);
            if (retval && !first_error) first_error = retval;
        } else {
            memcpy(dst, src, row.place.size);
        }
    }
    return first_error;
}
