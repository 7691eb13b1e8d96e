#include "records/host_info.h"

#include "common/error_codes.h"
#include "records/read_helpers_private.h"
#include "records/record_fields_private.h"

namespace {

// The coprocessors as the host record holds them: a bad element is not
// looked at.
int parse_coprocs(void* field, XML_READER& reader, const char*) {
    ((COPROCS*)field)->parse(reader);
    return 0;
}
void write_coprocs(const void* field, TEXT_STREAM& out, const char*) {
    ((const COPROCS*)field)->write(out, false);
}
// Clearing the host record leaves its coprocessors alone.
const NESTED_FIELD COPROCS_ELEMENT = {parse_coprocs, write_coprocs, nullptr, nullptr};

#define AT(member) FIELD_MEMBER(HOST_INFO, member)

// In the order of the writer. The benchmark fields (no FIELD_FULL) are
// the only ones a benchmarks-only read takes.
constexpr FIELD ROWS[] = {
    {"timezone", FIELD_INT, AT(timezone), FIELD_FULL},
    {"domain_name", FIELD_TEXT, AT(domain_name), FIELD_FULL | FIELD_NETWORK},
    {"ip_addr", FIELD_TEXT, AT(ip_addr), FIELD_FULL | FIELD_NETWORK},
    {"host_cpid", FIELD_TEXT, AT(host_cpid)},
    {"p_ncpus", FIELD_INT, AT(p_ncpus), FIELD_FULL},
    {"p_vendor", FIELD_TEXT, AT(p_vendor), FIELD_FULL},
    {"p_model", FIELD_TEXT, AT(p_model), FIELD_FULL},
    {"p_features", FIELD_TEXT_LOWER, AT(p_features), FIELD_FULL},
    {"p_fpops", FIELD_MAGNITUDE, AT(p_fpops)},
    {"p_iops", FIELD_MAGNITUDE, AT(p_iops)},
    {"p_membw", FIELD_MAGNITUDE, AT(p_membw)},
    {"p_calculated", FIELD_DOUBLE, AT(p_calculated)},
    {"p_vm_extensions_disabled", FIELD_BOOL, AT(p_vm_extensions_disabled)},
    {"m_nbytes", FIELD_DOUBLE, AT(m_nbytes), FIELD_FULL},
    {"m_cache", FIELD_DOUBLE, AT(m_cache), FIELD_FULL},
    {"m_swap", FIELD_DOUBLE, AT(m_swap), FIELD_FULL},
    {"d_total", FIELD_DOUBLE, AT(d_total), FIELD_FULL},
    {"d_free", FIELD_DOUBLE, AT(d_free), FIELD_FULL},
    {"os_name", FIELD_TEXT, AT(os_name), FIELD_FULL},
    {"os_version", FIELD_TEXT, AT(os_version), FIELD_FULL},
    {"product_name", FIELD_TEXT, AT(product_name), FIELD_FULL | FIELD_WRITING | FIELD_IF_SET},
    {"mac_address", FIELD_TEXT, AT(mac_address), FIELD_FULL | FIELD_WRITING | FIELD_IF_SET},
    {"virtualbox_version", FIELD_TEXT, AT(virtualbox_version), FIELD_FULL | FIELD_IF_SET},
    nested_field("coprocs", AT(coprocs), &COPROCS_ELEMENT, FIELD_FULL | FIELD_COPROCS),
};
static_assert(rows_fit(ROWS), "each kind fits its member");

#undef AT

}  // namespace

const FIELD_TABLE HOST_INFO_FIELDS = table_of(ROWS);

HOST_INFO::HOST_INFO() {
    for (int i = 0; i < HOST_MAX_OPENCL_CPU_PROPS; ++i) opencl_cpu_props[i].clear();
    clear();
}

void HOST_INFO::clear() {
    clear_fields(HOST_INFO_FIELDS, this, 0);
    opencl_cpu_prop_count = 0;
}

int HOST_INFO::parse(XML_READER& reader, bool benchmarks_only) {
    const uint32_t holds = benchmarks_only ? FIELD_READ_ALL & ~FIELD_FULL : FIELD_READ_ALL;
    for (;;) {
        if (reader.next_tag()) return ERR_XML_SYNTAX;
        if (!reader.at_tag) continue;
        if (reader.tag_is("/host_info")) return 0;
        if (!benchmarks_only && reader.tag_is("opencl_cpu_prop")) {
            if (opencl_cpu_prop_count < HOST_MAX_OPENCL_CPU_PROPS) {
                if (opencl_cpu_props[opencl_cpu_prop_count].parse(reader) == 0) {
                    ++opencl_cpu_prop_count;
                }
            } else {
                // No room: the element is read so that its contents are not
                // taken for host fields, and dropped.
                OPENCL_CPU_PROP extra;
                extra.parse(reader);
            }
            continue;
        }
        // Anything else (other tags, their end tags, the contents of an
        // unknown element) is passed over item by item.
        read_field(reader, HOST_INFO_FIELDS, this, holds);
    }
}

int HOST_INFO::write(TEXT_STREAM& out, bool with_network, bool with_coprocs) const {
    out.print("<host_info>\n");
    write_fields(out, HOST_INFO_FIELDS, this, "    ",
                 FIELD_WRITING | FIELD_FULL | (with_network ? FIELD_NETWORK : 0) |
                     (with_coprocs ? FIELD_COPROCS : 0));
    int n = opencl_cpu_prop_count < HOST_MAX_OPENCL_CPU_PROPS ? opencl_cpu_prop_count
                                                              : HOST_MAX_OPENCL_CPU_PROPS;
    for (int i = 0; i < n; ++i) opencl_cpu_props[i].write(out);
    out.print("</host_info>\n");
    return 0;
}
