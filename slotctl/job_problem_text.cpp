// What slotctl check says of each problem the job file's reader found, in
// the check's own words.
#include <string>

#include "common/error_codes.h"
#include "job/job_file.h"
#include "slotctl/job_check.h"
#include "slotctl/job_check_private.h"

namespace {

// Texts quoted in a message are cut to this many characters.
const size_t QUOTE_MAX = 60;

}  // namespace

// Works on its own copy and swaps byte for byte, so the length stays the same and the caller's
// text is untouched.
std::string shown(std::string text) {
    for (char& c : text) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed, pass the <
        // 0x20 test and turn accented letters into blanks.
        if ((unsigned char)c < 0x20 || c == 0x7F) c = ' ';
    }
    return text;
}

std::string quoted(const std::string& text) {
    // A text of exactly 60 bytes is shown whole; one of 61 loses its last byte and gains "...".
    if (text.size() <= QUOTE_MAX) return "`" + shown(text) + "`";
    return "`" + shown(text.substr(0, QUOTE_MAX)) + "...`";
}

std::string status_text(int status) { return "the wrapper ends the job with status " + std::to_string(status); }

namespace {

// A tag the wrapper passes over, and why it is not one it knows there.
std::string describe_stray_tag(const JOB_FILE_PROBLEM& p) {
    // The branches run from the emptiest tag to the general case. The empty test has to come
    // first, because tag[0] and tag.back() below need at least one character.
    const std::string& context = p.context;
    std::string tag = shown(p.text);
    std::string said;
    if (tag.empty()) {
        said = "an empty tag <> in <" + context + ">; the wrapper passes over it";
    } else if (tag[0] == '/') {
        said = "end tag <" + tag + "> without its start tag in <" + context + ">; the wrapper passes over it";
    } else if (tag.back() == '/') {
        said = "<" + tag + "> is not an element of <" + context + ">; the wrapper passes over it";
        // For "weight/" the name is "weight". If the context knows that name, the tag is not
        // foreign but an element without a value, so the message is replaced. The list of names
        // ends with a null pointer.
        std::string name = tag.substr(0, tag.size() - 1);
        for (const char* const* known = job_element_names(context); *known; known++) {
            if (name == *known) said = "an empty <" + tag + "> holds no " + name + "; the wrapper passes over it";
        }
    } else {
        said = "<" + tag + "> is not an element of <" + context + ">; the wrapper " +
               (context == "task" ? "ignores" : "passes over") + " it and what it holds";
    }
    // The suggestion goes after whichever sentence was chosen above; an empty detail means there
    // is none.
    if (!p.detail.empty()) said += "; did you mean `<" + p.detail + ">`?";
    return said;
}

// A number or flag whose text is none, and what the task keeps instead.
std::string describe_bad_value(const JOB_FILE_PROBLEM& p) {
    // Any element other than weight and time_limit is worded as a flag. A detail of "empty" marks
    // an element without text; otherwise p.text holds the text that was refused.
    const std::string& e = p.element;
    bool number = e == "weight" || e == "time_limit";
    std::string kept = e == "weight"       ? "the task keeps the weight it had (1 unless set before)"
                       : e == "time_limit" ? "the task keeps the time limit it had (none unless set before)"
                                           : "the flag stays as it was (off unless set before)";
    if (number) {
        if (p.detail == "empty") return "<" + e + "/> holds no number; " + kept;
        return "<" + e + "> holds " + quoted(p.text) + ", which is not a number; " + kept;
    }
    if (p.detail == "empty") {
        // The two spellings differ: <x></x> leaves the flag as it was, while <x/> sets it, hence
        // the advice.
        return "<" + e + "></" + e + "> is empty, which is no flag (write <" + e + "/> to set it); " + kept;
    }
    return "<" + e + "> holds " + quoted(p.text) + ", which is not a whole number (write <" + e +
           "/> to set the flag); " + kept;
}

// A value past its length limit: an output pattern, a task's value after
// macro expansion, any other value.
std::string describe_value_too_long(const JOB_FILE_PROBLEM& p) {
    // The order of the tests matters: filename is singled out by name, then a nonzero status marks
    // a task's value that ends the job, with the task's name in detail. What remains is merely
    // passed over.
    const std::string& e = p.element;
    if (e == "filename") {
        return "the output pattern " + quoted(p.text) + " is longer than " + std::to_string(JOB_PATTERN_MAX) +
               " characters; the wrapper passes over it";
    }
    if (p.status) {
        return "<" + e + "> of task " + shown(p.detail) + " is longer than " + std::to_string(JOB_VALUE_MAX) +
               " characters after macro expansion: " + status_text(ERR_XML_SYNTAX);
    }
    return "<" + e + "> is longer than 262143 characters; the wrapper passes over it";
}

// An output pattern that does not compile, with the regular expression a
// wildcard was likely meant as.
std::string describe_bad_pattern(const JOB_FILE_PROBLEM& p) {
    // Here detail carries the reason the pattern was refused, and goes into the message as it is.
    std::string said =
        "the output pattern " + quoted(p.text) + " does not compile (" + p.detail + "): " + status_text(1);
    // For "*.out" this gives "\.out$", which is offered as the likely meaning. It is empty when
    // the pattern does not look like a wildcard, and then no suggestion is made.
    std::string meant = pattern_for_wildcard(p.text);
    if (!meant.empty()) said += "; patterns are regular expressions: did you mean `" + meant + "`?";
    return said;
}

}  // namespace

// Which fields of p carry meaning depends on its kind: detail, for instance, may be a suggested
// tag, a task's name or the word "empty". Each case must therefore read them as the reader filled
// them for that kind.
std::string describe_job_problem(const JOB_FILE_PROBLEM& p) {
    const std::string& context = p.context;
    const std::string& e = p.element;
    switch (p.kind) {
        case JOB_NOT_A_JOB_FILE:
            return "the file does not begin with <job_desc>, so it is no job file: " + status_text(ERR_XML_SYNTAX);
        case JOB_FILE_CUT:
            return "the file ends inside <" + context + "> (opened on line " + std::to_string(p.opened_line) +
                   ") before its </" + context + ">: " + status_text(ERR_XML_SYNTAX);
        case JOB_ITEM_TOO_LONG:
            return "a tag or text longer than 4095 bytes: " + status_text(ERR_XML_SYNTAX);
        case JOB_STRAY_TEXT:
            return "text " + quoted(p.text) + " directly inside <" + context + ">; the wrapper passes over it";
        case JOB_STRAY_TAG: return describe_stray_tag(p);
        case JOB_BAD_VALUE: return describe_bad_value(p);
        case JOB_UNCLOSED_ELEMENT:
            // What stood where the end tag belonged is either text, shown in backquotes, or
            // another tag, shown in angle brackets.
            return "<" + e + "> ends with " +
                   (p.detail == "text" ? "the text " + quoted(p.text) : "<" + shown(p.text) + ">") + " instead of </" +
                   e + ">; the wrapper loses its value";
        case JOB_VALUE_TOO_LONG: return describe_value_too_long(p);
        case JOB_BAD_PATTERN: return describe_bad_pattern(p);
    }
    // Reached only by a kind without a case above. With no default label, compilers can warn when
    // a new kind is left out.
    return "";
}

