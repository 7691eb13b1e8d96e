// The archive steps: input archives unpacked before the first task, the
// files present at the first start, and the output archive after the last.
// Each step returns 0, or after its message a non-zero status; the job then
// ends at once with status 1. ERR_FOPEN_FAILED from unpacking or packing
// says that a file the step must read (an input archive, the initial list)
// is there but another program held it past the file retries: the step may
// succeed at a later start.
#pragma once

#include <string>
#include <vector>

#include "job/job_file.h"
#include "zip/zip_engine.h"

enum { ARCHIVE_EXTRACT = 0, ARCHIVE_CREATE = 1 };

// Extracts each of unzip_inputs that still has its logical name, then
// deletes that name (a soft link goes, the archive it names stays). The
// status is the engine's. threads: the most the engine may use (--nthreads).
int unpack_inputs(const std::vector<std::string>& unzip_inputs, int threads = 1);

extern const char* const INITIAL_FILE_LIST;  // "initial_file_list"

// Writes initial_file_list (whole, by a rename): every entry of the slot
// directory now, except the names in not_initial (which then count as
// outputs), and the names of to_come, files the start makes next that
// count as initial.
int record_initial_files(const std::vector<std::string>& not_initial,
                         const std::vector<std::string>& to_come = {});

// Packs the files select_output_files picks into "temp.zip" and moves it to
// the output archive's name; nothing when there is no output archive or its
// logical name exists already. threads as for unpack_inputs.
int pack_outputs(const ZIP_OUTPUT& zip_output, int threads = 1);

// The names of the slot directory, in listing order.
void list_slot_directory(std::vector<std::string>& names);

// The lines of initial_file_list, trimmed; none when it is not there. False
// when it is there but cannot be opened even after the file retries (another
// program holds it): names then stay as they were.
bool read_initial_file_list(std::vector<std::string>& names);

// The entries of the slot that were not there at the first start and whose
// names a pattern of zip_output matches, in listing order. The archive being
// built, the lock file and the wrapper's task bookkeeping never are. 0, or
// the pattern engine's error (after a message naming the pattern and the
// file) when a search fails, such as one past the engine's step budget:
// packing then fails. ERR_FOPEN_FAILED when the initial list is there but
// another program holds it.
int select_output_files(const ZIP_OUTPUT& zip_output, std::vector<std::string>& names);

// Hands the ZIP engine the argument vector of zip ("-j9q", archive, files)
// or unzip ("-oq", archive, and "-dDIR" when files holds one directory).
// ZIP_OK on success; ZIP_ARCHIVE_MISSING when the archive to extract does
// not exist. threads: the most threads the engine may use.
ZIP_STATUS noxta_zip(int op, std::string archive, const std::vector<std::string>* files = nullptr,
                     int threads = 1);
