/*
 * Reads, writes, clears and copies the application's start-up record, driven by one table of
 * fields. Each row ties an element name to a member, and the nested records and the project
 * preferences plug in through small sets of functions that take untyped pointers. Reading checks
 * the root element, frees and clears the old record, then handles one tag at a time until the
 * root's end tag. The project preferences are the one heap member here, so freeing must come
 * before clearing, and a copy needs its own duplicate.
 */
#include "records/app_init_data.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "common/error_codes.h"
#include "common/files.h"
#include "common/strings.h"
#include "records/read_helpers_private.h"
#include "records/record_fields_private.h"

namespace {

const char PREFS_START[] = "<project_preferences>";
const char PREFS_START_LINE[] = "<project_preferences>\n";
const char PREFS_END_LINE[] = "</project_preferences>\n";

// pos may equal the text's size but must not pass it, because std::string::compare throws
// out_of_range beyond the end.
bool starts_with(const std::string& text, size_t pos, const char* prefix) {
    return text.compare(pos, strlen(prefix), prefix) == 0;
}

bool ends_with(const char* text, const char* suffix) {
    size_t n = strlen(text), m = strlen(suffix);
    return n >= m && memcmp(text + n - m, suffix, m) == 0;
}

// Files written before the writer kept the captured element as read hold
// it wrapped in a second pair of tags; the inner element is the real one.
void unwrap_nested_prefs(std::string& text) {
    // The outer start tag and its newline, 22 characters, are kept; the search for a nested start
    // tag begins right after them.
    const size_t head = strlen(PREFS_START_LINE);
    for (;;) {
        size_t pos = head;
        while (pos < text.size() && is_xml_space((unsigned char)text[pos])) ++pos;
        if (!starts_with(text, pos, PREFS_START)) return;
        pos += strlen(PREFS_START);
        // The newline after the inner start tag is the one the capture
        // puts after the outer start tag.
        if (pos < text.size() && text[pos] == '\n') ++pos;
        // Takes out the nested start tag with the white space before it and one newline after it.
        // The text gets shorter on each pass, so several levels of nesting unwrap one by one and
        // the loop ends. The end of the text is left as captured.
        text.erase(head, pos - head);
    }
}

// The copy comes from malloc because the record releases it with free. Null means that memory ran
// out, which callers must check.
char* heap_copy(const char* text) {
    size_t n = strlen(text) + 1;
    char* p = (char*)malloc(n);
    if (p) memcpy(p, text, n);
    return p;
}

// The project preferences: the whole element, captured as text.
int parse_project_prefs(void* field, XML_READER& reader, const char* tag) {
    std::string text;
    int retval = capture_element(reader.stream, tag, text);
    if (retval) return retval;
    unwrap_nested_prefs(text);
    char* copy = heap_copy(text.c_str());
    if (!copy) return ERR_MALLOC_FAILED;
    // The old text is released only once the new copy exists, so a failed capture or allocation
    // leaves the member as it was. A repeated element replaces the earlier one without leaking it.
    char*& prefs = *(char**)field;
    free(prefs);
    prefs = copy;
    return 0;
}

void write_project_prefs(const void* field, TEXT_STREAM& out, const char*) {
    const char* prefs = *(char* const*)field;
    if (!prefs || !prefs[0]) return;
    // Both ends must match before the text counts as a whole element; bare content set by a
    // program goes to the other branch and gets its tags there. The newline after the start tag is
    // dropped in writing because the capture puts one there, and keeping it would add a blank line
    // on each round of reading and writing.
    if (strncmp(prefs, PREFS_START_LINE, strlen(PREFS_START_LINE)) == 0 &&
        ends_with(prefs, PREFS_END_LINE)) {
        // A captured element: written back as it was read, the start tag
        // followed by the rest of its line.
        out.print("%s%s", PREFS_START, prefs + strlen(PREFS_START_LINE));
    } else {
        out.print("<project_preferences>\n%s</project_preferences>\n", prefs);
    }
}

// Cleared without being freed: the record's owner frees it first.
void forget_project_prefs(void* field) { *(char**)field = nullptr; }

// Frees the target's text before duplicating the source's, so the two must not be the same record;
// APP_INIT_DATA::copy returns early in that case.
int copy_project_prefs(void* to, const void* from) {
    char*& mine = *(char**)to;
    const char* theirs = *(char* const*)from;
    free(mine);
    mine = theirs ? heap_copy(theirs) : nullptr;
    // A null source is a successful copy of nothing; only a null result from a non-null source is
    // a failure.
    return theirs && !mine ? ERR_MALLOC_FAILED : 0;
}

const NESTED_FIELD PROJECT_PREFS = {parse_project_prefs, write_project_prefs, forget_project_prefs,
                                    copy_project_prefs};

// The nested records: a bad host or proxy record is not looked at, bad
// preferences end the read.
int parse_host(void* field, XML_READER& reader, const char*) {
    ((HOST_INFO*)field)->parse(reader, false);
    return 0;
}
void write_host(const void* field, TEXT_STREAM& out, const char*) {
    ((const HOST_INFO*)field)->write(out, true, true);
}
void clear_host(void* field) { ((HOST_INFO*)field)->clear(); }
// The last entry is null because this record needs no copy function of its own: it holds nothing
// that a byte copy would share wrongly, as the assertion below requires.
const NESTED_FIELD HOST = {parse_host, write_host, clear_host, nullptr};

int parse_proxy(void* field, XML_READER& reader, const char*) {
    ((PROXY_INFO*)field)->parse(reader);
    return 0;
}
void write_proxy(const void* field, TEXT_STREAM& out, const char*) {
    ((const PROXY_INFO*)field)->write(out);
}
void clear_proxy(void* field) { ((PROXY_INFO*)field)->clear(); }
const NESTED_FIELD PROXY = {parse_proxy, write_proxy, clear_proxy, nullptr};

int parse_prefs(void* field, XML_READER& reader, const char*) {
    // The call has to report a venue somewhere, but the answer is not used here. Its return code
    // is passed on, unlike those of the host and proxy records.
    bool found_venue;
    return ((GLOBAL_PREFS*)field)->parse_xml(reader, "", found_venue);
}
void write_prefs(const void* field, TEXT_STREAM& out, const char*) {
    ((const GLOBAL_PREFS*)field)->write_xml(out);
}
// Cleared preferences hold their defaults, not zeros.
void clear_prefs(void* field) { ((GLOBAL_PREFS*)field)->set_defaults(); }
const NESTED_FIELD PREFS = {parse_prefs, write_prefs, clear_prefs, nullptr};

// Nested records are copied byte for byte.
static_assert(std::is_trivially_copyable<HOST_INFO>::value &&
                  std::is_trivially_copyable<PROXY_INFO>::value &&
                  std::is_trivially_copyable<GLOBAL_PREFS>::value,
              "nested records copy as bytes");

#define AT(member) FIELD_MEMBER(APP_INIT_DATA, member)

// In the order of the writer. Texts but gpu_type are written only when set.
constexpr FIELD ROWS[] = {
    {"major_version", FIELD_INT, AT(major_version)},
    {"minor_version", FIELD_INT, AT(minor_version)},
    {"release", FIELD_INT, AT(release)},
    {"app_version", FIELD_INT, AT(app_version)},
    {"userid", FIELD_INT, AT(userid)},
    {"teamid", FIELD_INT, AT(teamid)},
    {"hostid", FIELD_INT, AT(hostid)},
    {"app_name", FIELD_TEXT, AT(app_name), FIELD_IF_SET},
    {"symstore", FIELD_TEXT, AT(symstore), FIELD_IF_SET},
    {"acct_mgr_url", FIELD_TEXT, AT(acct_mgr_url), FIELD_IF_SET},
    nested_field("project_preferences", AT(project_preferences), &PROJECT_PREFS),
    {"team_name", FIELD_TEXT_TWICE, AT(team_name), FIELD_IF_SET},
    {"user_name", FIELD_TEXT_TWICE, AT(user_name), FIELD_IF_SET},
    {"project_dir", FIELD_TEXT, AT(project_dir), FIELD_IF_SET},
    {"noxta_dir", FIELD_TEXT, AT(noxta_dir), FIELD_IF_SET},
    {"authenticator", FIELD_TEXT, AT(authenticator), FIELD_IF_SET},
    {"wu_name", FIELD_TEXT, AT(wu_name), FIELD_IF_SET},
    {"result_name", FIELD_TEXT, AT(result_name), FIELD_IF_SET},
    {"comm_obj_name", FIELD_TEXT, AT(comm_obj_name), FIELD_IF_SET | FIELD_ALL_ZERO},
    {"slot", FIELD_INT, AT(slot)},
    {"client_pid", FIELD_INT, AT(client_pid)},
    {"wu_cpu_time", FIELD_DOUBLE, AT(wu_cpu_time)},
    {"starting_elapsed_time", FIELD_DOUBLE, AT(starting_elapsed_time)},
    {"using_sandbox", FIELD_BOOL, AT(using_sandbox)},
    {"user_total_credit", FIELD_DOUBLE, AT(user_total_credit)},
    {"user_expavg_credit", FIELD_DOUBLE, AT(user_expavg_credit)},
    {"host_total_credit", FIELD_DOUBLE, AT(host_total_credit)},
    {"host_expavg_credit", FIELD_DOUBLE, AT(host_expavg_credit)},
    {"resource_share_fraction", FIELD_DOUBLE, AT(resource_share_fraction)},
    {"checkpoint_period", FIELD_DOUBLE, AT(checkpoint_period)},
    {"fraction_done_start", FIELD_DOUBLE, AT(fraction_done_start)},
    {"fraction_done_end", FIELD_DOUBLE, AT(fraction_done_end)},
    {"gpu_type", FIELD_TEXT, AT(gpu_type)},
    {"gpu_device_num", FIELD_INT, AT(gpu_device_num), 0, -1},
    {"gpu_opencl_dev_index", FIELD_INT, AT(gpu_opencl_dev_index), 0, -1},
    {"gpu_usage", FIELD_DOUBLE, AT(gpu_usage)},
    {"ncpus", FIELD_DOUBLE, AT(ncpus)},
    {"rsc_fpops_est", FIELD_DOUBLE, AT(rsc_fpops_est)},
    {"rsc_fpops_bound", FIELD_DOUBLE, AT(rsc_fpops_bound)},
    {"rsc_memory_bound", FIELD_DOUBLE, AT(rsc_memory_bound)},
    {"rsc_disk_bound", FIELD_DOUBLE, AT(rsc_disk_bound)},
    {"computation_deadline", FIELD_DOUBLE, AT(computation_deadline)},
    {"vbox_window", FIELD_BOOL, AT(vbox_window)},
    nested_field("host_info", AT(host_info), &HOST),
    nested_field("proxy_info", AT(proxy_info), &PROXY),
    nested_field("global_preferences", AT(global_prefs), &PREFS),
};
// The field functions reach members through untyped pointers, so a row whose kind does not suit
// its member has to stop the build here.
static_assert(rows_fit(ROWS), "each kind fits its member");

#undef AT

}  // namespace

// Clearing, copying, reading and writing all go through this table. A new plain member of the
// record needs a row above, or all four pass it by.
const FIELD_TABLE APP_INIT_DATA_FIELDS = table_of(ROWS);

APP_INIT_DATA::APP_INIT_DATA() {
    // The members hold indeterminate values at this point, which is why clear() overwrites the
    // preferences pointer and must not free it.
    clear();
}

APP_INIT_DATA::~APP_INIT_DATA() {
    free_project_preferences();
}

void APP_INIT_DATA::free_project_preferences() {
    free(project_preferences);
    project_preferences = nullptr;
}

void APP_INIT_DATA::clear() {
    clear_fields(APP_INIT_DATA_FIELDS, this, 0);
}

int APP_INIT_DATA::copy(const APP_INIT_DATA& from) {
    if (&from == this) return 0;
    return copy_fields(APP_INIT_DATA_FIELDS, this, &from);
}

// The caller keeps ownership of file; read_init_data_file closes it after this returns.
int parse_init_data_file(FILE* file, APP_INIT_DATA& aid) {
    TEXT_STREAM stream;
    stream.bind_file(file);
    return parse_init_data_file(stream, aid);
}

int parse_init_data_file(TEXT_STREAM& stream, APP_INIT_DATA& aid) {
    XML_READER reader(stream);
    // Checked before the record is touched, so input without the root element leaves the old
    // contents of aid in place.
    if (!reader.expect_root("app_init_data")) {
        fprintf(stderr, "no start tag in app init data\n");
        return ERR_XML_SYNTAX;
    }
    // This order matters: clear() only nulls the preferences pointer, and calling it first would
    // leak the text.
    aid.free_project_preferences();
    aid.clear();
    // Set after clearing and before reading, so a file without these two elements gives the
    // application the whole progress range, 0 to 1, and a file that has them overrides it.
    aid.fraction_done_start = 0;
    aid.fraction_done_end = 1.0;

    for (;;) {
        // Input that stops before the root's end tag is an error even when each field so far was
        // good; those fields stay in aid.
        if (reader.next_tag()) {
            fprintf(stderr, "parse_init_data_file: no end tag\n");
            return ERR_XML_SYNTAX;
        }
        if (!reader.at_tag) {
            fprintf(stderr, "unexpected text in init_data.xml: %s\n", reader.tag_buf);
            continue;
        }
        // The only successful way out of the loop; anything after the end tag is not read.
        if (reader.tag_is("/app_init_data")) return 0;
        int retval = read_field(reader, APP_INIT_DATA_FIELDS, &aid, FIELD_READ_ALL);
        // An element without a row is skipped and reading goes on, so a file with additional
        // elements can still be used. Other nonzero codes, such as a failed allocation for the
        // project preferences, end the read.
        if (retval == FIELD_NOT_READ) {
            skip_current(reader, false, "parse_init_data_file");
        } else if (retval) {
            return retval;
        }
    }
}

int emit_init_data_file(FILE* file, const APP_INIT_DATA& aid) {
    TEXT_STREAM out;
    out.bind_file(file);
    return emit_init_data_file(out, aid);
}

int emit_init_data_file(TEXT_STREAM& out, const APP_INIT_DATA& aid) {
    out.print("<app_init_data>\n");
    // Elements come out in the order of ROWS, so moving a row changes the layout of the file.
    write_fields(out, APP_INIT_DATA_FIELDS, &aid, "", FIELD_WRITING);
    out.print("</app_init_data>\n");
    return 0;
}

int read_init_data_file(const char* path, APP_INIT_DATA& aid) {
    FILE* file = noxta_open_file(path, "r");
    if (!file) return ERR_FOPEN_FAILED;
    int retval = parse_init_data_file(file, aid);
    // Closed before the result is returned, so a failed parse does not leave the file open.
    fclose(file);
    return retval;
}
