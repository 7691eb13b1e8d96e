// The ZIP engine reached through argument vectors, as the archive steps hand
// them over: the main routines of the zip and unzip programs, reading the
// options those programs read (single letters, which may be grouped after
// one '-'). argv[argc] is null. Failures are reported on standard error.
#pragma once

#include "zip/zip_engine.h"

// zip: argv[0] is the program name, then options ("-j9q": -j junk paths,
// -q quiet, -0..-9 level) and names in any order; the first name is the
// archive, the rest are the files to add (zip_create_archive). threads is
// the most threads the engine may use.
ZIP_STATUS zip_main(int argc, char* const argv[], int threads = 1);

// unzip: argv[0], options ("-oq": -o overwrite, which is always done, -q
// quiet; "-dDIR" or "-d DIR" the target directory) and the archive name
// (zip_extract_archive). A name after the archive (a member selection) is
// refused with ZIP_BAD_ARGUMENTS. threads as for zip_main.
ZIP_STATUS unzip_main(int argc, char* const argv[], int threads = 1);
