// Reading cost of the XML reader on the files the wrapper reads at start-up:
// a job file of 1,000 tasks and an init_data.xml. Bytes per second are
// reported, so the time per kilobyte is 1024 / that figure.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "records/app_init_data.h"
#include "job/job_file.h"

namespace {

// Builds the job text in memory. The index i goes into each task's names and STEP value, so no two
// tasks are alike. The count n must match the task count the benchmark checks after parsing.
std::string job_with_tasks(int n) {
    std::string xml = "<?xml version=\"1.0\"?>\n<job_desc>\n";
    for (int i = 0; i < n; i++) {
        xml += "  <task>\n    <application>worker_" + std::to_string(i) + "</application>\n";
        xml += "    <command_line>--input in_" + std::to_string(i) + ".dat --threads $NTHREADS -v</command_line>\n";
        xml += "    <stdout_filename>out_" + std::to_string(i) + ".txt</stdout_filename>\n";
        xml += "    <setenv>STEP=" + std::to_string(i) + "</setenv>\n";
        xml += "    <fraction_done_filename>fraction_done</fraction_done_filename>\n";
        xml += "    <weight>1.5</weight>\n    <time_limit>3600</time_limit>\n  </task>\n";
    }
    xml += "  <zip_output><zipfilename>out.zip</zipfilename><filename>\\.txt$</filename></zip_output>\n";
    xml += "</job_desc>\n";
    return xml;
}

// The stream is left positioned at the end of the text, so a caller must rewind before reading.
// The caller also owns it, and fclose deletes the temporary file.
FILE* file_with(const std::string& text) {
    FILE* f = tmpfile();
    fwrite(text.data(), 1, text.size(), f);
    return f;
}

void BM_JobFileOf1000Tasks(benchmark::State& state) {
    std::string xml = job_with_tasks(1000);
    FILE* f = file_with(xml);
    JOB_MACROS macros;
    macros.nthreads = 4;
    for (auto _ : state) {
        // Needed on the first pass too: C requires repositioning between writing and reading the
        // same stream.
        rewind(f);
        // A fresh object each pass keeps the count check to this pass's tasks; its construction
        // and destruction are part of the measured time.
        JOB_DESC job;
        int retval = read_job_stream(f, job, macros);
        if (retval != 0 || job.tasks.size() != 1000) state.SkipWithError("job file did not read");
        benchmark::DoNotOptimize(job.tasks.data());
    }
    fclose(f);
    // Total over all passes: 10 iterations of a 300,000-byte text count as 3,000,000 bytes.
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)xml.size());
    state.counters["bytes"] = (double)xml.size();
}
BENCHMARK(BM_JobFileOf1000Tasks)->Unit(benchmark::kMillisecond);

void BM_InitDataFile(benchmark::State& state) {
    std::string path = std::string(NOXTA_SOURCE_DIR) + "/tests/records/fixtures/init_data.xml";
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        state.SkipWithError("no init_data.xml fixture");
        return;
    }
    // Binary mode makes the end offset a byte count; the rewind in the loop undoes this seek.
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    for (auto _ : state) {
        rewind(f);
        APP_INIT_DATA aid;
        int retval = parse_init_data_file(f, aid);
        if (retval != 0) state.SkipWithError("init data did not read");
        benchmark::DoNotOptimize(aid.project_dir);
    }
    fclose(f);
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)size);
    state.counters["bytes"] = (double)size;
}
BENCHMARK(BM_InitDataFile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
