#include "records/coprocs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/error_codes.h"
#include "common/strings.h"
#include "records/read_helpers_private.h"

namespace {

const double DEFAULT_GPU_PEAK_FLOPS = 5e10;
const double DEFAULT_INTEL_GPU_PEAK_FLOPS = 4.5e10;

// "1 2 3": the first number, the one after the first blank, the one after
// the next blank; numbers that are missing leave their slot unchanged.
void parse_three_ints(const char* text, int values[3]) {
    const char* p = text;
    for (int i = 0; i < 3 && p; ++i) {
        values[i] = atoi(p);
        p = strchr(p, ' ');
        if (p) ++p;
    }
}

// Reads one "<pci_info>" element; 0, or ERR_XML_SYNTAX when the input ends.
int parse_pci_info(XML_READER& reader, PCI_INFO& pci) {
    while (!reader.next_tag()) {
        if (!reader.at_tag) continue;
        if (reader.tag_is("/pci_info")) return 0;
        if (reader.read_int("bus_id", pci.bus_id)) continue;
        if (reader.read_int("device_id", pci.device_id)) continue;
        if (reader.read_int("domain_id", pci.domain_id)) continue;
    }
    return ERR_XML_SYNTAX;
}

// Elements that every vendor record has. True when the current tag was one
// of them; a failing "<coproc_opencl>" sets error.
bool parse_common_element(XML_READER& reader, COPROC& c, char* name, int& error) {
    if (reader.read_int("count", c.count)) return true;
    if (reader.read_double("peak_flops", c.peak_flops)) return true;
    if (reader.read_double("available_ram", c.available_ram)) return true;
    if (reader.read_double("req_secs", c.req_secs)) return true;
    if (reader.read_double("req_instances", c.req_instances)) return true;
    if (reader.read_double("estimated_delay", c.estimated_delay)) return true;
    if (reader.read_bool("have_opencl", c.have_opencl)) return true;
    if (read_text_field(reader, "name", name, 256)) return true;
    if (reader.tag_is("coproc_opencl")) {
        error = c.opencl_prop.parse(reader, "/coproc_opencl");
        return true;
    }
    return false;
}

// The 32-bit product of the integer factors, wrapping, read as unsigned.
double wrapped_product(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e = 1) {
    uint32_t product = a * b * c * d * e;
    return (double)product;
}

void write_scheduler_lines(TEXT_STREAM& out, const COPROC& c) {
    out.print(
        "   <req_secs>%f</req_secs>\n"
        "   <req_instances>%f</req_instances>\n"
        "   <estimated_delay>%f</estimated_delay>\n",
        c.req_secs, c.req_instances, c.estimated_delay);
}

}  // namespace

void COPROC_OPENCL::clear() {
    memset(this, 0, sizeof(*this));
}

int COPROC_OPENCL::parse(XML_READER& reader, const char* closing_tag) {
    for (;;) {
        if (reader.next_tag()) return ERR_XML_SYNTAX;
        if (!reader.at_tag) continue;
        if (reader.tag_is(closing_tag)) break;
        if (read_text_field(reader, "name", name, sizeof(name))) continue;
        if (read_text_field(reader, "vendor", vendor, sizeof(vendor))) continue;
        uint64_t wide;
        if (reader.read_uint64("vendor_id", wide)) {
            vendor_id = (uint32_t)wide;
            continue;
        }
        if (reader.read_int("available", available)) continue;
        if (reader.read_uint64("half_fp_config", half_fp_config)) continue;
        if (reader.read_uint64("single_fp_config", single_fp_config)) continue;
        if (reader.read_uint64("double_fp_config", double_fp_config)) continue;
        if (reader.read_int("endian_little", endian_little)) continue;
        if (reader.read_uint64("execution_capabilities", execution_capabilities)) continue;
        if (read_text_field(reader, "extensions", extensions, sizeof(extensions))) continue;
        if (reader.read_uint64("global_mem_size", global_mem_size)) continue;
        if (reader.read_uint64("local_mem_size", local_mem_size)) continue;
        if (read_uint32_field(reader, "max_clock_frequency", max_clock_frequency)) continue;
        if (read_uint32_field(reader, "max_compute_units", max_compute_units)) continue;
        if (read_text_field(reader, "opencl_platform_version", opencl_platform_version,
                            sizeof(opencl_platform_version)))
            continue;
        if (read_text_field(reader, "opencl_device_version", opencl_device_version,
                            sizeof(opencl_device_version)))
            continue;
        if (read_text_field(reader, "opencl_driver_version", opencl_driver_version,
                            sizeof(opencl_driver_version)))
            continue;
        if (reader.read_int("is_used", is_used)) continue;
        if (reader.read_int("device_num", device_num)) continue;
        if (reader.read_double("peak_flops", peak_flops)) continue;
        if (reader.read_double("opencl_available_ram", opencl_available_ram)) continue;
        if (reader.read_int("opencl_device_index", opencl_device_index)) continue;
    }

    int major = 0, minor = 0;
    if (sscanf(opencl_device_version, "OpenCL %d.%d", &major, &minor) == 2) {
        opencl_device_version_number = (int)((unsigned)major * 100u + (unsigned)minor);
    }
    // The driver revision is the number in the last parentheses, if any.
    opencl_driver_revision = 0;
    const char* paren = strrchr(opencl_device_version, '(');
    if (paren && paren != opencl_device_version) {
        double revision;
        if (sscanf(paren, "(%lf", &revision) == 1) {
            double scaled = revision * 100 + 0.5;
            if (scaled > -2147483648.0 && scaled < 2147483648.0) opencl_driver_revision = (int)scaled;
        }
    }
    return 0;
}

void COPROC_OPENCL::write(TEXT_STREAM& out, const char* element_name, bool with_usage) const {
    out.print(
        "   <%s>\n"
        "      <name>%s</name>\n"
        "      <vendor>%s</vendor>\n"
        "      <vendor_id>%lu</vendor_id>\n"
        "      <available>%d</available>\n"
        "      <half_fp_config>%llu</half_fp_config>\n"
        "      <single_fp_config>%llu</single_fp_config>\n"
        "      <double_fp_config>%llu</double_fp_config>\n"
        "      <endian_little>%d</endian_little>\n"
        "      <execution_capabilities>%llu</execution_capabilities>\n"
        "      <extensions>%s</extensions>\n"
        "      <global_mem_size>%llu</global_mem_size>\n"
        "      <local_mem_size>%llu</local_mem_size>\n"
        "      <max_clock_frequency>%lu</max_clock_frequency>\n"
        "      <max_compute_units>%lu</max_compute_units>\n"
        "      <opencl_platform_version>%s</opencl_platform_version>\n"
        "      <opencl_device_version>%s</opencl_device_version>\n"
        "      <opencl_driver_version>%s</opencl_driver_version>\n",
        element_name, escape_xml_text(name).c_str(), escape_xml_text(vendor).c_str(),
        (unsigned long)vendor_id, available ? 1 : 0,
        (unsigned long long)half_fp_config, (unsigned long long)single_fp_config,
        (unsigned long long)double_fp_config, endian_little ? 1 : 0,
        (unsigned long long)execution_capabilities, escape_xml_text(extensions).c_str(),
        (unsigned long long)global_mem_size, (unsigned long long)local_mem_size,
        (unsigned long)max_clock_frequency, (unsigned long)max_compute_units,
        escape_xml_text(opencl_platform_version).c_str(),
        escape_xml_text(opencl_device_version).c_str(),
        escape_xml_text(opencl_driver_version).c_str());
    if (with_usage) {
        out.print(
            "      <is_used>%d</is_used>\n"
            "      <device_num>%d</device_num>\n"
            "      <peak_flops>%f</peak_flops>\n"
            "      <opencl_available_ram>%f</opencl_available_ram>\n"
            "      <opencl_device_index>%d</opencl_device_index>\n",
            is_used, device_num, peak_flops, opencl_available_ram, opencl_device_index);
    }
    out.print("   </%s>\n", element_name);
}

void COPROC::clear() {
    memset(this, 0, sizeof(*this));
}

// ---- NVIDIA

void COPROC_CUDA::reset() {
    memset(this, 0, sizeof(*this));
    copy_truncated(coproc.type, "NVIDIA", sizeof(coproc.type));
    coproc.estimated_delay = -1;
}

int COPROC_CUDA::parse(XML_READER& reader) {
    reset();
    int pci_count = 0;
    char dims[256];
    for (;;) {
        if (reader.next_tag()) return ERR_XML_SYNTAX;
        if (!reader.at_tag) continue;
        if (reader.tag_is("/coproc_cuda")) break;
        int error = 0;
        if (parse_common_element(reader, coproc, name, error)) {
            if (error) return error;
            continue;
        }
        if (reader.read_bool("have_cuda", coproc.have_cuda)) continue;
        if (reader.read_int("cudaVersion", cudaVersion)) continue;
        if (reader.read_int("drvVersion", drvVersion)) continue;
        if (reader.read_int("regsPerBlock", regsPerBlock)) continue;
        if (reader.read_int("warpSize", warpSize)) continue;
        if (reader.read_int("maxThreadsPerBlock", maxThreadsPerBlock)) continue;
        if (reader.read_int("clockRate", clockRate)) continue;
        if (reader.read_int("major", major)) continue;
        if (reader.read_int("minor", minor)) continue;
        if (reader.read_int("deviceOverlap", deviceOverlap)) continue;
        if (reader.read_int("multiProcessorCount", multiProcessorCount)) continue;
        if (reader.read_double("totalGlobalMem", totalGlobalMem)) continue;
        if (reader.read_double("sharedMemPerBlock", sharedMemPerBlock)) continue;
        if (reader.read_double("memPitch", memPitch)) continue;
        if (reader.read_double("totalConstMem", totalConstMem)) continue;
        if (reader.read_double("textureAlignment", textureAlignment)) continue;
        if (read_text_field(reader, "maxThreadsDim", dims, sizeof(dims))) {
            parse_three_ints(dims, maxThreadsDim);
            continue;
        }
        if (read_text_field(reader, "maxGridSize", dims, sizeof(dims))) {
            parse_three_ints(dims, maxGridSize);
            continue;
        }
        if (reader.tag_is("pci_info")) {
            PCI_INFO pci = {0, 0, 0};
            int retval = parse_pci_info(reader, pci);
            if (retval) return retval;
            if (pci_count < COPROC_MAX_PCI_INFOS) coproc.pci_infos[pci_count++] = pci;
            continue;
        }
    }

    if (coproc.peak_flops == 0) {
        double estimate;
        if (clockRate) {
            uint32_t cores, ops;
            if (major == 1) {
                cores = 8;
                ops = 3;
            } else if (major == 2) {
                cores = minor ? 48 : 32;
                ops = 2;
            } else {
                cores = 192;
                ops = 2;
            }
            estimate = wrapped_product((uint32_t)clockRate, 1000, (uint32_t)multiProcessorCount,
                                       cores, ops);
        } else if (coproc.opencl_prop.max_compute_units == 0) {
            estimate = DEFAULT_GPU_PEAK_FLOPS;
        } else {
            estimate = wrapped_product(coproc.opencl_prop.max_compute_units,
                                       coproc.opencl_prop.max_clock_frequency, 16, 1) *
                       1e6;
        }
        coproc.peak_flops = estimate > 0 ? estimate : DEFAULT_GPU_PEAK_FLOPS;
    }
    if (coproc.available_ram == 0) coproc.available_ram = totalGlobalMem;
    return 0;
}

void COPROC_CUDA::write(TEXT_STREAM& out, bool scheduler_form) const {
    out.print(
        "<coproc_cuda>\n"
        "   <count>%d</count>\n"
        "   <name>%s</name>\n"
        "   <available_ram>%f</available_ram>\n"
        "   <have_cuda>%d</have_cuda>\n"
        "   <have_opencl>%d</have_opencl>\n",
        coproc.count, escape_xml_text(name).c_str(), coproc.available_ram, coproc.have_cuda ? 1 : 0,
        coproc.have_opencl ? 1 : 0);
    if (scheduler_form) write_scheduler_lines(out, coproc);
    out.print(
        "   <peak_flops>%f</peak_flops>\n"
        "   <cudaVersion>%d</cudaVersion>\n"
        "   <drvVersion>%d</drvVersion>\n"
        "   <totalGlobalMem>%f</totalGlobalMem>\n"
        "   <sharedMemPerBlock>%f</sharedMemPerBlock>\n"
        "   <regsPerBlock>%d</regsPerBlock>\n"
        "   <warpSize>%d</warpSize>\n"
        "   <memPitch>%f</memPitch>\n"
        "   <maxThreadsPerBlock>%d</maxThreadsPerBlock>\n"
        "   <maxThreadsDim>%d %d %d</maxThreadsDim>\n"
        "   <maxGridSize>%d %d %d</maxGridSize>\n"
        "   <clockRate>%d</clockRate>\n"
        "   <totalConstMem>%f</totalConstMem>\n"
        "   <major>%d</major>\n"
        "   <minor>%d</minor>\n"
        "   <textureAlignment>%f</textureAlignment>\n"
        "   <deviceOverlap>%d</deviceOverlap>\n"
        "   <multiProcessorCount>%d</multiProcessorCount>\n",
        coproc.peak_flops, cudaVersion, drvVersion, totalGlobalMem, sharedMemPerBlock,
        regsPerBlock, warpSize, memPitch, maxThreadsPerBlock, maxThreadsDim[0],
        maxThreadsDim[1], maxThreadsDim[2], maxGridSize[0], maxGridSize[1], maxGridSize[2],
        clockRate, totalConstMem, major, minor, textureAlignment, deviceOverlap,
        multiProcessorCount);
    if (coproc.have_opencl) coproc.opencl_prop.write(out, "coproc_opencl", false);
    if (!scheduler_form) {
        // count may exceed the table; only its entries exist.
        int n = coproc.count < COPROC_MAX_PCI_INFOS ? coproc.count : COPROC_MAX_PCI_INFOS;
        for (int i = 0; i < n; ++i) {
            const PCI_INFO& pci = coproc.pci_infos[i];
            out.print(
                "<pci_info>\n"
                "   <bus_id>%d</bus_id>\n"
                "   <device_id>%d</device_id>\n"
                "   <domain_id>%d</domain_id>\n"
                "</pci_info>\n",
                pci.bus_id, pci.device_id, pci.domain_id);
        }
    }
    out.print("</coproc_cuda>\n");
}

// ---- ATI

void COPROC_ATI::reset() {
    memset(this, 0, sizeof(*this));
    copy_truncated(coproc.type, "ATI", sizeof(coproc.type));
    coproc.estimated_delay = -1;
}

int COPROC_ATI::parse(XML_READER& reader) {
    reset();
    for (;;) {
        if (reader.next_tag()) return ERR_XML_SYNTAX;
        if (!reader.at_tag) continue;
        if (reader.tag_is("/coproc_ati")) break;
        int error = 0;
        if (parse_common_element(reader, coproc, name, error)) {
            if (error) return error;
            continue;
        }
        if (reader.read_bool("have_cal", coproc.have_cal)) continue;
        if (reader.read_bool("amdrt_detected", amdrt_detected)) continue;
        if (reader.read_bool("atirt_detected", atirt_detected)) continue;
        if (read_text_field(reader, "CALVersion", CALVersion, sizeof(CALVersion))) continue;
        if (reader.read_int("target", target)) continue;
        if (reader.read_int("localRAM", localRAM)) continue;
        if (reader.read_int("uncachedRemoteRAM", uncachedRemoteRAM)) continue;
        if (reader.read_int("cachedRemoteRAM", cachedRemoteRAM)) continue;
        uint32_t clock;
        if (read_uint32_field(reader, "engineClock", clock)) {
            engineClock = clock;
            continue;
        }
        if (reader.read_int("memoryClock", memoryClock)) continue;
        if (reader.read_int("wavefrontSize", wavefrontSize)) continue;
        if (reader.read_int("numberOfSIMD", numberOfSIMD)) continue;
        int32_t dp;
        if (reader.read_int("doublePrecision", dp)) {
            doublePrecision = dp ? 1 : 0;
            continue;
        }
        if (reader.read_int("pitch_alignment", pitch_alignment)) continue;
        if (reader.read_int("surface_alignment", surface_alignment)) continue;
        if (reader.read_int("maxResource1DWidth", maxResource1DWidth)) continue;
        if (reader.read_int("maxResource2DWidth", maxResource2DWidth)) continue;
        if (reader.read_int("maxResource2DHeight", maxResource2DHeight)) continue;
    }

    int a, b, c;
    if (CALVersion[0] && sscanf(CALVersion, "%d.%d.%d", &a, &b, &c) == 3) {
        cal_version_number =
            (int)((unsigned)a * 10000000u + (unsigned)b * 10000u + (unsigned)c);
    }
    if (coproc.peak_flops == 0) {
        const COPROC_OPENCL& cl = coproc.opencl_prop;
        double estimate;
        if (numberOfSIMD) {
            estimate = wrapped_product((uint32_t)numberOfSIMD, (uint32_t)wavefrontSize,
                                       engineClock, 5) *
                       1e6;
        } else if (cl.max_compute_units) {
            estimate = wrapped_product(cl.max_compute_units, cl.max_clock_frequency, 80, 1) * 1e6;
        } else {
            estimate = DEFAULT_GPU_PEAK_FLOPS;
        }
        coproc.peak_flops = estimate > 0 ? estimate : DEFAULT_GPU_PEAK_FLOPS;
    }
    // In bytes, computed in floating point: 4096 MB and more would wrap in 32 bits.
    if (coproc.available_ram == 0) coproc.available_ram = (double)localRAM * 1048576.0;
    return 0;
}

void COPROC_ATI::write(TEXT_STREAM& out, bool scheduler_form) const {
    out.print(
        "<coproc_ati>\n"
        "   <count>%d</count>\n"
        "   <name>%s</name>\n"
        "   <available_ram>%f</available_ram>\n"
        "   <have_cal>%d</have_cal>\n"
        "   <have_opencl>%d</have_opencl>\n",
        coproc.count, escape_xml_text(name).c_str(), coproc.available_ram, coproc.have_cal ? 1 : 0,
        coproc.have_opencl ? 1 : 0);
    if (scheduler_form) write_scheduler_lines(out, coproc);
    out.print(
        "   <peak_flops>%f</peak_flops>\n"
        "   <CALVersion>%s</CALVersion>\n"
        "   <target>%d</target>\n"
        "   <localRAM>%d</localRAM>\n"
        "   <uncachedRemoteRAM>%d</uncachedRemoteRAM>\n"
        "   <cachedRemoteRAM>%d</cachedRemoteRAM>\n"
        "   <engineClock>%u</engineClock>\n"
        "   <memoryClock>%d</memoryClock>\n"
        "   <wavefrontSize>%d</wavefrontSize>\n"
        "   <numberOfSIMD>%d</numberOfSIMD>\n"
        "   <doublePrecision>%d</doublePrecision>\n"
        "   <pitch_alignment>%d</pitch_alignment>\n"
        "   <surface_alignment>%d</surface_alignment>\n"
        "   <maxResource1DWidth>%d</maxResource1DWidth>\n"
        "   <maxResource2DWidth>%d</maxResource2DWidth>\n"
        "   <maxResource2DHeight>%d</maxResource2DHeight>\n",
        coproc.peak_flops, escape_xml_text(CALVersion).c_str(), target, localRAM, uncachedRemoteRAM, cachedRemoteRAM,
        engineClock, memoryClock, wavefrontSize, numberOfSIMD, doublePrecision, pitch_alignment,
        surface_alignment, maxResource1DWidth, maxResource2DWidth, maxResource2DHeight);
    if (atirt_detected) out.print("    <atirt_detected/>\n");
    if (amdrt_detected) out.print("    <amdrt_detected/>\n");
    if (coproc.have_opencl) coproc.opencl_prop.write(out, "coproc_opencl", false);
    out.print("</coproc_ati>\n");
}

// ---- Intel

void COPROC_INTEL_GPU::reset() {
    memset(this, 0, sizeof(*this));
    copy_truncated(coproc.type, "intel_gpu", sizeof(coproc.type));
    coproc.estimated_delay = -1;
}

int COPROC_INTEL_GPU::parse(XML_READER& reader) {
    reset();
    for (;;) {
        if (reader.next_tag()) return ERR_XML_SYNTAX;
        if (!reader.at_tag) continue;
        if (reader.tag_is("/coproc_intel_gpu")) break;
        int error = 0;
        if (parse_common_element(reader, coproc, name, error)) {
            if (error) return error;
            continue;
        }
        if (read_text_field(reader, "version", version, sizeof(version))) continue;
    }

    if (coproc.peak_flops == 0) {
        const COPROC_OPENCL& cl = coproc.opencl_prop;
        double estimate = DEFAULT_INTEL_GPU_PEAK_FLOPS;
        if (cl.max_compute_units) {
            estimate = wrapped_product(cl.max_compute_units, cl.max_clock_frequency, 8, 1) * 1e6;
        }
        coproc.peak_flops = estimate > 0 ? estimate : DEFAULT_INTEL_GPU_PEAK_FLOPS;
    }
    if (coproc.available_ram == 0) coproc.available_ram = (double)coproc.opencl_prop.global_mem_size;
    return 0;
}

void COPROC_INTEL_GPU::write(TEXT_STREAM& out, bool scheduler_form) const {
    out.print(
        "<coproc_intel_gpu>\n"
        "   <count>%d</count>\n"
        "   <name>%s</name>\n"
        "   <available_ram>%f</available_ram>\n"
        "   <have_opencl>%d</have_opencl>\n",
        coproc.count, escape_xml_text(name).c_str(), coproc.available_ram,
        coproc.have_opencl ? 1 : 0);
    if (scheduler_form) write_scheduler_lines(out, coproc);
    out.print(
        "   <peak_flops>%f</peak_flops>\n"
        "   <version>%s</version>\n",
        coproc.peak_flops, escape_xml_text(version).c_str());
    if (coproc.have_opencl) coproc.opencl_prop.write(out, "coproc_opencl", false);
    out.print("</coproc_intel_gpu>\n");
}

// ---- container

void COPROCS::reset() {
    for (int i = 0; i < COPROCS_MAX_ENTRIES; ++i) entries[i].clear();
    copy_truncated(entries[0].type, "CPU", sizeof(entries[0].type));
    entry_count = 1;
    cuda.reset();
    ati.reset();
    intel_gpu.reset();
}

int COPROCS::parse(XML_READER& reader) {
    reset();
    for (;;) {
        if (reader.next_tag()) return ERR_XML_SYNTAX;
        if (!reader.at_tag) continue;
        if (reader.tag_is("/coprocs")) return 0;
        const COPROC* added = nullptr;
        if (reader.tag_is("coproc_cuda")) {
            if (cuda.parse(reader) == 0) {
                added = &cuda.coproc;
            } else {
                cuda.reset();
            }
        } else if (reader.tag_is("coproc_ati")) {
            if (ati.parse(reader) == 0) {
                added = &ati.coproc;
            } else {
                ati.reset();
            }
        } else if (reader.tag_is("coproc_intel_gpu")) {
            if (intel_gpu.parse(reader) == 0) {
                added = &intel_gpu.coproc;
            } else {
                intel_gpu.reset();
            }
        }
        // A GPU beyond the table's room is dropped.
        if (added && entry_count < COPROCS_MAX_ENTRIES) entries[entry_count++] = *added;
    }
}

void COPROCS::write(TEXT_STREAM& out, bool scheduler_form) const {
    out.print("    <coprocs>\n");
    if (cuda.coproc.count) cuda.write(out, scheduler_form);
    if (ati.coproc.count) ati.write(out, scheduler_form);
    if (intel_gpu.coproc.count) intel_gpu.write(out, scheduler_form);
    out.print("    </coprocs>\n");
}

// ---- CPU as an OpenCL device

void OPENCL_CPU_PROP::clear() {
    memset(this, 0, sizeof(*this));
}

int OPENCL_CPU_PROP::parse(XML_READER& reader) {
    clear();
    for (;;) {
        if (reader.next_tag()) return ERR_XML_SYNTAX;
        if (!reader.at_tag) continue;
        if (reader.tag_is("/opencl_cpu_prop")) return platform_vendor[0] ? 0 : ERR_XML_SYNTAX;
        if (read_text_field(reader, "platform_vendor", platform_vendor, sizeof(platform_vendor)))
            continue;
        if (reader.tag_is("opencl_cpu_info")) {
            int retval = opencl_prop.parse(reader, "/opencl_cpu_info");
            if (retval) return retval;
        }
    }
}

void OPENCL_CPU_PROP::write(TEXT_STREAM& out) const {
    out.print(
        "<opencl_cpu_prop>\n"
        "   <platform_vendor>%s</platform_vendor>\n",
        escape_xml_text(platform_vendor).c_str());
    opencl_prop.write(out, "opencl_cpu_info", false);
    out.print("</opencl_cpu_prop>\n");
}
