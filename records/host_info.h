// The description of the computer that the client hands to the application
// in "<host_info>": identity, CPU, memory, disk, operating system, the
// coprocessors and up to four OpenCL descriptions of the CPU.
#pragma once

#include "common/xml.h"
#include "records/coprocs.h"

enum { HOST_MAX_OPENCL_CPU_PROPS = 4 };

struct HOST_INFO {
    int timezone;
    char domain_name[256];
    char ip_addr[256];
    char host_cpid[64];
    int p_ncpus;
    char p_vendor[256];
    char p_model[256];
    char p_features[1024];  // lower case
    double p_fpops;
    double p_iops;
    double p_membw;
    double p_calculated;
    bool p_vm_extensions_disabled;
    double m_nbytes;
    double m_cache;
    double m_swap;
    double d_total;
    double d_free;
    char os_name[256];
    char os_version[256];
    char product_name[256];  // written, never read
    char mac_address[256];   // written, never read
    char virtualbox_version[256];
    COPROCS coprocs;
    int opencl_cpu_prop_count;
    OPENCL_CPU_PROP opencl_cpu_props[HOST_MAX_OPENCL_CPU_PROPS];

    // Builds the coprocessors (CPU only), clears the OpenCL entries, then clear.
    HOST_INFO();
    // Every field but coprocs and opencl_cpu_props to its reset value;
    // opencl_cpu_prop_count becomes 0.
    void clear();
    // Reads the elements up to "</host_info>". With benchmarks_only set,
    // only the speeds, p_calculated, p_vm_extensions_disabled and host_cpid
    // are taken. OpenCL CPU elements beyond the fourth are read and dropped.
    // 0, or ERR_XML_SYNTAX when the input ends first (fields read stay).
    int parse(XML_READER& reader, bool benchmarks_only);
    // Writes the record; domain_name and ip_addr only with with_network,
    // the coprocessors only with with_coprocs. Returns 0.
    int write(TEXT_STREAM& out, bool with_network, bool with_coprocs) const;
};
