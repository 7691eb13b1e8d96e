#include "records/app_init_data.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/error_codes.h"
#include "common/files.h"
#include "common/strings.h"
#include "records/read_helpers_private.h"

namespace {

const char PREFS_START[] = "<project_preferences>";
const char PREFS_START_LINE[] = "<project_preferences>\n";
const char PREFS_END_LINE[] = "</project_preferences>\n";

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
    const size_t head = strlen(PREFS_START_LINE);
    for (;;) {
        size_t pos = head;
        while (pos < text.size() && is_xml_space((unsigned char)text[pos])) ++pos;
        if (!starts_with(text, pos, PREFS_START)) return;
        pos += strlen(PREFS_START);
        // The newline after the inner start tag is the one the capture
        // puts after the outer start tag.
        if (pos < text.size() && text[pos] == '\n') ++pos;
        text.erase(head, pos - head);
    }
}

// "<tag>text</tag>\n" when text is not empty. Texts are escaped whole, so
// that what is read back is what was written.
void print_text_if_set(TEXT_STREAM& out, const char* tag, const char* text) {
    if (text[0]) out.print("<%s>%s</%s>\n", tag, escape_xml_text(text).c_str(), tag);
}

char* heap_copy(const char* text) {
    size_t n = strlen(text) + 1;
    char* p = (char*)malloc(n);
    if (p) memcpy(p, text, n);
    return p;
}

// user_name and team_name are unescaped once more than other texts, for
// files whose writers escaped them twice; the element is read through a
// buffer that holds any such form of a 255-byte name.
bool read_name_field(XML_READER& reader, const char* name, char* field, int size) {
    char value[escaped_field_size(RECORD_FIELD_MAX)];
    if (!reader.read_text(name, value, sizeof(value))) return false;
    unescape_xml_text(value);
    if (strlen(value) < (size_t)size) copy_truncated(field, value, (size_t)size);
    return true;
}

}  // namespace

APP_INIT_DATA::APP_INIT_DATA() {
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
    major_version = 0;
    minor_version = 0;
    release = 0;
    app_version = 0;
    app_name[0] = 0;
    symstore[0] = 0;
    acct_mgr_url[0] = 0;
    project_preferences = nullptr;
    userid = 0;
    teamid = 0;
    hostid = 0;
    user_name[0] = 0;
    team_name[0] = 0;
    project_dir[0] = 0;
    noxta_dir[0] = 0;
    wu_name[0] = 0;
    result_name[0] = 0;
    authenticator[0] = 0;
    slot = 0;
    client_pid = 0;
    user_total_credit = 0;
    user_expavg_credit = 0;
    host_total_credit = 0;
    host_expavg_credit = 0;
    resource_share_fraction = 0;
    host_info.clear();
    proxy_info.clear();
    global_prefs.set_defaults();
    starting_elapsed_time = 0;
    using_sandbox = false;
    rsc_fpops_est = 0;
    rsc_fpops_bound = 0;
    rsc_memory_bound = 0;
    rsc_disk_bound = 0;
    computation_deadline = 0;
    fraction_done_start = 0;
    fraction_done_end = 0;
    gpu_type[0] = 0;
    gpu_device_num = -1;
    gpu_opencl_dev_index = -1;
    gpu_usage = 0;
    ncpus = 0;
    vbox_window = false;
    checkpoint_period = 0;
    memset(comm_obj_name, 0, sizeof(comm_obj_name));
    wu_cpu_time = 0;
}

int APP_INIT_DATA::copy(const APP_INIT_DATA& from) {
    if (&from == this) return 0;
    free_project_preferences();
    // Every member but the preferences text is a plain value.
    major_version = from.major_version;
    minor_version = from.minor_version;
    release = from.release;
    app_version = from.app_version;
    memcpy(app_name, from.app_name, sizeof(app_name));
    memcpy(symstore, from.symstore, sizeof(symstore));
    memcpy(acct_mgr_url, from.acct_mgr_url, sizeof(acct_mgr_url));
    userid = from.userid;
    teamid = from.teamid;
    hostid = from.hostid;
    memcpy(user_name, from.user_name, sizeof(user_name));
    memcpy(team_name, from.team_name, sizeof(team_name));
    memcpy(project_dir, from.project_dir, sizeof(project_dir));
    memcpy(noxta_dir, from.noxta_dir, sizeof(noxta_dir));
    memcpy(wu_name, from.wu_name, sizeof(wu_name));
    memcpy(result_name, from.result_name, sizeof(result_name));
    memcpy(authenticator, from.authenticator, sizeof(authenticator));
    slot = from.slot;
    client_pid = from.client_pid;
    user_total_credit = from.user_total_credit;
    user_expavg_credit = from.user_expavg_credit;
    host_total_credit = from.host_total_credit;
    host_expavg_credit = from.host_expavg_credit;
    resource_share_fraction = from.resource_share_fraction;
    host_info = from.host_info;
    proxy_info = from.proxy_info;
    global_prefs = from.global_prefs;
    starting_elapsed_time = from.starting_elapsed_time;
    using_sandbox = from.using_sandbox;
    rsc_fpops_est = from.rsc_fpops_est;
    rsc_fpops_bound = from.rsc_fpops_bound;
    rsc_memory_bound = from.rsc_memory_bound;
    rsc_disk_bound = from.rsc_disk_bound;
    computation_deadline = from.computation_deadline;
    fraction_done_start = from.fraction_done_start;
    fraction_done_end = from.fraction_done_end;
    memcpy(gpu_type, from.gpu_type, sizeof(gpu_type));
    gpu_device_num = from.gpu_device_num;
    gpu_opencl_dev_index = from.gpu_opencl_dev_index;
    gpu_usage = from.gpu_usage;
    ncpus = from.ncpus;
    vbox_window = from.vbox_window;
    checkpoint_period = from.checkpoint_period;
    memcpy(comm_obj_name, from.comm_obj_name, sizeof(comm_obj_name));
    wu_cpu_time = from.wu_cpu_time;
    if (from.project_preferences) {
        project_preferences = heap_copy(from.project_preferences);
        if (!project_preferences) return ERR_MALLOC_FAILED;
    }
    return 0;
}

int parse_init_data_file(FILE* file, APP_INIT_DATA& aid) {
    TEXT_STREAM stream;
    stream.bind_file(file);
    return parse_init_data_file(stream, aid);
}

int parse_init_data_file(TEXT_STREAM& stream, APP_INIT_DATA& aid) {
    XML_READER reader(stream);
    if (!reader.expect_root("app_init_data")) {
        fprintf(stderr, "no start tag in app init data\n");
        return ERR_XML_SYNTAX;
    }
    aid.free_project_preferences();
    aid.clear();
    aid.fraction_done_start = 0;
    aid.fraction_done_end = 1.0;

    for (;;) {
        if (reader.next_tag()) {
            fprintf(stderr, "parse_init_data_file: no end tag\n");
            return ERR_XML_SYNTAX;
        }
        if (!reader.at_tag) {
            fprintf(stderr, "unexpected text in init_data.xml: %s\n", reader.tag_buf);
            continue;
        }
        if (reader.tag_is("/app_init_data")) return 0;
        if (reader.tag_is("project_preferences")) {
            std::string text;
            int retval = capture_element(stream, "project_preferences", text);
            if (retval) return retval;
            unwrap_nested_prefs(text);
            char* copy = heap_copy(text.c_str());
            if (!copy) return ERR_MALLOC_FAILED;
            aid.free_project_preferences();
            aid.project_preferences = copy;
            continue;
        }
        if (reader.tag_is("global_preferences")) {
            bool found_venue;
            int retval = aid.global_prefs.parse_xml(reader, "", found_venue);
            if (retval) return retval;
            continue;
        }
        if (reader.tag_is("host_info")) {
            aid.host_info.parse(reader, false);
            continue;
        }
        if (reader.tag_is("proxy_info")) {
            aid.proxy_info.parse(reader);
            continue;
        }

        if (reader.read_int("major_version", aid.major_version)) continue;
        if (reader.read_int("minor_version", aid.minor_version)) continue;
        if (reader.read_int("release", aid.release)) continue;
        if (reader.read_int("app_version", aid.app_version)) continue;
        if (read_text_field(reader, "app_name", aid.app_name, sizeof(aid.app_name))) continue;
        if (read_text_field(reader, "symstore", aid.symstore, sizeof(aid.symstore))) continue;
        if (read_text_field(reader, "acct_mgr_url", aid.acct_mgr_url, sizeof(aid.acct_mgr_url)))
            continue;
        if (reader.read_int("userid", aid.userid)) continue;
        if (reader.read_int("teamid", aid.teamid)) continue;
        if (reader.read_int("hostid", aid.hostid)) continue;
        if (read_name_field(reader, "user_name", aid.user_name, sizeof(aid.user_name))) continue;
        if (read_name_field(reader, "team_name", aid.team_name, sizeof(aid.team_name))) continue;
        if (read_text_field(reader, "project_dir", aid.project_dir, sizeof(aid.project_dir)))
            continue;
        if (read_text_field(reader, "noxta_dir", aid.noxta_dir, sizeof(aid.noxta_dir))) continue;
        if (read_text_field(reader, "authenticator", aid.authenticator,
                            sizeof(aid.authenticator)))
            continue;
        if (read_text_field(reader, "wu_name", aid.wu_name, sizeof(aid.wu_name))) continue;
        if (read_text_field(reader, "result_name", aid.result_name, sizeof(aid.result_name)))
            continue;
        if (read_text_field(reader, "comm_obj_name", aid.comm_obj_name,
                            sizeof(aid.comm_obj_name)))
            continue;
        if (reader.read_int("slot", aid.slot)) continue;
        if (reader.read_int("client_pid", aid.client_pid)) continue;
        if (reader.read_double("user_total_credit", aid.user_total_credit)) continue;
        if (reader.read_double("user_expavg_credit", aid.user_expavg_credit)) continue;
        if (reader.read_double("host_total_credit", aid.host_total_credit)) continue;
        if (reader.read_double("host_expavg_credit", aid.host_expavg_credit)) continue;
        if (reader.read_double("resource_share_fraction", aid.resource_share_fraction)) continue;
        if (reader.read_double("rsc_fpops_est", aid.rsc_fpops_est)) continue;
        if (reader.read_double("rsc_fpops_bound", aid.rsc_fpops_bound)) continue;
        if (reader.read_double("rsc_memory_bound", aid.rsc_memory_bound)) continue;
        if (reader.read_double("rsc_disk_bound", aid.rsc_disk_bound)) continue;
        if (reader.read_double("computation_deadline", aid.computation_deadline)) continue;
        if (reader.read_double("wu_cpu_time", aid.wu_cpu_time)) continue;
        if (reader.read_double("starting_elapsed_time", aid.starting_elapsed_time)) continue;
        if (reader.read_bool("using_sandbox", aid.using_sandbox)) continue;
        if (reader.read_double("checkpoint_period", aid.checkpoint_period)) continue;
        if (read_text_field(reader, "gpu_type", aid.gpu_type, sizeof(aid.gpu_type))) continue;
        if (reader.read_int("gpu_device_num", aid.gpu_device_num)) continue;
        if (reader.read_int("gpu_opencl_dev_index", aid.gpu_opencl_dev_index)) continue;
        if (reader.read_double("gpu_usage", aid.gpu_usage)) continue;
        if (reader.read_double("ncpus", aid.ncpus)) continue;
        if (reader.read_double("fraction_done_start", aid.fraction_done_start)) continue;
        if (reader.read_double("fraction_done_end", aid.fraction_done_end)) continue;
        if (reader.read_bool("vbox_window", aid.vbox_window)) continue;
        skip_current(reader, false, "parse_init_data_file");
    }
}

int emit_init_data_file(FILE* file, const APP_INIT_DATA& aid) {
    TEXT_STREAM out;
    out.bind_file(file);
    return emit_init_data_file(out, aid);
}

int emit_init_data_file(TEXT_STREAM& out, const APP_INIT_DATA& aid) {
    out.print(
        "<app_init_data>\n"
        "<major_version>%d</major_version>\n"
        "<minor_version>%d</minor_version>\n"
        "<release>%d</release>\n"
        "<app_version>%d</app_version>\n"
        "<userid>%d</userid>\n"
        "<teamid>%d</teamid>\n"
        "<hostid>%d</hostid>\n",
        aid.major_version, aid.minor_version, aid.release, aid.app_version, aid.userid,
        aid.teamid, aid.hostid);
    print_text_if_set(out, "app_name", aid.app_name);
    print_text_if_set(out, "symstore", aid.symstore);
    print_text_if_set(out, "acct_mgr_url", aid.acct_mgr_url);
    const char* prefs = aid.project_preferences;
    if (prefs && prefs[0]) {
        if (strncmp(prefs, PREFS_START_LINE, strlen(PREFS_START_LINE)) == 0 &&
            ends_with(prefs, PREFS_END_LINE)) {
            // A captured element: written back as it was read, the start
            // tag followed by the rest of its line.
            out.print("%s%s", PREFS_START, prefs + strlen(PREFS_START_LINE));
        } else {
            out.print("<project_preferences>\n%s</project_preferences>\n", prefs);
        }
    }
    print_text_if_set(out, "team_name", aid.team_name);
    print_text_if_set(out, "user_name", aid.user_name);
    print_text_if_set(out, "project_dir", aid.project_dir);
    print_text_if_set(out, "noxta_dir", aid.noxta_dir);
    print_text_if_set(out, "authenticator", aid.authenticator);
    print_text_if_set(out, "wu_name", aid.wu_name);
    print_text_if_set(out, "result_name", aid.result_name);
    print_text_if_set(out, "comm_obj_name", aid.comm_obj_name);
    out.print(
        "<slot>%d</slot>\n"
        "<client_pid>%d</client_pid>\n"
        "<wu_cpu_time>%f</wu_cpu_time>\n"
        "<starting_elapsed_time>%f</starting_elapsed_time>\n"
        "<using_sandbox>%d</using_sandbox>\n"
        "<user_total_credit>%f</user_total_credit>\n"
        "<user_expavg_credit>%f</user_expavg_credit>\n"
        "<host_total_credit>%f</host_total_credit>\n"
        "<host_expavg_credit>%f</host_expavg_credit>\n"
        "<resource_share_fraction>%f</resource_share_fraction>\n"
        "<checkpoint_period>%f</checkpoint_period>\n"
        "<fraction_done_start>%f</fraction_done_start>\n"
        "<fraction_done_end>%f</fraction_done_end>\n"
        "<gpu_type>%s</gpu_type>\n"
        "<gpu_device_num>%d</gpu_device_num>\n"
        "<gpu_opencl_dev_index>%d</gpu_opencl_dev_index>\n"
        "<gpu_usage>%f</gpu_usage>\n"
        "<ncpus>%f</ncpus>\n"
        "<rsc_fpops_est>%f</rsc_fpops_est>\n"
        "<rsc_fpops_bound>%f</rsc_fpops_bound>\n"
        "<rsc_memory_bound>%f</rsc_memory_bound>\n"
        "<rsc_disk_bound>%f</rsc_disk_bound>\n"
        "<computation_deadline>%f</computation_deadline>\n"
        "<vbox_window>%d</vbox_window>\n",
        aid.slot, aid.client_pid, aid.wu_cpu_time, aid.starting_elapsed_time,
        aid.using_sandbox ? 1 : 0, aid.user_total_credit, aid.user_expavg_credit,
        aid.host_total_credit, aid.host_expavg_credit, aid.resource_share_fraction,
        aid.checkpoint_period, aid.fraction_done_start, aid.fraction_done_end,
        escape_xml_text(aid.gpu_type).c_str(),
        aid.gpu_device_num, aid.gpu_opencl_dev_index, aid.gpu_usage, aid.ncpus,
        aid.rsc_fpops_est, aid.rsc_fpops_bound, aid.rsc_memory_bound, aid.rsc_disk_bound,
        aid.computation_deadline, aid.vbox_window ? 1 : 0);
    aid.host_info.write(out, true, true);
    aid.proxy_info.write(out);
    aid.global_prefs.write_xml(out);
    out.print("</app_init_data>\n");
    return 0;
}

int read_init_data_file(const char* path, APP_INIT_DATA& aid) {
    FILE* file = noxta_open_file(path, "r");
    if (!file) return ERR_FOPEN_FAILED;
    int retval = parse_init_data_file(file, aid);
    fclose(file);
    return retval;
}
