// Line helpers: a tag found by strstr, and the value after it.
#include "common/xml_lines.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/strings.h"
#include "common/xml_escape.h"
#include "common/xml_number.h"

namespace {
// Tags built from a name.
enum { SMALL_BUF = 256 };
}  // namespace

// Fails when the tag is missing or the number does not fit 32 bits, and value then keeps its old
// content. Base 0 applies, so "0x1F" reads as 31 and "010" as 8.
bool line_int(const char* buf, const char* start_tag, int32_t& value) {
    const char* p = strstr(buf, start_tag);
    if (!p) return false;
    bool whole, range;
    // whole is ignored on purpose: the number is normally followed by its end tag, as in "12</n>",
    // so the conversion rarely reaches the end of buf.
    int32_t v = xml_int32(p + strlen(start_tag), &whole, &range);
    if (range) return false;
    value = v;
    return true;
}

bool line_double(const char* buf, const char* start_tag, double& value) {
    const char* p = strstr(buf, start_tag);
    if (!p) return false;
    // strtod sets errno on a range error but does not clear it on success, so an old value would
    // look like a failure.
    errno = 0;
    double v = strtod(p + strlen(start_tag), nullptr);
    // strtod accepts "inf" and "nan" without an error; isfinite refuses them.
    if (errno != 0 || !std::isfinite(v)) return false;
    value = v;
    return true;
}

// Tries <name/>, then <name />, then <name> with a number, where nonzero means true. name comes
// without angle brackets, unlike the start_tag of the other helpers.
bool line_bool(const char* buf, const char* name, bool& value) {
    // All three forms contain the name, so its absence settles the answer before any tag is built.
    if (!strstr(buf, name)) return false;
    char tag[SMALL_BUF];
    snprintf(tag, sizeof tag, "<%s/>", name);
    if (strstr(buf, tag)) {
        value = true;
        return true;
    }
    snprintf(tag, sizeof tag, "<%s />", name);
    if (strstr(buf, tag)) {
        value = true;
        return true;
    }
    snprintf(tag, sizeof tag, "<%s>", name);
    int32_t v;
    if (!line_int(buf, tag, v)) return false;
    value = v != 0;
    return true;
}

// The value starts after the first '>' found from the tag onwards, so start_tag may leave out its
// '>' to step over attributes: "<a" on <a b="1">x</a> gives "x". A value with no '<' after it
// fails and leaves out unchanged.
bool line_text(const char* buf, const char* start_tag, char* out, int size) {
    if (size < 1) return false;
    const char* p = strstr(buf, start_tag);
    if (!p) return false;
    const char* gt = strchr(p, '>');
    if (!gt) return false;
    const char* lt = strchr(gt + 1, '<');
    if (!lt) return false;
    size_t len = (size_t)(lt - (gt + 1));
    // The limit counts raw bytes, before entities are decoded, and a longer value is cut silently.
    if (len > (size_t)size - 1) len = (size_t)size - 1;
    memcpy(out, gt + 1, len);
    out[len] = 0;
    // Trimming must come before decoding, or white space written as references would be trimmed
    // too.
    trim_whitespace(out);
    unescape_xml_text(out);
    return true;
}

// Goes through a fixed buffer, so at most 1023 raw bytes of the value are kept.
bool line_string(const char* buf, const char* start_tag, std::string& value) {
    char text[1024];
    if (!line_text(buf, start_tag, text, sizeof text)) return false;
    value = text;
    return true;
}

// Takes the text between the next two double quotes after name, without decoding entities. out is
// emptied first, so a missing attribute and an empty one give the same result.
void attr_value(const char* attrs, const char* name, char* out, int size) {
    if (size < 1) return;
    out[0] = 0;
    const char* p = strstr(attrs, name);
    if (!p) return;
    const char* open = strchr(p, '"');
    if (!open) return;
    const char* close = strchr(open + 1, '"');
    if (!close) return;
    size_t len = (size_t)(close - (open + 1));
    if (len > (size_t)size - 1) len = (size_t)size - 1;
    memcpy(out, open + 1, len);
    out[len] = 0;
}
