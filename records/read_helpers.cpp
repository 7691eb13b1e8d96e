#include "records/read_helpers_private.h"

#include <cstring>

#include "common/strings.h"

namespace {

// True when the reader's tag opens element name: <name> or <name/>.
bool opens(const XML_READER& reader, const char* name) {
    size_t n = strlen(name);
    const char* tag = reader.tag_buf;
    return strncmp(tag, name, n) == 0 && (tag[n] == 0 || (tag[n] == '/' && tag[n + 1] == 0));
}

// The reader writes into its buffer even when it fails, so it reads into
// scratch space and the field changes only on success.
bool read_into_field(XML_READER& reader, const char* name, char* field, int size) {
    char value[escaped_field_size(RECORD_FIELD_MAX)];
    if (!reader.read_text(name, value, escaped_field_size(size))) return false;
    if (strlen(value) < (size_t)size) copy_truncated(field, value, (size_t)size);
    return true;
}

}  // namespace

bool read_text_field(XML_READER& reader, const char* name, char* field, int size) {
    if (size <= 0 || size > RECORD_FIELD_MAX) return false;
    // Most calls are for another element: they end before the scratch
    // space is taken (which the sanitizers poison on every call).
    if (!opens(reader, name)) return false;
    return read_into_field(reader, name, field, size);
}

bool read_uint32_field(XML_READER& reader, const char* name, uint32_t& field) {
    // The writers print these fields unsigned, so 2^31 .. 2^32-1 must read
    // back; a negative number (as strtoull wraps it) keeps its 32-bit form.
    uint64_t value;
    if (!reader.read_uint64(name, value)) return false;
    const uint64_t lowest_negative = ~(uint64_t)0 - 0x7FFFFFFFu;  // -2^31
    if (value > 0xFFFFFFFFu && value < lowest_negative) return true;
    field = (uint32_t)value;
    return true;
}

void skip_current(XML_READER& reader, bool verbose, const char* where) {
    // A copy, so that the skip may reuse the reader's buffer.
    char tag[XML_TAG_CUT + 1];
    copy_truncated(tag, reader.tag_buf, sizeof(tag));
    reader.skip_element(tag, verbose, where);
}

void lower_ascii(char* text) {
    for (; *text; ++text) {
        if (*text >= 'A' && *text <= 'Z') *text = (char)(*text - 'A' + 'a');
    }
}
