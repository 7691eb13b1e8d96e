// init_data.xml over any bytes: read, write, copy, read again, write again.
// A copy writes what its record writes; the written file always reads back,
// and the second writing is the first, line for line, except where a known
// limit of the format allows a difference:
//   - a text that begins or ends with a blank comes back trimmed (the
//     reader trims; only the blank itself is written raw), and one that is
//     only blanks comes back empty: an optional element then vanishes, and
//     an opencl_cpu_prop whose platform_vendor is blank is refused;
//   - user_name and team_name are unescaped twice on reading and escaped
//     once on writing, so a text with a reference changes;
//   - "%f" writes values below 1e-6 as 0, and some fields read 0 as "not
//     given" (a default or an estimate takes its place);
//   - percentages are stored as fractions and drift in their last digit;
//   - mod_time is never later than the clock.
// Control bytes (dropped on writing) need no rule: both writings lack them.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "records/app_init_data.h"

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

// A line "<tag>value</tag>" (after its indent): its tag and value.
bool element_line(const std::string& line, std::string& tag, std::string& value) {
    size_t lt = line.find('<');
    if (lt == std::string::npos || line.compare(lt, 2, "</") == 0) return false;
    size_t gt = line.find('>', lt);
    if (gt == std::string::npos) return false;
    tag = line.substr(lt + 1, gt - lt - 1);
    std::string end = "</" + tag + ">";
    if (line.size() < end.size() || line.compare(line.size() - end.size(), end.size(), end) != 0) return false;
    value = line.substr(gt + 1, line.size() - end.size() - gt - 1);
    return value.find('<') == std::string::npos;
}

std::string trim_blanks(const std::string& s) {
    size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}

bool number(const std::string& s, double& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    v = strtod(s.c_str(), &end);
    return *end == 0;
}

bool is_name(const std::string& tag) { return tag == "user_name" || tag == "team_name"; }

// A first-writing line that may be missing from the second.
bool may_vanish(const std::string& line) {
    std::string tag, value;
    if (!element_line(line, tag, value)) return false;
    return trim_blanks(value).empty() || (is_name(tag) && value.find('&') != std::string::npos);
}

// Two values of one element line that a known limit lets differ.
bool may_differ(const std::string& tag, const std::string& first, const std::string& second) {
    if (trim_blanks(first) == second) return true;
    if (is_name(tag) && first.find('&') != std::string::npos) return true;
    if (first == "0.000000" || first == "-0.000000") return true;
    double a, b;
    if (!number(first, a) || !number(second, b)) return false;
    if (tag == "vm_max_used_pct" || tag == "ram_max_used_busy_pct" || tag == "ram_max_used_idle_pct") {
        return std::fabs(a - b) <= std::fabs(a) * 1e-12;
    }
    return tag == "mod_time" && b <= a;
}

// Index of the line after the opencl_cpu_prop element that starts at i,
// when its platform_vendor is blank (the reader refuses it); else i.
size_t past_refused_cpu_prop(const std::vector<std::string>& lines, size_t i) {
    if (lines[i] != "<opencl_cpu_prop>" || i + 1 >= lines.size()) return i;
    std::string tag, value;
    if (!element_line(lines[i + 1], tag, value) || tag != "platform_vendor" || !trim_blanks(value).empty()) {
        return i;
    }
    for (size_t j = i + 1; j < lines.size(); j++) {
        if (lines[j] == "</opencl_cpu_prop>") return j + 1;
    }
    return i;
}

void compare(const std::string& first, const std::string& second) {
    std::vector<std::string> a = lines_of(first), b = lines_of(second);
    size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        if (i < a.size() && j < b.size() && a[i] == b[j]) {
            i++, j++;
            continue;
        }
        if (i < a.size()) {
            size_t past = past_refused_cpu_prop(a, i);
            if (past != i) {
                i = past;
                continue;
            }
        }
        std::string tag1, value1, tag2, value2;
        if (i < a.size() && j < b.size() && element_line(a[i], tag1, value1) &&
            element_line(b[j], tag2, value2) && tag1 == tag2 && may_differ(tag1, value1, value2)) {
            i++, j++;
            continue;
        }
        if (i < a.size() && may_vanish(a[i])) {
            i++;
            continue;
        }
        fuzz_support::check(false, "the second writing is the first",
                            "first:  " + (i < a.size() ? a[i] : std::string("(end)")) +
                                "\nsecond: " + (j < b.size() ? b[j] : std::string("(end)")));
    }
}

std::string written(const APP_INIT_DATA& aid) {
    std::string text;
    TEXT_STREAM out;
    out.bind_string(&text);
    fuzz_support::check(emit_init_data_file(out, aid) == 0, "emit_init_data_file's result");
    return text;
}

int read(const std::string& text, APP_INIT_DATA& aid) {
    TEXT_STREAM in;
    in.bind_memory(text.data(), text.size());
    return parse_init_data_file(in, aid);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    APP_INIT_DATA first;
    read(std::string(reinterpret_cast<const char*>(data), size), first);
    std::string once = written(first);
    // A copy is the record: it writes the same bytes.
    APP_INIT_DATA copied;
    fuzz_support::check(copied.copy(first) == 0, "copy's result");
    fuzz_support::check(written(copied) == once, "a copy writes as its record", once);
    APP_INIT_DATA again;
    fuzz_support::check(read(once, again) == 0, "a written file reads back", once);
    compare(once, written(again));
    return 0;
}
