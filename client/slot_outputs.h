// What a finished run leaves to look at: the members of the output archive
// and the last lines of a log. Any thread may call these.
#pragma once

#include <string>
#include <vector>

#include "zip/zip_engine.h"

// Lists the members of the ZIP archive at path in directory order. True on
// success; false with error set ("missing", or what is wrong with it).
bool list_archive_members(const std::string& path, std::vector<ZIP_MEMBER_INFO>& members, std::string& error);

// The physical path of a logical file name of the slot: through its
// soft-link file when it is one (a relative target is relative to the slot,
// as for the wrapper, whose current directory it is), else slot/name (an
// absolute name as it is). through_link, when given, tells which.
std::string slot_physical_path(const std::string& slot, const std::string& name, bool* through_link = nullptr);

// The logical name of the output archive that the slot's job.xml names
// (read as the wrapper reads it, quietly); empty when it names none or
// cannot be read.
std::string job_output_archive(const std::string& slot);

// The last count lines of the text file at path (carriage returns and the
// final line end dropped, each line cut to 300 bytes). Empty when the file
// is missing or empty.
std::vector<std::string> last_lines(const std::string& path, size_t count);
