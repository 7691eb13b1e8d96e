// The archive steps: input archives unpacked before the first task, the
// files present at the first start, and the output archive after the last.
// Each step ends the process with status 1 when it fails.
#pragma once

#include <string>
#include <vector>

#include "zip/zip_engine.h"

enum { ARCHIVE_EXTRACT = 0, ARCHIVE_CREATE = 1 };

// Extracts each unzip_input that still has its logical name, then deletes
// that name (a soft link goes, the archive it names stays).
void unpack_inputs();
// Writes initial_file_list: every entry of the slot directory now.
void record_initial_files();
// Packs the selected files into "temp.zip" and moves it to the output
// archive's name; nothing when there is no output or it exists already.
void pack_outputs();

// The lines of initial_file_list, trimmed; empty when it cannot be opened.
void read_initial_file_list(std::vector<std::string>& names);
// The entries of the slot that were not there at the first start and whose
// names a pattern of the zip output matches, in listing order.
void select_output_files(std::vector<std::string>& names);

// Hands the ZIP engine the argument vector of zip ("-j9q", archive, files)
// or unzip ("-oq", archive, and "-dDIR" when files holds one directory).
// 0 on success; 2 when the archive to extract does not exist.
ZIP_STATUS noxta_zip(int op, std::string archive, const std::vector<std::string>* files = nullptr);
