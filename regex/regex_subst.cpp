// Substitution of a match into a template: "&" is the whole match, "\0" to
// "\9" a group, "\\" and "\&" the characters themselves.
#include "regex/regex.h"
#include "regex/regex_program_private.h"

#include <cstdlib>
#include <cstring>

namespace {

// The group that template position *src names (advancing past it), or -1
// for a plain character, which is then stored in *c.
int template_item(const char** src, char* c) {
    char ch = *(*src)++;
    if (ch == '&') return 0;
    // A backslash and digit are consumed together, so "\3x" returns 3 and leaves src at "x". A
    // backslash that ends the template sees the terminator here, matches neither test and is
    // copied as itself without moving past the end.
    if (ch == '\\' && **src >= '0' && **src <= '9') return *(*src)++ - '0';
    // Before any other character the backslash stays an ordinary one: "\q" yields "\" now and "q"
    // on the next call.
    if (ch == '\\' && (**src == '\\' || **src == '&')) ch = *(*src)++;
    *c = ch;
    return -1;
}

// The span of a group inside the subject; an unset pair is empty. False when
// the pair lies outside the subject.
bool group_span(const MATCH_PAIR& pair, size_t subject_len, size_t* start, size_t* len) {
    *start = 0;
    *len = 0;
    if (pair.start < 0 || pair.end < 0) return true;
    // Checking end alone against the length is enough, because start is already known not to
    // exceed it.
    if (pair.end < pair.start || static_cast<size_t>(pair.end) > subject_len) return false;
    *start = static_cast<size_t>(pair.start);
    *len = static_cast<size_t>(pair.end - pair.start);
    return true;
}

}  // namespace

int regsub_length(const regexp* re, const char* subject, const char* template_text,
                  MATCH_PAIR pairs[10]) {
    if (!re || !subject || !template_text || !pairs) {
        re_report("NULL parameter to regsub");
        return RE_ERR_INVALID_ARGUMENT;
    }
    if (re->program[0] != RE_MAGIC) {
        re_report("damaged regexp");
        return RE_ERR_INVALID_ARGUMENT;
    }
    // The match fills pairs, which the caller can then hand to regsub_into. A result of 0 or below
    // is passed on unchanged, before any pair is read.
    int r = regexec(re, subject, 10, pairs);
    if (r <= 0) return r;

    size_t subject_len = strlen(subject);
    // Starts at 1 for the terminator, so success is never 0. With a three-character match, "<&>"
    // gives 1 + 1 + 3 + 1 = 6.
    size_t size = 1;
    for (const char* src = template_text; *src;) {
        char c;
        int group = template_item(&src, &c);
        // The length of 1 stands for a plain character; group_span overwrites it for a group.
        size_t start, len = 1;
        if (group >= 0 && !group_span(pairs[group], subject_len, &start, &len)) {
            re_report("substitute group outside the subject");
            return RE_ERR_INTERNAL;
        }
        size += len;
    }
    return static_cast<int>(size);
}

// Does no matching and no bounds check on dest: the buffer must have the size regsub_length
// returned for the same subject, template and pairs.
int regsub_into(const char* subject, const char* template_text, const MATCH_PAIR pairs[10],
                char* dest) {
    if (!subject || !template_text || !pairs || !dest) {
        re_report("NULL parameter to regsub");
        return RE_ERR_INVALID_ARGUMENT;
    }
    size_t subject_len = strlen(subject);
    char* dst = dest;
    for (const char* src = template_text; *src;) {
        char c;
        int group = template_item(&src, &c);
        if (group < 0) {
            *dst++ = c;
            continue;
        }
        size_t start, len;
        if (!group_span(pairs[group], subject_len, &start, &len)) {
            *dst = '\0';
            re_report("substitute group outside the subject");
            return RE_ERR_INTERNAL;
        }
        memcpy(dst, subject + start, len);
        dst += len;
    }
    *dst = '\0';
    return 1;
}

// On success the caller owns *out and releases it with free; on every other result *out is left
// untouched.
int regsub(const regexp* re, const char* subject, const char* template_text, char** out) {
    if (!re || !subject || !template_text || !out) {
        re_report("NULL parameter to regsub");
        return RE_ERR_INVALID_ARGUMENT;
    }
    if (re->program[0] != RE_MAGIC) {
        re_report("damaged regexp");
        return RE_ERR_INVALID_ARGUMENT;
    }
    MATCH_PAIR pairs[10];
    int size = regsub_length(re, subject, template_text, pairs);
    if (size <= 0) return size;
    char* result = static_cast<char*>(malloc(static_cast<size_t>(size)));
    if (!result) {
        re_report("out of memory allocating substitute destination");
        return RE_ERR_OUT_OF_MEMORY;
    }
    int r = regsub_into(subject, template_text, pairs, result);
    if (r != 1) {
        free(result);
        return r;
    }
    *out = result;
    return 1;
}
