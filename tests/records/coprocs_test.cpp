// The coprocessor records: vendor readers with their derived values and
// estimates, the container's table, the OpenCL readers and the writers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/error_codes.h"
#include "records/coprocs.h"
#include "tests/records/records_test_util.h"

using records_test::printed;
using records_test::XML_INPUT;

namespace {

// Parses text (which starts with the "<coprocs>" tag) into c.
int parse_coprocs(const std::string& text, COPROCS& c) {
    // The coprocs start tag is taken off first, because COPROCS::parse begins with the contents.
    // Without a tag the result is 1, so a test that expects 0 also fails on a badly written
    // sample.
    XML_INPUT in(text);
    if (!in.open_element()) return 1;
    return c.parse(in.reader);
}

std::string written(const COPROCS& c, bool scheduler_form = false) {
    return printed([&](TEXT_STREAM& out) { c.write(out, scheduler_form); });
}

TEST(Coprocs, CudaWithoutPeakFlopsIsEstimatedFromClockAndProcessors) {
    COPROCS c;
    // With no peak_flops element the speed is clock * 1000 * processors * cores * 2, where version
    // 2.1 counts as 48 cores: 900 * 1000 * 16 * 48 * 2 = 1382400000.
    ASSERT_EQ(0, parse_coprocs("<coprocs><coproc_cuda><count>2</count><clockRate>900</clockRate>"
                               "<multiProcessorCount>16</multiProcessorCount><major>2</major>"
                               "<minor>1</minor><totalGlobalMem>1073741824</totalGlobalMem>"
                               "</coproc_cuda></coprocs>",
                               c));
    EXPECT_EQ(2, c.entry_count);
    EXPECT_STREQ("CPU", c.entries[0].type);
    EXPECT_STREQ("NVIDIA", c.entries[1].type);
    EXPECT_EQ(2, c.entries[1].count);
    EXPECT_DOUBLE_EQ(1.3824e9, c.cuda.coproc.peak_flops);
    // The table has its own copy of the speed, so the estimate has to be made before the vendor
    // record is entered there; otherwise the entry would keep 0.
    EXPECT_DOUBLE_EQ(1.3824e9, c.entries[1].peak_flops);
    // No available_ram element: the global memory stands in.
    EXPECT_DOUBLE_EQ(1073741824.0, c.cuda.coproc.available_ram);
    EXPECT_DOUBLE_EQ(-1, c.cuda.coproc.estimated_delay);
}

// One row of the estimates. A given peak speed is kept, as the row with 123.5 shows in spite of
// its clock. Otherwise a CUDA record picks its factors by version: major 1 has 8 cores and 3
// operations, so 2000 * 1000 * 30 * 8 * 3 = 1440000000; the other versions in the table have 2
// operations, with 32, 48 or 192 cores.
struct PEAK_CASE {
    const char* label;
    const char* element;  // the whole vendor element
    // Wrapped values are the product modulo 2^32. With a clock of 1500000 and 16 processors,
    // 1500000 * 1000 * 16 * 48 * 2 is 2304000000000, and taking off 536 * 4294967296 leaves
    // 1897529344. In the OpenCL and SIMD rows the factor 1e6 comes after the wrapping, in floating
    // point.
    double expected;
};

// Integer factors multiply in 32 bits and wrap; the products below are the
// wrapped values.
const PEAK_CASE peak_cases[] = {
    {"cuda major 1: 8 cores, 3 ops",
     "<coproc_cuda><count>1</count><clockRate>2000</clockRate><multiProcessorCount>30"
     "</multiProcessorCount><major>1</major></coproc_cuda>",
     1440000000.0},
    {"cuda major 2 minor 0: 32 cores",
     "<coproc_cuda><count>1</count><clockRate>1000</clockRate><multiProcessorCount>10"
     "</multiProcessorCount><major>2</major><minor>0</minor></coproc_cuda>",
     1000.0 * 1000 * 10 * 32 * 2},
    {"cuda major 6: 192 cores, wraps",
     "<coproc_cuda><count>1</count><clockRate>1733500</clockRate><multiProcessorCount>20"
     "</multiProcessorCount><major>6</major></coproc_cuda>",
     3176349696.0},
    {"cuda major 2 minor 1, wraps",
     "<coproc_cuda><count>1</count><clockRate>1500000</clockRate><multiProcessorCount>16"
     "</multiProcessorCount><major>2</major><minor>1</minor></coproc_cuda>",
     1897529344.0},
    {"cuda product 0 falls back",
     "<coproc_cuda><count>1</count><clockRate>1000</clockRate><major>3</major></coproc_cuda>",
     5e10},
    {"cuda without clock or OpenCL",
     "<coproc_cuda><count>1</count></coproc_cuda>", 5e10},
    {"cuda from OpenCL units, wraps",
     "<coproc_cuda><count>1</count><coproc_opencl><max_compute_units>100000</max_compute_units>"
     "<max_clock_frequency>100000</max_clock_frequency></coproc_opencl></coproc_cuda>",
     1086210048.0 * 1e6},
    {"cuda given peak_flops is kept",
     "<coproc_cuda><count>1</count><peak_flops>123.5</peak_flops><clockRate>900</clockRate>"
     "</coproc_cuda>",
     123.5},
    {"ati from SIMD, wraps",
     "<coproc_ati><count>1</count><numberOfSIMD>64</numberOfSIMD><wavefrontSize>64"
     "</wavefrontSize><engineClock>2000000</engineClock></coproc_ati>",
     2305294336.0 * 1e6},
    {"ati from SIMD",
     "<coproc_ati><count>1</count><numberOfSIMD>32</numberOfSIMD><wavefrontSize>64"
     "</wavefrontSize><engineClock>925</engineClock></coproc_ati>",
     32.0 * 64 * 925 * 5 * 1e6},
    {"ati from OpenCL units, wraps",
     "<coproc_ati><count>1</count><coproc_opencl><max_compute_units>100000</max_compute_units>"
     "<max_clock_frequency>100000</max_clock_frequency></coproc_opencl></coproc_ati>",
     1136082944.0 * 1e6},
    {"ati SIMD product 0 falls back",
     "<coproc_ati><count>1</count><numberOfSIMD>32</numberOfSIMD></coproc_ati>", 5e10},
    {"ati without data", "<coproc_ati><count>1</count></coproc_ati>", 5e10},
    {"intel from OpenCL units",
     "<coproc_intel_gpu><count>1</count><coproc_opencl><max_compute_units>24</max_compute_units>"
     "<max_clock_frequency>1200</max_clock_frequency></coproc_opencl></coproc_intel_gpu>",
     24.0 * 1200 * 8 * 1e6},
    {"intel from OpenCL units, wraps",
     "<coproc_intel_gpu><count>1</count><coproc_opencl><max_compute_units>100000"
     "</max_compute_units><max_clock_frequency>100000</max_clock_frequency></coproc_opencl>"
     "</coproc_intel_gpu>",
     2690588672.0 * 1e6},
    {"intel product 0 falls back",
     "<coproc_intel_gpu><count>1</count><coproc_opencl><max_compute_units>65536"
     "</max_compute_units><max_clock_frequency>65536</max_clock_frequency></coproc_opencl>"
     "</coproc_intel_gpu>",
     4.5e10},
    {"intel without OpenCL", "<coproc_intel_gpu><count>1</count></coproc_intel_gpu>", 4.5e10},
};

// Where the product is 0 or there is nothing to multiply, a fixed guess is used: 5e10 for CUDA and
// ATI, 4.5e10 for Intel. A missing processor count makes the product 0, and so does 65536 * 65536
// * 8, which wraps to exactly 0.
TEST(Coprocs, PeakSpeedEstimates) {
    for (const PEAK_CASE& pc : peak_cases) {
        SCOPED_TRACE(pc.label);
        COPROCS c;
        ASSERT_EQ(0, parse_coprocs(std::string("<coprocs>") + pc.element + "</coprocs>", c));
        ASSERT_EQ(2, c.entry_count);
        // Reads the table's copy, so a row checks the estimate and its way into the table
        // together. The OpenCL rows multiply units and clock by 16 for CUDA, 80 for ATI and 8 for
        // Intel: 100000 * 100000 * 8 is 80000000000, which wraps to 2690588672.
        EXPECT_DOUBLE_EQ(pc.expected, c.entries[1].peak_flops);
    }
}

TEST(Coprocs, AvailableRamFallbacks) {
    COPROCS c;
    // Neither element gives available_ram. ATI falls back on localRAM, which counts megabytes, so
    // 512 becomes 536870912 bytes; Intel takes the OpenCL global memory size, which is in bytes
    // already.
    ASSERT_EQ(0, parse_coprocs("<coprocs><coproc_ati><count>1</count><localRAM>512</localRAM>"
                               "</coproc_ati><coproc_intel_gpu><count>1</count><coproc_opencl>"
                               "<global_mem_size>13679976448</global_mem_size></coproc_opencl>"
                               "</coproc_intel_gpu></coprocs>",
                               c));
    EXPECT_DOUBLE_EQ(512.0 * 1048576, c.ati.coproc.available_ram);
    EXPECT_DOUBLE_EQ(13679976448.0, c.intel_gpu.coproc.available_ram);

    // 4096 MB and more must not wrap to nothing.
    ASSERT_EQ(0, parse_coprocs("<coprocs><coproc_ati><count>1</count><localRAM>4096</localRAM>"
                               "<available_ram>0</available_ram></coproc_ati></coprocs>",
                               c));
    // 4096 * 1048576 is exactly 2^32, which 32-bit arithmetic would turn into 0. The available_ram
    // of 0 in the text counts as not given, so the fallback still applies.
    EXPECT_DOUBLE_EQ(4096.0 * 1048576, c.ati.coproc.available_ram);

    ASSERT_EQ(0, parse_coprocs("<coprocs><coproc_ati><count>1</count><localRAM>512</localRAM>"
                               "<available_ram>1000</available_ram></coproc_ati></coprocs>",
                               c));
    EXPECT_DOUBLE_EQ(1000, c.ati.coproc.available_ram);
}

TEST(Coprocs, CalVersionNumber) {
    struct {
        const char* text;
        // Major * 10000000 + minor * 10000 + the last part: 1.4.1848 gives 10000000 + 40000 +
        // 1848. The number needs its three parts, so 2.1 gives 0 and not a partial value, while
        // the text is kept as read.
        int expected;
    } cases[] = {{"1.4.1848", 10041848}, {"2.1", 0}, {"", 0}, {"x.y.z", 0}};
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.text);
        COPROCS c;
        ASSERT_EQ(0, parse_coprocs(std::string("<coprocs><coproc_ati><count>1</count><CALVersion>") +
                                       tc.text + "</CALVersion></coproc_ati></coprocs>",
                                   c));
        EXPECT_EQ(tc.expected, c.ati.cal_version_number);
        EXPECT_STREQ(tc.text, c.ati.CALVersion);
    }
}

TEST(Coprocs, CudaDimensionTextsAndPciInfos) {
    COPROCS c;
    // The dimensions come as one text. A short one such as 1024 512 fills the first two places and
    // leaves the third at 0. The place in pci_infos follows from the order of the elements, not
    // from the count.
    ASSERT_EQ(0, parse_coprocs("<coprocs><coproc_cuda><count>2</count>"
                               "<maxThreadsDim>1024 512</maxThreadsDim>"
                               "<maxGridSize>2147483647 65535 65535</maxGridSize>"
                               "<pci_info><bus_id>3</bus_id><device_id>1</device_id>"
                               "<domain_id>2</domain_id></pci_info>"
                               "</coproc_cuda></coprocs>",
                               c));
    EXPECT_EQ(1024, c.cuda.maxThreadsDim[0]);
    EXPECT_EQ(512, c.cuda.maxThreadsDim[1]);
    EXPECT_EQ(0, c.cuda.maxThreadsDim[2]);
    EXPECT_EQ(2147483647, c.cuda.maxGridSize[0]);
    EXPECT_EQ(65535, c.cuda.maxGridSize[2]);
    EXPECT_EQ(3, c.cuda.coproc.pci_infos[0].bus_id);
    EXPECT_EQ(1, c.cuda.coproc.pci_infos[0].device_id);
    EXPECT_EQ(2, c.cuda.coproc.pci_infos[0].domain_id);
}

// A dimension text too long for its 256-byte buffer is consumed and leaves
// the numbers as they were, whatever the element before it held; an empty
// one is the number 0 in the first place.
TEST(Coprocs, DimensionTextsThatDoNotFitLeaveTheNumbers) {
    // 256 characters need 257 bytes with the final zero, one more than the buffer has.
    const std::string overlong = "<maxThreadsDim>" + std::string(256, '7') + "</maxThreadsDim>";
    struct {
        const char* label;
        std::string elements;
        // The first row would end with 1 2 3 if the grid text were still in the buffer and were
        // taken for this element's. In the last row the empty text sets just the first place, so 5
        // and 6 stay.
        int dims[3];
    } cases[] = {
        {"after a grid text", "<maxGridSize>1 2 3</maxGridSize>" + overlong, {0, 0, 0}},
        {"after a good text", "<maxThreadsDim>4 5 6</maxThreadsDim>" + overlong, {4, 5, 6}},
        {"alone", overlong, {0, 0, 0}},
        {"empty after a good text", "<maxThreadsDim>4 5 6</maxThreadsDim><maxThreadsDim></maxThreadsDim>",
         {0, 5, 6}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.label);
        COPROCS c;
        // warpSize comes after the samples to show that the overlong text was consumed up to its
        // end tag and reading went on from there.
        ASSERT_EQ(0, parse_coprocs("<coprocs><coproc_cuda><count>1</count>" + tc.elements +
                                       "<warpSize>32</warpSize></coproc_cuda></coprocs>",
                                   c));
        EXPECT_EQ(tc.dims[0], c.cuda.maxThreadsDim[0]);
        EXPECT_EQ(tc.dims[1], c.cuda.maxThreadsDim[1]);
        EXPECT_EQ(tc.dims[2], c.cuda.maxThreadsDim[2]);
        EXPECT_EQ(32, c.cuda.warpSize);
    }
}

TEST(Coprocs, PciInfosBeyondTheTableAreDroppedAndNeverWritten) {
    // The count is larger than the table of 64, so a writer that went by the count alone would run
    // past the end of pci_infos.
    std::string text = "<coprocs><coproc_cuda><count>100</count>";
    for (int i = 0; i < 70; ++i) {
        text += "<pci_info><bus_id>" + std::to_string(i + 1) + "</bus_id></pci_info>";
    }
    text += "<name>after</name></coproc_cuda></coprocs>";
    COPROCS c;
    ASSERT_EQ(0, parse_coprocs(text, c));
    EXPECT_EQ(64, c.cuda.coproc.pci_infos[63].bus_id);
    // The elements that find no place must still be read to their ends, or this name would not be
    // reached.
    EXPECT_STREQ("after", c.cuda.name);

    std::string out = written(c);
    size_t n = 0;
    // The condition moves pos to the next match and the step goes one past it; without the step
    // the same match would be found for ever.
    for (size_t pos = 0; (pos = out.find("<pci_info>", pos)) != std::string::npos; ++pos) ++n;
    EXPECT_EQ(64u, n);
}

TEST(Coprocs, TableHoldsEightEntriesAtMost) {
    std::string text = "<coprocs>";
    // The CPU already holds the first of the eight places, so gpu0 to gpu6 fit. The three after
    // them are read and get no entry, and the parse still succeeds.
    for (int i = 0; i < 10; ++i) {
        text += "<coproc_intel_gpu><count>1</count><name>gpu" + std::to_string(i) +
                "</name></coproc_intel_gpu>";
    }
    text += "</coprocs>";
    COPROCS c;
    ASSERT_EQ(0, parse_coprocs(text, c));
    EXPECT_EQ(COPROCS_MAX_ENTRIES, c.entry_count);
    EXPECT_STREQ("CPU", c.entries[0].type);
    for (int i = 1; i < COPROCS_MAX_ENTRIES; ++i) EXPECT_STREQ("intel_gpu", c.entries[i].type);
    // The vendor record holds the last element read.
    EXPECT_STREQ("gpu9", c.intel_gpu.name);
}

TEST(Coprocs, TruncatedInputFailsAndAddsNoEntry) {
    COPROCS c;
    EXPECT_EQ(ERR_XML_SYNTAX,
              parse_coprocs("<coprocs><coproc_cuda><count>2</count><name>cut", c));
    // A vendor is entered in the table after its element has been read whole, so a cut-off one
    // leaves the CPU entry alone there.
    EXPECT_EQ(1, c.entry_count);
    // The text gave a count of 2 before it broke off, so the record was cleared again on failure.
    // As the writer goes by the count, half a record is not written later. The type survives the
    // clearing.
    EXPECT_EQ(0, c.cuda.coproc.count);
    EXPECT_STREQ("NVIDIA", c.cuda.coproc.type);

    // The inner element lacks its end tag. Its reader looks for that tag and does not stop at the
    // vendor's, so it runs to the end of the input, and its failure becomes that of the whole
    // parse.
    EXPECT_EQ(ERR_XML_SYNTAX, parse_coprocs("<coprocs><coproc_cuda><count>2</count>"
                                            "<coproc_opencl><name>x</name></coproc_cuda>",
                                            c));
    EXPECT_EQ(1, c.entry_count);
}

TEST(Coprocs, UnknownItemsArePassedOver) {
    COPROCS c;
    // The count inside the unknown element must not reach a known record, and that element gets no
    // entry. target stands behind an unknown name to show that reading goes on, and localRAM keeps
    // its 0 because x is no number.
    ASSERT_EQ(0, parse_coprocs("<coprocs>stray<coproc_future><count>9</count></coproc_future>"
                               "<coproc_ati><count>1</count><bogus>1</bogus><target>7</target>"
                               "<localRAM>x</localRAM></coproc_ati></coprocs>",
                               c));
    EXPECT_EQ(2, c.entry_count);
    EXPECT_EQ(7, c.ati.target);
    EXPECT_EQ(0, c.ati.localRAM);
}

TEST(Coprocs, CpuOnlyWritesAnEmptyPair) {
    COPROCS c;
    // The table holds the CPU entry, but the writer goes by the vendor counts, which are 0 here,
    // so just the outer pair of tags is left.
    EXPECT_EQ("    <coprocs>\n    </coprocs>\n", written(c));
}

TEST(Coprocs, IntelGpuWriteFormat) {
    COPROCS c;
    c.intel_gpu.coproc.count = 1;
    strcpy(c.intel_gpu.name, "HD 530");
    strcpy(c.intel_gpu.version, "1.2");
    c.intel_gpu.coproc.available_ram = 1024;
    c.intel_gpu.coproc.peak_flops = 4.5e10;
    // The plain form leaves this field out; the scheduler form writes the request fields between
    // have_opencl and peak_flops. The other two come out with their cleared values, 0 and -1.
    c.intel_gpu.coproc.req_secs = 5;
    // The whole text is compared, indents included: four spaces before the outer tags, none before
    // the vendor's and three before its fields. With have_opencl at 0 there is no OpenCL
    // description.
    EXPECT_EQ("    <coprocs>\n"
              "<coproc_intel_gpu>\n"
              "   <count>1</count>\n"
              "   <name>HD 530</name>\n"
              "   <available_ram>1024.000000</available_ram>\n"
              "   <have_opencl>0</have_opencl>\n"
              "   <peak_flops>45000000000.000000</peak_flops>\n"
              "   <version>1.2</version>\n"
              "</coproc_intel_gpu>\n"
              "    </coprocs>\n",
              written(c));
    std::string sched = written(c, true);
    EXPECT_NE(std::string::npos, sched.find("   <have_opencl>0</have_opencl>\n"
                                            "   <req_secs>5.000000</req_secs>\n"
                                            "   <req_instances>0.000000</req_instances>\n"
                                            "   <estimated_delay>-1.000000</estimated_delay>\n"
                                            "   <peak_flops>"));
}

TEST(Coprocs, SchedulerFormLeavesOutPciInfos) {
    COPROCS c;
    c.cuda.coproc.count = 1;
    std::string plain = written(c, false);
    std::string sched = written(c, true);
    EXPECT_NE(std::string::npos, plain.find("<pci_info>\n   <bus_id>0</bus_id>\n"));
    EXPECT_EQ(std::string::npos, plain.find("<req_secs>"));
    EXPECT_EQ(std::string::npos, sched.find("<pci_info>"));
    EXPECT_NE(std::string::npos, sched.find("<req_secs>"));
}

TEST(Coprocs, WriteReadWriteIsStable) {
    COPROCS c;
    COPROC_CUDA& cuda = c.cuda;
    // Two devices, so that the writer gets as far as pci_infos[1], whose bus number is set below
    // and checked at the end.
    cuda.coproc.count = 2;
    cuda.coproc.have_cuda = true;
    cuda.coproc.have_opencl = true;
    cuda.coproc.available_ram = 8e9;
    cuda.coproc.peak_flops = 8.5e12;
    strcpy(cuda.name, "GeForce");
    cuda.cudaVersion = 12020;
    cuda.drvVersion = 53512;
    cuda.totalGlobalMem = 8e9;
    cuda.sharedMemPerBlock = 49152;
    cuda.regsPerBlock = 65536;
    cuda.warpSize = 32;
    cuda.memPitch = 2147483647;
    cuda.maxThreadsPerBlock = 1024;
    cuda.maxThreadsDim[0] = 1024;
    cuda.maxThreadsDim[1] = 1024;
    cuda.maxThreadsDim[2] = 64;
    cuda.maxGridSize[0] = 2147483647;
    cuda.maxGridSize[1] = 65535;
    cuda.maxGridSize[2] = 65535;
    cuda.clockRate = 1733500;
    cuda.totalConstMem = 65536;
    cuda.major = 6;
    cuda.minor = 1;
    cuda.textureAlignment = 512;
    cuda.deviceOverlap = 1;
    cuda.multiProcessorCount = 20;
    cuda.coproc.pci_infos[1].bus_id = 2;
    COPROC_OPENCL& cl = cuda.coproc.opencl_prop;
    strcpy(cl.name, "GeForce");
    strcpy(cl.vendor, "NVIDIA");
    cl.vendor_id = 4318;
    cl.available = 1;
    // With all 64 bits set, a reader that went through a signed number or a double could not give
    // this value back.
    cl.half_fp_config = 0xFFFFFFFFFFFFFFFFull;
    cl.single_fp_config = 191;
    cl.double_fp_config = 63;
    cl.endian_little = 1;
    cl.execution_capabilities = 1;
    strcpy(cl.extensions, "cl_khr_fp64");
    cl.global_mem_size = 8589934592ull;
    cl.local_mem_size = 49152;
    cl.max_clock_frequency = 1733;
    cl.max_compute_units = 20;
    strcpy(cl.opencl_platform_version, "OpenCL 3.0 CUDA");
    // The reader derives two numbers from this text that are not set in c: 3.0 becomes 300 and
    // 535.12 becomes 53512. They are not written as elements of their own, or the two texts would
    // differ, so they are checked singly at the end.
    strcpy(cl.opencl_device_version, "OpenCL 3.0 CUDA (535.12)");
    strcpy(cl.opencl_driver_version, "535.129.03");

    COPROC_ATI& ati = c.ati;
    ati.coproc.count = 1;
    ati.coproc.have_cal = true;
    strcpy(ati.name, "Tahiti");
    strcpy(ati.CALVersion, "1.4.1848");
    ati.atirt_detected = true;
    ati.amdrt_detected = true;
    ati.target = 20;
    ati.localRAM = 3072;
    ati.engineClock = 1050;
    ati.wavefrontSize = 64;
    ati.numberOfSIMD = 32;
    ati.doublePrecision = 1;
    ati.maxResource2DHeight = 16384;
    // Given values, so that the reader has nothing to estimate.
    ati.coproc.peak_flops = 9e12;
    ati.coproc.available_ram = 3221225472.0;

    c.intel_gpu.coproc.count = 1;
    strcpy(c.intel_gpu.name, "UHD 630");
    strcpy(c.intel_gpu.version, "OpenCL 3.0 NEO");
    c.intel_gpu.coproc.peak_flops = 4.5e10;
    c.intel_gpu.coproc.available_ram = 1e9;

    std::string first = written(c);
    COPROCS again;
    ASSERT_EQ(0, parse_coprocs(first, again));
    EXPECT_EQ(4, again.entry_count);
    // The second text is made from what was read, so a field that is written but lost in reading
    // shows up as a changed or missing line.
    EXPECT_EQ(first, written(again)) << first;
    EXPECT_EQ(1050u, again.ati.engineClock);
    EXPECT_TRUE(again.ati.atirt_detected);
    EXPECT_TRUE(again.ati.amdrt_detected);
    EXPECT_EQ(0xFFFFFFFFFFFFFFFFull, again.cuda.coproc.opencl_prop.half_fp_config);
    EXPECT_EQ(300, again.cuda.coproc.opencl_prop.opencl_device_version_number);
    EXPECT_EQ(53512, again.cuda.coproc.opencl_prop.opencl_driver_revision);
    EXPECT_EQ(2, again.cuda.coproc.pci_infos[1].bus_id);
}

// ---- OpenCL descriptions

int parse_opencl(const std::string& inner, COPROC_OPENCL& cl) {
    XML_INPUT in("<coproc_opencl>" + inner + "</coproc_opencl>");
    if (!in.open_element()) return 1;
    // Cleared before the parse, so that a field which the text does not name is compared with its
    // cleared value and not with whatever the record held.
    cl.clear();
    // The end tag is passed in because the same description appears under two names, coproc_opencl
    // here and opencl_cpu_info inside opencl_cpu_prop.
    return cl.parse(in.reader, "/coproc_opencl");
}

TEST(CoprocOpencl, DerivedVersionNumbers) {
    struct {
        const char* version;
        // Major * 100 + minor, so 1.2 gives 102. The text has to begin with the word OpenCL, which
        // is why Unknown 3.0 gives 0.
        int number;
        // The number after the opening parenthesis times 100: 1800.11 gives 180011, and 2.5 gives
        // 250 even with no closing one. A parenthesis in the very first place does not count, so
        // (1.5) gives 0.
        int revision;
    } cases[] = {
        {"OpenCL 1.1 extra words", 101, 0},
        {"OpenCL 1.2 CUDA (1.25)", 102, 125},
        {"OpenCL 2.0 AMD-APP (1800.11)", 200, 180011},
        {"(1.5) leading parenthesis", 0, 0},
        {"Unknown 3.0 (2.5", 0, 250},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.version);
        COPROC_OPENCL cl;
        ASSERT_EQ(0, parse_opencl(std::string("<opencl_device_version>") + tc.version +
                                      "</opencl_device_version>",
                                  cl));
        EXPECT_EQ(tc.number, cl.opencl_device_version_number);
        EXPECT_EQ(tc.revision, cl.opencl_driver_revision);
    }
}

TEST(CoprocOpencl, FieldsAndLimits) {
    COPROC_OPENCL cl;
    std::string long_version(64, 'v');
    // The vendor id is read as hexadecimal and its low 32 bits are kept, so 0x1000010DE becomes
    // 0x10DE. The overlong version comes second, to find a good one in place.
    ASSERT_EQ(0, parse_opencl("<vendor_id>0x1000010DE</vendor_id><available>1</available>"
                              "<global_mem_size>18446744073709551615</global_mem_size>"
                              "<opencl_device_version>OpenCL 1.0</opencl_device_version>"
                              "<opencl_device_version>" + long_version +
                                  "</opencl_device_version>"
                                  "<is_used>1</is_used><device_num>3</device_num>"
                                  "<opencl_available_ram>5e9</opencl_available_ram>"
                                  "<opencl_device_index>2</opencl_device_index>",
                              cl));
    EXPECT_EQ(0x10DEu, cl.vendor_id);
    EXPECT_EQ(1, cl.available);
    EXPECT_EQ(18446744073709551615ull, cl.global_mem_size);
    // The 64-character version does not fit and is not stored.
    EXPECT_STREQ("OpenCL 1.0", cl.opencl_device_version);
    EXPECT_EQ(3, cl.device_num);
    EXPECT_EQ(2, cl.opencl_device_index);

    // With true the writer adds the fields about the device's use after the others. The text gave
    // no peak_flops, so its cleared 0 is written.
    std::string with_usage = printed([&](TEXT_STREAM& out) { cl.write(out, "x", true); });
    EXPECT_NE(std::string::npos, with_usage.find("      <is_used>1</is_used>\n"
                                                 "      <device_num>3</device_num>\n"
                                                 "      <peak_flops>0.000000</peak_flops>\n"
                                                 "      <opencl_available_ram>5000000000.000000"
                                                 "</opencl_available_ram>\n"
                                                 "      <opencl_device_index>2"
                                                 "</opencl_device_index>\n   </x>\n"));
    std::string without = printed([&](TEXT_STREAM& out) { cl.write(out, "x", false); });
    EXPECT_EQ(0u, without.find("   <x>\n      <name></name>\n      <vendor></vendor>\n"
                               "      <vendor_id>4318</vendor_id>\n"));
    EXPECT_EQ(std::string::npos, without.find("is_used"));
}

TEST(CoprocOpencl, EndOfInputFails) {
    XML_INPUT in("<coproc_opencl><name>x</name>");
    ASSERT_TRUE(in.open_element());
    COPROC_OPENCL cl;
    cl.clear();
    // Unlike the CUDA record after a failed read, this one keeps the name it had read, so the
    // result is the sign of the failure.
    EXPECT_EQ(ERR_XML_SYNTAX, cl.parse(in.reader, "/coproc_opencl"));
    EXPECT_STREQ("x", cl.name);
}

TEST(OpenclCpuProp, NeedsAPlatformVendor) {
    {
        // The description inside is complete, so the empty vendor alone makes the read fail.
        XML_INPUT in("<opencl_cpu_prop><platform_vendor></platform_vendor><opencl_cpu_info>"
                     "<name>cpu</name></opencl_cpu_info></opencl_cpu_prop>");
        ASSERT_TRUE(in.open_element());
        OPENCL_CPU_PROP p;
        EXPECT_EQ(ERR_XML_SYNTAX, p.parse(in.reader));
    }
    XML_INPUT in("<opencl_cpu_prop><platform_vendor>PoCL</platform_vendor><opencl_cpu_info>"
                 "<name>cpu</name><opencl_device_version>OpenCL 3.0 (1.25)"
                 "</opencl_device_version></opencl_cpu_info></opencl_cpu_prop><next/>");
    ASSERT_TRUE(in.open_element());
    OPENCL_CPU_PROP p;
    ASSERT_EQ(0, p.parse(in.reader));
    // The reader has to stop right behind its own end tag, so that whoever called it finds the
    // next element untouched.
    EXPECT_EQ("next/", in.next());
    EXPECT_STREQ("PoCL", p.platform_vendor);
    EXPECT_STREQ("cpu", p.opencl_prop.name);
    EXPECT_EQ(125, p.opencl_prop.opencl_driver_revision);

    std::string out = printed([&](TEXT_STREAM& o) { p.write(o); });
    EXPECT_EQ(0u, out.find("<opencl_cpu_prop>\n   <platform_vendor>PoCL</platform_vendor>\n"
                           "   <opencl_cpu_info>\n      <name>cpu</name>\n"));
    EXPECT_NE(std::string::npos, out.find("   </opencl_cpu_info>\n</opencl_cpu_prop>\n"));
}

}  // namespace
