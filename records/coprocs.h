// The host's coprocessors as the client describes them in "<coprocs>", and
// OpenCL descriptions of the CPU ("<opencl_cpu_prop>"). Readers fill in the
// derived values (OpenCL version numbers, a peak-speed estimate, a memory
// fallback); writers produce the same form again.
#pragma once

#include <cstdint>

#include "common/xml.h"

// Room in the fixed tables.
enum {
    COPROC_MAX_PCI_INFOS = 64,
    COPROCS_MAX_ENTRIES = 8,  // the CPU entry included
};

// Position of one device on the bus.
struct PCI_INFO {
    int bus_id;
    int device_id;
    int domain_id;
};

// One OpenCL device. Texts are stored as read and written as stored.
struct COPROC_OPENCL {
    char name[256];
    char vendor[256];
    uint32_t vendor_id;
    int available;  // boolean
    uint64_t half_fp_config;
    uint64_t single_fp_config;
    uint64_t double_fp_config;
    int endian_little;  // boolean
    uint64_t execution_capabilities;
    char extensions[1024];
    uint64_t global_mem_size;
    uint64_t local_mem_size;
    uint32_t max_clock_frequency;  // MHz
    uint32_t max_compute_units;
    char opencl_platform_version[64];
    char opencl_device_version[64];
    int opencl_device_version_number;  // derived: major * 100 + minor
    int opencl_driver_revision;        // derived: "(1.25" gives 125
    char opencl_driver_version[32];
    int device_num;
    double peak_flops;
    int is_used;
    double opencl_available_ram;
    int opencl_device_index;

    // Every field zero or empty.
    void clear();
    // Reads the elements up to closing_tag (such as "/coproc_opencl"), then
    // derives the version numbers. 0, or ERR_XML_SYNTAX when the input ends
    // first; fields read by then stay.
    int parse(XML_READER& reader, const char* closing_tag);
    // Writes the element named element_name; the usage lines only when
    // with_usage is set.
    void write(TEXT_STREAM& out, const char* element_name, bool with_usage) const;
};

// The part every coprocessor record shares.
struct COPROC {
    char type[256];  // "CPU", "NVIDIA", "ATI", "intel_gpu"
    int count;
    double peak_flops;
    bool have_cuda;
    bool have_cal;
    bool have_opencl;
    double available_ram;  // bytes
    double req_secs;
    double req_instances;
    double estimated_delay;
    PCI_INFO pci_infos[COPROC_MAX_PCI_INFOS];
    COPROC_OPENCL opencl_prop;

    // Every field zero or empty, type included.
    void clear();
};

// The three vendor records begin alike, with the common part and the
// name, so that one table reads and writes that beginning for each.
struct COPROC_CUDA {
    COPROC coproc;  // type "NVIDIA"
    char name[256];
    int cudaVersion;
    int drvVersion;
    double totalGlobalMem;
    double sharedMemPerBlock;
    int regsPerBlock;
    int warpSize;
    double memPitch;
    int maxThreadsPerBlock;
    int maxThreadsDim[3];
    int maxGridSize[3];
    int clockRate;  // kHz
    double totalConstMem;
    int major;
    int minor;
    double textureAlignment;
    int deviceOverlap;
    int multiProcessorCount;

    void reset();
    // Reads up to "</coproc_cuda>", then estimates peak_flops and
    // available_ram when the element gave none. 0 or ERR_XML_SYNTAX.
    int parse(XML_READER& reader);
    void write(TEXT_STREAM& out, bool scheduler_form) const;
};

struct COPROC_ATI {
    COPROC coproc;  // type "ATI"
    char name[256];
    char CALVersion[50];
    bool atirt_detected;
    bool amdrt_detected;
    int cal_version_number;  // derived from "a.b.c": a*10000000 + b*10000 + c
    int target;
    int localRAM;  // MB
    int uncachedRemoteRAM;
    int cachedRemoteRAM;
    unsigned engineClock;
    int memoryClock;
    int wavefrontSize;
    int numberOfSIMD;
    int doublePrecision;  // 0 or 1
    int pitch_alignment;
    int surface_alignment;
    int maxResource1DWidth;
    int maxResource2DWidth;
    int maxResource2DHeight;

    void reset();
    // Reads up to "</coproc_ati>", then derives cal_version_number and
    // estimates peak_flops and available_ram. 0 or ERR_XML_SYNTAX.
    int parse(XML_READER& reader);
    void write(TEXT_STREAM& out, bool scheduler_form) const;
};

struct COPROC_INTEL_GPU {
    COPROC coproc;  // type "intel_gpu"
    char name[256];
    char version[50];

    void reset();
    // Reads up to "</coproc_intel_gpu>", then estimates peak_flops and
    // available_ram. 0 or ERR_XML_SYNTAX.
    int parse(XML_READER& reader);
    void write(TEXT_STREAM& out, bool scheduler_form) const;
};

// The container: entry 0 is always the CPU; each GPU record read adds a
// copy of its COPROC part, as long as there is room.
struct COPROCS {
    int entry_count;
    COPROC entries[COPROCS_MAX_ENTRIES];
    COPROC_CUDA cuda;
    COPROC_ATI ati;
    COPROC_INTEL_GPU intel_gpu;

    COPROCS() { reset(); }
    // Every entry cleared, the vendor records reset, entry_count 1 (CPU).
    void reset();
    // Reads up to "</coprocs>". A vendor element that cannot be read leaves
    // its record reset and adds no entry; GPU elements beyond the table's
    // room are read but add no entry. 0, or ERR_XML_SYNTAX when the input
    // ends first.
    int parse(XML_READER& reader);
    // Writes the vendor records whose count is not 0; the generic entries
    // are not written.
    void write(TEXT_STREAM& out, bool scheduler_form) const;
};

// An OpenCL description of the CPU.
struct OPENCL_CPU_PROP {
    char platform_vendor[256];
    COPROC_OPENCL opencl_prop;

    void clear();
    // Reads up to "</opencl_cpu_prop>". ERR_XML_SYNTAX when the input ends
    // first or platform_vendor is empty, else 0.
    int parse(XML_READER& reader);
    void write(TEXT_STREAM& out) const;
};
