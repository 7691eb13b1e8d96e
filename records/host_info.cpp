#include "records/host_info.h"

#include <cmath>
#include <cstring>

#include "common/error_codes.h"
#include "records/read_helpers_private.h"

HOST_INFO::HOST_INFO() {
    for (int i = 0; i < HOST_MAX_OPENCL_CPU_PROPS; ++i) opencl_cpu_props[i].clear();
    clear();
}

void HOST_INFO::clear() {
    timezone = 0;
    domain_name[0] = 0;
    ip_addr[0] = 0;
    host_cpid[0] = 0;
    p_ncpus = 0;
    p_vendor[0] = 0;
    p_model[0] = 0;
    p_features[0] = 0;
    p_fpops = 0;
    p_iops = 0;
    p_membw = 0;
    p_calculated = 0;
    p_vm_extensions_disabled = false;
    m_nbytes = 0;
    m_cache = 0;
    m_swap = 0;
    d_total = 0;
    d_free = 0;
    os_name[0] = 0;
    os_version[0] = 0;
    product_name[0] = 0;
    mac_address[0] = 0;
    virtualbox_version[0] = 0;
    opencl_cpu_prop_count = 0;
}

int HOST_INFO::parse(XML_READER& reader, bool benchmarks_only) {
    for (;;) {
        if (reader.next_tag()) return ERR_XML_SYNTAX;
        if (!reader.at_tag) continue;
        if (reader.tag_is("/host_info")) return 0;

        // Benchmark speeds are stored as magnitudes.
        if (reader.read_double("p_fpops", p_fpops)) {
            p_fpops = std::fabs(p_fpops);
            continue;
        }
        if (reader.read_double("p_iops", p_iops)) {
            p_iops = std::fabs(p_iops);
            continue;
        }
        if (reader.read_double("p_membw", p_membw)) {
            p_membw = std::fabs(p_membw);
            continue;
        }
        if (reader.read_double("p_calculated", p_calculated)) continue;
        if (reader.read_bool("p_vm_extensions_disabled", p_vm_extensions_disabled)) continue;
        if (read_text_field(reader, "host_cpid", host_cpid, sizeof(host_cpid))) continue;
        if (benchmarks_only) continue;

        if (reader.read_int("timezone", timezone)) continue;
        if (read_text_field(reader, "domain_name", domain_name, sizeof(domain_name))) continue;
        if (read_text_field(reader, "ip_addr", ip_addr, sizeof(ip_addr))) continue;
        if (reader.read_int("p_ncpus", p_ncpus)) continue;
        if (read_text_field(reader, "p_vendor", p_vendor, sizeof(p_vendor))) continue;
        if (read_text_field(reader, "p_model", p_model, sizeof(p_model))) continue;
        if (read_text_field(reader, "p_features", p_features, sizeof(p_features))) {
            lower_ascii(p_features);
            continue;
        }
        if (reader.read_double("m_nbytes", m_nbytes)) continue;
        if (reader.read_double("m_cache", m_cache)) continue;
        if (reader.read_double("m_swap", m_swap)) continue;
        if (reader.read_double("d_total", d_total)) continue;
        if (reader.read_double("d_free", d_free)) continue;
        if (read_text_field(reader, "os_name", os_name, sizeof(os_name))) continue;
        if (read_text_field(reader, "os_version", os_version, sizeof(os_version))) continue;
        if (read_text_field(reader, "virtualbox_version", virtualbox_version,
                            sizeof(virtualbox_version)))
            continue;
        if (reader.tag_is("coprocs")) {
            coprocs.parse(reader);
            continue;
        }
        if (reader.tag_is("opencl_cpu_prop")) {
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
    }
}

int HOST_INFO::write(TEXT_STREAM& out, bool with_network, bool with_coprocs) const {
    // Every text is escaped whole, so that what is read back is what was
    // written; a reference may take six bytes for one.
    out.print("<host_info>\n    <timezone>%d</timezone>\n", timezone);
    if (with_network) {
        out.print("    <domain_name>%s</domain_name>\n    <ip_addr>%s</ip_addr>\n",
                  escape_xml_text(domain_name).c_str(), escape_xml_text(ip_addr).c_str());
    }
    out.print(
        "    <host_cpid>%s</host_cpid>\n"
        "    <p_ncpus>%d</p_ncpus>\n"
        "    <p_vendor>%s</p_vendor>\n"
        "    <p_model>%s</p_model>\n"
        "    <p_features>%s</p_features>\n"
        "    <p_fpops>%f</p_fpops>\n"
        "    <p_iops>%f</p_iops>\n"
        "    <p_membw>%f</p_membw>\n"
        "    <p_calculated>%f</p_calculated>\n"
        "    <p_vm_extensions_disabled>%d</p_vm_extensions_disabled>\n"
        "    <m_nbytes>%f</m_nbytes>\n"
        "    <m_cache>%f</m_cache>\n"
        "    <m_swap>%f</m_swap>\n"
        "    <d_total>%f</d_total>\n"
        "    <d_free>%f</d_free>\n"
        "    <os_name>%s</os_name>\n"
        "    <os_version>%s</os_version>\n",
        escape_xml_text(host_cpid).c_str(), p_ncpus, escape_xml_text(p_vendor).c_str(),
        escape_xml_text(p_model).c_str(), escape_xml_text(p_features).c_str(), p_fpops, p_iops,
        p_membw, p_calculated, p_vm_extensions_disabled ? 1 : 0, m_nbytes, m_cache, m_swap,
        d_total, d_free, escape_xml_text(os_name).c_str(), escape_xml_text(os_version).c_str());
    if (product_name[0]) {
        out.print("    <product_name>%s</product_name>\n", escape_xml_text(product_name).c_str());
    }
    if (mac_address[0]) {
        out.print("    <mac_address>%s</mac_address>\n", escape_xml_text(mac_address).c_str());
    }
    if (virtualbox_version[0]) {
        out.print("    <virtualbox_version>%s</virtualbox_version>\n",
                  escape_xml_text(virtualbox_version).c_str());
    }
    if (with_coprocs) coprocs.write(out, false);
    int n = opencl_cpu_prop_count < HOST_MAX_OPENCL_CPU_PROPS ? opencl_cpu_prop_count
                                                              : HOST_MAX_OPENCL_CPU_PROPS;
    for (int i = 0; i < n; ++i) opencl_cpu_props[i].write(out);
    out.print("</host_info>\n");
    return 0;
}
