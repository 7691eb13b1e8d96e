/*
 * Converts coprocessor descriptions between the element form and plain structs, driven by field
 * tables that pair each element name with a member and a condition. A vendor's parse resets its
 * record, runs the shared loop over the head, own and tail tables, and only then fills in what the
 * element left at zero, since those estimates draw on the nested OpenCL values. COPROCS drives the
 * vendor parsers and keeps a copy of the common part of each record read successfully. Writers
 * walk the same tables in the same order, with condition bits selecting the scheduler, vendor and
 * OpenCL rows.
 */
#include "records/coprocs.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/error_codes.h"
#include "common/strings.h"
#include "records/read_helpers_private.h"
#include "records/record_fields_private.h"

namespace {

// Last resorts for peak_flops, used when an element gives no speed and the estimate has no inputs
// or comes out as 0.
const double DEFAULT_GPU_PEAK_FLOPS = 5e10;
const double DEFAULT_INTEL_GPU_PEAK_FLOPS = 4.5e10;

// The beginning every vendor record shares: the common part, then the name.
struct VENDOR_HEAD {
    // No object of this type is made; it only supplies the member offsets that the head and tail
    // tables apply to whichever vendor record they are given.
    COPROC coproc;
    char name[256];
};
template <typename VENDOR>
constexpr bool begins_as_head() {
    // The shared tables write through a void pointer at VENDOR_HEAD's offsets. A vendor record
    // with a member placed before or between these two would have its values stored in the wrong
    // place, so such a change must stop the build.
    return offsetof(VENDOR, coproc) == offsetof(VENDOR_HEAD, coproc) &&
           offsetof(VENDOR, name) == offsetof(VENDOR_HEAD, name);
}
static_assert(begins_as_head<COPROC_CUDA>() && begins_as_head<COPROC_ATI>() &&
                  begins_as_head<COPROC_INTEL_GPU>(),
              "the vendor records begin alike");

// An OpenCL device nested in a record, its element named by the row.
int parse_opencl(void* field, XML_READER& reader, const char* tag) {
    // COPROC_OPENCL::parse wants the end tag with its slash, so "coproc_opencl" becomes
    // "/coproc_opencl". A row name must stay under 63 characters, or the cut text would never
    // match and the read would run to the end of the input.
    char closing[64];
    snprintf(closing, sizeof(closing), "/%s", tag);
    return ((COPROC_OPENCL*)field)->parse(reader, closing);
}
// Passing false leaves out the usage rows whenever the device is written as part of another
// record.
void write_opencl(const void* field, TEXT_STREAM& out, const char* tag) {
    ((const COPROC_OPENCL*)field)->write(out, tag, false);
}
// The two null entries leave the optional clear and copy hooks unset: clear_fields then leaves
// such a member alone, and copy_fields copies its bytes, which suffices because COPROC_OPENCL
// holds no pointers.
const NESTED_FIELD OPENCL = {parse_opencl, write_opencl, nullptr, nullptr};

// AT is redefined before each large table so that its offsets belong to that table's record; a row
// placed under the wrong definition would address another struct.
#define AT(member) FIELD_MEMBER(VENDOR_HEAD, member)

// Written in this order before the vendor's own rows.
constexpr FIELD HEAD_ROWS[] = {
    {"count", FIELD_INT, AT(coproc.count)},
    {"name", FIELD_TEXT, AT(name)},
    {"available_ram", FIELD_DOUBLE, AT(coproc.available_ram)},
    {"have_cuda", FIELD_BOOL, AT(coproc.have_cuda), FIELD_CUDA},
    {"have_cal", FIELD_BOOL, AT(coproc.have_cal), FIELD_ATI},
    {"have_opencl", FIELD_BOOL, AT(coproc.have_opencl)},
    {"req_secs", FIELD_DOUBLE, AT(coproc.req_secs), FIELD_SCHEDULER},
    {"req_instances", FIELD_DOUBLE, AT(coproc.req_instances), FIELD_SCHEDULER},
    {"estimated_delay", FIELD_DOUBLE, AT(coproc.estimated_delay), FIELD_SCHEDULER},
    {"peak_flops", FIELD_DOUBLE, AT(coproc.peak_flops)},
};
static_assert(rows_fit(HEAD_ROWS), "each kind fits its member");

// Written after the vendor's own rows; an error in the OpenCL device ends
// the vendor record's read.
constexpr FIELD TAIL_ROWS[] = {
    nested_field("coproc_opencl", AT(coproc.opencl_prop), &OPENCL, FIELD_WITH_OPENCL),
};
static_assert(rows_fit(TAIL_ROWS), "each kind fits its member");

#undef AT
#define AT(member) FIELD_MEMBER(COPROC_CUDA, member)

// Rows are matched by element name, so reading accepts them in any order, while writing follows
// the order here. The order of the struct's members matters to neither.
constexpr FIELD CUDA_ROWS[] = {
    {"cudaVersion", FIELD_INT, AT(cudaVersion)},
    {"drvVersion", FIELD_INT, AT(drvVersion)},
    {"totalGlobalMem", FIELD_DOUBLE, AT(totalGlobalMem)},
    {"sharedMemPerBlock", FIELD_DOUBLE, AT(sharedMemPerBlock)},
    {"regsPerBlock", FIELD_INT, AT(regsPerBlock)},
    {"warpSize", FIELD_INT, AT(warpSize)},
    {"memPitch", FIELD_DOUBLE, AT(memPitch)},
    {"maxThreadsPerBlock", FIELD_INT, AT(maxThreadsPerBlock)},
    {"maxThreadsDim", FIELD_INT3, AT(maxThreadsDim)},
    {"maxGridSize", FIELD_INT3, AT(maxGridSize)},
    {"clockRate", FIELD_INT, AT(clockRate)},
    {"totalConstMem", FIELD_DOUBLE, AT(totalConstMem)},
    {"major", FIELD_INT, AT(major)},
    {"minor", FIELD_INT, AT(minor)},
    {"textureAlignment", FIELD_DOUBLE, AT(textureAlignment)},
    {"deviceOverlap", FIELD_INT, AT(deviceOverlap)},
    {"multiProcessorCount", FIELD_INT, AT(multiProcessorCount)},
};
static_assert(rows_fit(CUDA_ROWS), "each kind fits its member");

#undef AT
#define AT(member) FIELD_MEMBER(COPROC_ATI, member)

// doublePrecision is stored as 0 or 1 whatever number is read, so 3 becomes 1. The two
// FIELD_FLAG_TAG rows are written as a bare self-closing element when true and not at all when
// false.
constexpr FIELD ATI_ROWS[] = {
    {"CALVersion", FIELD_TEXT, AT(CALVersion)},
    {"target", FIELD_INT, AT(target)},
    {"localRAM", FIELD_INT, AT(localRAM)},
    {"uncachedRemoteRAM", FIELD_INT, AT(uncachedRemoteRAM)},
    {"cachedRemoteRAM", FIELD_INT, AT(cachedRemoteRAM)},
    {"engineClock", FIELD_UINT32, AT(engineClock)},
    {"memoryClock", FIELD_INT, AT(memoryClock)},
    {"wavefrontSize", FIELD_INT, AT(wavefrontSize)},
    {"numberOfSIMD", FIELD_INT, AT(numberOfSIMD)},
    {"doublePrecision", FIELD_INT_NONZERO, AT(doublePrecision)},
    {"pitch_alignment", FIELD_INT, AT(pitch_alignment)},
    {"surface_alignment", FIELD_INT, AT(surface_alignment)},
    {"maxResource1DWidth", FIELD_INT, AT(maxResource1DWidth)},
    {"maxResource2DWidth", FIELD_INT, AT(maxResource2DWidth)},
    {"maxResource2DHeight", FIELD_INT, AT(maxResource2DHeight)},
    {"atirt_detected", FIELD_FLAG_TAG, AT(atirt_detected)},
    {"amdrt_detected", FIELD_FLAG_TAG, AT(amdrt_detected)},
};
static_assert(rows_fit(ATI_ROWS), "each kind fits its member");

#undef AT
#define AT(member) FIELD_MEMBER(COPROC_INTEL_GPU, member)

constexpr FIELD INTEL_GPU_ROWS[] = {
    {"version", FIELD_TEXT, AT(version)},
};
static_assert(rows_fit(INTEL_GPU_ROWS), "each kind fits its member");

#undef AT
#define AT(member) FIELD_MEMBER(COPROC_OPENCL, member)

// vendor_id is read as 64 bits and keeps the low 32, so 0x100001002 is stored as 0x1002. The two
// derived version numbers have no rows: they are not written, and parse computes them again from
// the device version text.
constexpr FIELD OPENCL_ROWS[] = {
    {"name", FIELD_TEXT, AT(name)},
    {"vendor", FIELD_TEXT, AT(vendor)},
    {"vendor_id", FIELD_UINT32_LOW, AT(vendor_id)},
    {"available", FIELD_INT_FLAG, AT(available)},
    {"half_fp_config", FIELD_UINT64, AT(half_fp_config)},
    {"single_fp_config", FIELD_UINT64, AT(single_fp_config)},
    {"double_fp_config", FIELD_UINT64, AT(double_fp_config)},
    {"endian_little", FIELD_INT_FLAG, AT(endian_little)},
    {"execution_capabilities", FIELD_UINT64, AT(execution_capabilities)},
    {"extensions", FIELD_TEXT, AT(extensions)},
    {"global_mem_size", FIELD_UINT64, AT(global_mem_size)},
    {"local_mem_size", FIELD_UINT64, AT(local_mem_size)},
    {"max_clock_frequency", FIELD_UINT32, AT(max_clock_frequency)},
    {"max_compute_units", FIELD_UINT32, AT(max_compute_units)},
    {"opencl_platform_version", FIELD_TEXT, AT(opencl_platform_version)},
    {"opencl_device_version", FIELD_TEXT, AT(opencl_device_version)},
    {"opencl_driver_version", FIELD_TEXT, AT(opencl_driver_version)},
    {"is_used", FIELD_INT, AT(is_used), FIELD_USAGE},
    {"device_num", FIELD_INT, AT(device_num), FIELD_USAGE},
    {"peak_flops", FIELD_DOUBLE, AT(peak_flops), FIELD_USAGE},
    {"opencl_available_ram", FIELD_DOUBLE, AT(opencl_available_ram), FIELD_USAGE},
    {"opencl_device_index", FIELD_INT, AT(opencl_device_index), FIELD_USAGE},
};
static_assert(rows_fit(OPENCL_ROWS), "each kind fits its member");

#undef AT

// The device's element is called opencl_cpu_info here, and parse_opencl builds the matching end
// tag from that row name.
constexpr FIELD OPENCL_CPU_PROP_ROWS[] = {
    {"platform_vendor", FIELD_TEXT, FIELD_MEMBER(OPENCL_CPU_PROP, platform_vendor)},
    nested_field("opencl_cpu_info", FIELD_MEMBER(OPENCL_CPU_PROP, opencl_prop), &OPENCL),
};
static_assert(rows_fit(OPENCL_CPU_PROP_ROWS), "each kind fits its member");

constexpr FIELD PCI_INFO_ROWS[] = {
    {"bus_id", FIELD_INT, FIELD_MEMBER(PCI_INFO, bus_id)},
    {"device_id", FIELD_INT, FIELD_MEMBER(PCI_INFO, device_id)},
    {"domain_id", FIELD_INT, FIELD_MEMBER(PCI_INFO, domain_id)},
};
static_assert(rows_fit(PCI_INFO_ROWS), "each kind fits its member");

}  // namespace

const FIELD_TABLE COPROC_HEAD_FIELDS = table_of(HEAD_ROWS);
const FIELD_TABLE COPROC_TAIL_FIELDS = table_of(TAIL_ROWS);
const FIELD_TABLE COPROC_CUDA_FIELDS = table_of(CUDA_ROWS);
const FIELD_TABLE COPROC_ATI_FIELDS = table_of(ATI_ROWS);
const FIELD_TABLE COPROC_INTEL_GPU_FIELDS = table_of(INTEL_GPU_ROWS);
const FIELD_TABLE COPROC_OPENCL_FIELDS = table_of(OPENCL_ROWS);
const FIELD_TABLE OPENCL_CPU_PROP_FIELDS = table_of(OPENCL_CPU_PROP_ROWS);
const FIELD_TABLE PCI_INFO_FIELDS = table_of(PCI_INFO_ROWS);

namespace {

// Reads one "<pci_info>" element; 0, or ERR_XML_SYNTAX when the input ends.
int parse_pci_info(XML_READER& reader, PCI_INFO& pci) {
    while (!reader.next_tag()) {
        if (!reader.at_tag) continue;
        if (reader.tag_is("/pci_info")) return 0;
        // The result is ignored on purpose: an unknown element or an unreadable number leaves the
        // member as it was, which is 0 from the caller, and reading goes on.
        read_field(reader, PCI_INFO_FIELDS, &pci, FIELD_READ_ALL);
    }
    return ERR_XML_SYNTAX;
}

// Reads a vendor record's element up to closing_tag: the shared rows and
// its own (vendor: its FIELD_CUDA or FIELD_ATI, or 0), and, when pci_infos
// is given, the "<pci_info>" elements into the next free of its
// COPROC_MAX_PCI_INFOS entries (further ones are read and dropped). Other
// items are passed over. 0, or ERR_XML_SYNTAX or the OpenCL device's error.
int parse_vendor(XML_READER& reader, void* record, FIELD_TABLE own, uint32_t vendor,
                 const char* closing_tag, PCI_INFO* pci_infos) {
    // An element goes to the first table that can read it. Order matters for a name present in
    // more than one table, where the head rows would win.
    const FIELD_TABLE tables[] = {COPROC_HEAD_FIELDS, own, COPROC_TAIL_FIELDS};
    int pci_count = 0;
    for (;;) {
        if (reader.next_tag()) return ERR_XML_SYNTAX;
        if (!reader.at_tag) continue;
        if (reader.tag_is(closing_tag)) return 0;
        // Tested before the tables because these elements fill an array and have no row. With a
        // null pci_infos the tag and its inner elements fall through to the tables, match nothing
        // and are passed over.
        if (pci_infos && reader.tag_is("pci_info")) {
            // Starting from zeros for every element keeps an id that is missing here from
            // inheriting the previous device's value.
            PCI_INFO pci = {0, 0, 0};
            int retval = parse_pci_info(reader, pci);
            if (retval) return retval;
            if (pci_count < COPROC_MAX_PCI_INFOS) pci_infos[pci_count++] = pci;
            continue;
        }
        for (const FIELD_TABLE& table : tables) {
            // The vendor bit opens the have_cuda or have_cal row for that vendor alone. A negative
            // result is a nested record's error and ends the read, 0 means the element was
            // consumed, and anything else moves on to the next table.
            int retval = read_field(reader, table, record, FIELD_READ_ALL | vendor);
            if (retval < 0) return retval;
            if (retval == 0) break;
        }
    }
}

// Writes the shared rows and the vendor's own, in the form asked for.
void write_vendor(TEXT_STREAM& out, const void* record, const COPROC& coproc, FIELD_TABLE own,
                  uint32_t vendor, bool scheduler_form) {
    // The OpenCL element depends on the have_opencl flag, not on whether the nested record holds
    // data; a caller that fills opencl_prop must set the flag too for it to be written.
    const uint32_t holds = FIELD_WRITING | vendor | (scheduler_form ? FIELD_SCHEDULER : 0) |
                           (coproc.have_opencl ? FIELD_WITH_OPENCL : 0);
    write_fields(out, COPROC_HEAD_FIELDS, record, "   ", holds);
    write_fields(out, own, record, "   ", holds);
    write_fields(out, COPROC_TAIL_FIELDS, record, "   ", holds);
}

// The 32-bit product of the integer factors, wrapping, read as unsigned.
double wrapped_product(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e = 1) {
    // Unsigned arithmetic keeps the result modulo 2^32, with no undefined overflow: 65536 * 65536
    // gives 0. Callers therefore test the estimate for being above 0 before storing it.
    uint32_t product = a * b * c * d * e;
    return (double)product;
}

}  // namespace

// Zeroing the bytes works because the struct holds only numbers and character arrays; a member
// with a constructor, such as a string class, would be corrupted. The same holds for the other
// records cleared by memset.
void COPROC_OPENCL::clear() {
    memset(this, 0, sizeof(*this));
}

// Fields are not cleared first: callers zero the enclosing record beforehand, and a member whose
// element is absent keeps whatever it held.
int COPROC_OPENCL::parse(XML_READER& reader, const char* closing_tag) {
    for (;;) {
        if (reader.next_tag()) return ERR_XML_SYNTAX;
        if (!reader.at_tag) continue;
        if (reader.tag_is(closing_tag)) break;
        read_field(reader, COPROC_OPENCL_FIELDS, this, FIELD_READ_ALL);  // anything else: passed over
    }

    int major = 0, minor = 0;
    // "OpenCL 1.2 ..." gives 1 * 100 + 2 = 102. A text of another shape leaves the number
    // unchanged. The sum is unsigned so that huge parsed numbers wrap instead of overflowing a
    // signed int.
    if (sscanf(opencl_device_version, "OpenCL %d.%d", &major, &minor) == 2) {
        opencl_device_version_number = (int)((unsigned)major * 100u + (unsigned)minor);
    }
    // The driver revision is the number in the last parentheses, if any.
    opencl_driver_revision = 0;
    const char* paren = strrchr(opencl_device_version, '(');
    // A parenthesis at the very start of the text is not taken as a revision.
    if (paren && paren != opencl_device_version) {
        double revision;
        if (sscanf(paren, "(%lf", &revision) == 1) {
            // Adding 0.5 rounds to the nearest hundredth for positive values: "(1214.3)" gives
            // 121430.5, stored as 121430. The range test comes before the cast because converting
            // a double that int cannot hold is undefined; it also rejects NaN.
            double scaled = revision * 100 + 0.5;
            if (scaled > -2147483648.0 && scaled < 2147483648.0) opencl_driver_revision = (int)scaled;
        }
    }
    return 0;
}

void COPROC_OPENCL::write(TEXT_STREAM& out, const char* element_name, bool with_usage) const {
    // Indentation is fixed at three blanks for the element and six for its rows, whatever the
    // surrounding record uses.
    out.print("   <%s>\n", element_name);
    write_fields(out, COPROC_OPENCL_FIELDS, this, "      ",
                 FIELD_WRITING | (with_usage ? FIELD_USAGE : 0));
    out.print("   </%s>\n", element_name);
}

void COPROC::clear() {
    memset(this, 0, sizeof(*this));
}

// ---- NVIDIA

void COPROC_CUDA::reset() {
    // The memset also wipes the embedded common part, so the type and the delay of -1 have to be
    // set after it.
    memset(this, 0, sizeof(*this));
    copy_truncated(coproc.type, "NVIDIA", sizeof(coproc.type));
    coproc.estimated_delay = -1;
}

int COPROC_CUDA::parse(XML_READER& reader) {
    // Resetting first is what lets a zero below mean "not given". On failure the partly filled
    // record is left behind, and COPROCS::parse resets it.
    reset();
    int retval = parse_vendor(reader, this, COPROC_CUDA_FIELDS, FIELD_CUDA, "/coproc_cuda",
                              coproc.pci_infos);
    if (retval) return retval;

    if (coproc.peak_flops == 0) {
        double estimate;
        // The device's own clock is preferred, then the OpenCL figures, then the default.
        if (clockRate) {
            uint32_t cores, ops;
            // Major 2 with minor 1 takes 48 and 2, a factor of 96 per processor and clock tick;
            // with minor 0 it takes 32 and 2, or 64. Any other major except 1, including an absent
            // one read as 0, takes the last branch.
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
            // The clock is in MHz, and the scaling by 1e6 is done in floating point after the
            // 32-bit product: 8 units at 1000 MHz give 128000, then 1.28e11.
            estimate = wrapped_product(coproc.opencl_prop.max_compute_units,
                                       coproc.opencl_prop.max_clock_frequency, 16, 1) *
                       1e6;
        }
        // The estimate is 0 when a factor is missing, such as multiProcessorCount, or when the
        // product wraps to exactly 0.
        coproc.peak_flops = estimate > 0 ? estimate : DEFAULT_GPU_PEAK_FLOPS;
    }
    if (coproc.available_ram == 0) coproc.available_ram = totalGlobalMem;
    return 0;
}

void COPROC_CUDA::write(TEXT_STREAM& out, bool scheduler_form) const {
    out.print("<coproc_cuda>\n");
    write_vendor(out, this, coproc, COPROC_CUDA_FIELDS, FIELD_CUDA, scheduler_form);
    // The scheduler form carries no bus positions.
    if (!scheduler_form) {
        // count may exceed the table; only its entries exist.
        int n = coproc.count < COPROC_MAX_PCI_INFOS ? coproc.count : COPROC_MAX_PCI_INFOS;
        // The number of elements follows count, not how many positions were read: entries never
        // filled are written as zeros, and a count of 0 or less writes none.
        for (int i = 0; i < n; ++i) {
            out.print("<pci_info>\n");
            write_fields(out, PCI_INFO_FIELDS, &coproc.pci_infos[i], "   ", FIELD_WRITING);
            out.print("</pci_info>\n");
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
    // With no table passed, bus positions in an ATI element are not kept, and write has none to
    // emit.
    int retval = parse_vendor(reader, this, COPROC_ATI_FIELDS, FIELD_ATI, "/coproc_ati", nullptr);
    if (retval) return retval;

    int a, b, c;
    // All three numbers are required: "1.4.900" gives 10000000 + 40000 + 900 = 10040900, while
    // "1.4" leaves the number at 0 from the reset.
    if (CALVersion[0] && sscanf(CALVersion, "%d.%d.%d", &a, &b, &c) == 3) {
        cal_version_number =
            (int)((unsigned)a * 10000000u + (unsigned)b * 10000u + (unsigned)c);
    }
    if (coproc.peak_flops == 0) {
        const COPROC_OPENCL& cl = coproc.opencl_prop;
        double estimate;
        // 10 SIMD units, wavefront size 64 and 850 MHz give 10 * 64 * 850 * 5 = 2720000, then
        // 2.72e12. Without a SIMD count the OpenCL units and clock are used, with a factor of 80.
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
    out.print("<coproc_ati>\n");
    write_vendor(out, this, coproc, COPROC_ATI_FIELDS, FIELD_ATI, scheduler_form);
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
    // Vendor 0 sets neither vendor bit, so have_cuda and have_cal elements are passed over here
    // and are not written either.
    int retval = parse_vendor(reader, this, COPROC_INTEL_GPU_FIELDS, 0, "/coproc_intel_gpu", nullptr);
    if (retval) return retval;

    if (coproc.peak_flops == 0) {
        const COPROC_OPENCL& cl = coproc.opencl_prop;
        // The default stands when no compute units were read; otherwise 16 units at 1000 MHz give
        // 16 * 1000 * 8 = 128000, then 1.28e11.
        double estimate = DEFAULT_INTEL_GPU_PEAK_FLOPS;
        if (cl.max_compute_units) {
            estimate = wrapped_product(cl.max_compute_units, cl.max_clock_frequency, 8, 1) * 1e6;
        }
        coproc.peak_flops = estimate > 0 ? estimate : DEFAULT_INTEL_GPU_PEAK_FLOPS;
    }
    // This must follow parse_vendor, which reads the nested OpenCL device. The size is already in
    // bytes and is exact as a double up to 2^53.
    if (coproc.available_ram == 0) coproc.available_ram = (double)coproc.opencl_prop.global_mem_size;
    return 0;
}

void COPROC_INTEL_GPU::write(TEXT_STREAM& out, bool scheduler_form) const {
    out.print("<coproc_intel_gpu>\n");
    write_vendor(out, this, coproc, COPROC_INTEL_GPU_FIELDS, 0, scheduler_form);
    out.print("</coproc_intel_gpu>\n");
}

// ---- container

void COPROCS::reset() {
    // Every slot is cleared, not just those in use, so no data from an earlier parse remains
    // beyond entry_count.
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
        // Set only after a successful parse, so the entry copied below already includes the
        // estimated speed and memory. It is a snapshot: later changes to the vendor record do not
        // reach it. With the CPU in slot 0, seven GPU entries fit.
        const COPROC* added = nullptr;
        if (reader.tag_is("coproc_cuda")) {
            // There is one record per vendor, so a second element of the same kind overwrites it,
            // while the entry added for the first stays in the table. A failed element does not
            // end the container's read.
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
    // A record with count 0 is skipped, whether it was never read or its element gave no count,
    // even though the latter has an entry in the table.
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
        // The vendor text is the one required field; a complete element without it is reported as
        // a syntax error, though the fields read so far stay in place.
        if (reader.tag_is("/opencl_cpu_prop")) return platform_vendor[0] ? 0 : ERR_XML_SYNTAX;
        // Only an error from the nested device ends the read; unknown elements return a result
        // that is not negative and are passed over.
        int retval = read_field(reader, OPENCL_CPU_PROP_FIELDS, this, FIELD_READ_ALL);
        if (retval < 0) return retval;
    }
}

// The nested device goes through write_opencl, so its usage rows are left out here too.
void OPENCL_CPU_PROP::write(TEXT_STREAM& out) const {
    out.print("<opencl_cpu_prop>\n");
    write_fields(out, OPENCL_CPU_PROP_FIELDS, this, "   ", FIELD_WRITING);
    out.print("</opencl_cpu_prop>\n");
}
