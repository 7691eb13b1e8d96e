#include "wrapper/archive.h"

#include <cstdio>
#include <cstring>

#include "common/error_codes.h"
#include "common/files.h"
#include "common/log.h"
#include "common/strings.h"
#include "records/resolve_name.h"
#include "link/slot_files.h"
#include "link/wrapper_log_lines.h"
#include "regex/regex.h"
#include "wrapper/zip_arguments.h"

namespace {

const char* const INITIAL_FILE_LIST_TEMP = "initial_file_list_temp";
const char* const TEMP_ZIP = "temp.zip";
// Each argument of the ZIP engine fits 259 characters.
const size_t ZIP_ARG_SIZE = 260;
const size_t NAME_SIZE = 256;

bool listed(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& n : names) {
        if (n == name) return true;
    }
    return false;
}

// True when path is a file that cannot be opened for reading even after the
// file retries: another program (a scanner, a backup) holds it.
bool held_by_another_program(const char* path) {
    if (!is_regular_file(path)) return false;
    FILE* f = noxta_open_file(path, "rb");
    if (!f) return true;
    fclose(f);
    return false;
}

}  // namespace

const char* const INITIAL_FILE_LIST = "initial_file_list";

void list_slot_directory(std::vector<std::string>& names) {
    DIR_CURSOR* cursor = dir_open(".");
    if (!cursor) return;
    char name[NAME_SIZE];
    while (dir_next_entry(name, cursor, sizeof(name)) == 0) names.push_back(name);
    dir_release(cursor);
}

int unpack_inputs(const std::vector<std::string>& unzip_inputs, int threads) {
    // Before the first start has recorded its files, an archive that is not
    // there is not one unpacked earlier: most likely a name mistyped.
    bool first_start = !path_exists(INITIAL_FILE_LIST);
    for (const std::string& logical : unzip_inputs) {
        if (!path_exists(logical.c_str())) {
            if (first_start) log_line(ARCHIVE_SKIPPED_LINE, logical.c_str());
            continue;
        }
        std::string physical;
        noxta_resolve_name(logical.c_str(), physical);
        if (held_by_another_program(physical.c_str())) {
            fprintf(stderr, "can't open %s for reading: another program holds it\n", physical.c_str());
            return ERR_FOPEN_FAILED;
        }
        ZIP_STATUS status = noxta_zip(ARCHIVE_EXTRACT, physical, nullptr, threads);
        if (status != ZIP_OK) {
            fprintf(stderr, "noxta_unzip() error: %d\n", status);
            return status;
        }
        int retval = noxta_delete_file(logical.c_str());
        if (retval) fprintf(stderr, "noxta_delete_file() error: %d\n", retval);
    }
    return 0;
}

int record_initial_files(const std::vector<std::string>& not_initial, const std::vector<std::string>& to_come) {
    std::vector<std::string> names;
    list_slot_directory(names);
    for (const std::string& name : to_come) {
        if (!listed(names, name)) names.push_back(name);
    }
    FILE* f = noxta_open_file(INITIAL_FILE_LIST_TEMP, "w");
    if (!f) {
        // Without the list every file of the slot would count as output.
        fprintf(stderr, "can't create %s\n", INITIAL_FILE_LIST_TEMP);
        return ERR_FOPEN_FAILED;
    }
    bool written = true;
    for (const std::string& name : names) {
        if (!listed(not_initial, name)) written = fprintf(f, "%s\n", name.c_str()) > 0 && written;
    }
    // A cut list would let initial files pass for outputs.
    if (fclose(f) != 0 || !written) {
        fprintf(stderr, "can't write %s\n", INITIAL_FILE_LIST_TEMP);
        noxta_delete_file(INITIAL_FILE_LIST_TEMP);
        return ERR_WRITE_FAILED;
    }
    int retval = noxta_rename(INITIAL_FILE_LIST_TEMP, INITIAL_FILE_LIST);
    if (retval) {
        fprintf(stderr, "noxta_rename() error: %d\n", retval);
        return retval;
    }
    return 0;
}

bool read_initial_file_list(std::vector<std::string>& names) {
    FILE* f = noxta_open_file(INITIAL_FILE_LIST, "r");
    if (!f) return !is_regular_file(INITIAL_FILE_LIST);
    char line[NAME_SIZE];
    while (fgets(line, sizeof(line), f)) {
        trim_whitespace(line);
        names.push_back(line);
    }
    fclose(f);
    return true;
}

int select_output_files(const ZIP_OUTPUT& zip_output, std::vector<std::string>& names) {
    // Read as empty, the list would let every file of the slot pass for an output.
    std::vector<std::string> initial;
    if (!read_initial_file_list(initial)) {
        fprintf(stderr, "can't open %s for reading: another program holds it\n", INITIAL_FILE_LIST);
        return ERR_FOPEN_FAILED;
    }
    std::vector<std::string> entries;
    list_slot_directory(entries);
    for (const std::string& entry : entries) {
        // The archive being built is never its own member, the lock file is
        // held open without sharing until the process ends (Windows could
        // not read it), and the task bookkeeping is the wrapper's own.
        if (entry == TEMP_ZIP || entry == LOCKFILE_NAME || entry == TASK_GROUPS_FILE) continue;
        if (listed(initial, entry)) continue;
        for (size_t i = 0; i < zip_output.patterns.size(); i++) {
            MATCH_PAIR whole;
            int r = regexec(zip_output.patterns[i].get(), entry.c_str(), 1, &whole);
            if (r == 1) {
                names.push_back(entry);
                break;
            }
            // Whether the file is output is not known: packing cannot go on.
            if (r < 0) {
                char why[128];
                re_error_text(r, nullptr, why, sizeof(why));
                fprintf(stderr, "output pattern %s failed on file %s: %s\n",
                        i < zip_output.pattern_texts.size() ? zip_output.pattern_texts[i].c_str() : "?",
                        entry.c_str(), why);
                return r;
            }
        }
    }
    return 0;
}

int pack_outputs(const ZIP_OUTPUT& zip_output, int threads) {
    const std::string& zipfilename = zip_output.zipfilename;
    if (zipfilename.empty()) return 0;
    if (path_exists(zipfilename.c_str())) return 0;
    std::vector<std::string> names;
    int failed = select_output_files(zip_output, names);
    if (failed) return failed;
    ZIP_STATUS status = noxta_zip(ARCHIVE_CREATE, TEMP_ZIP, &names, threads);
    if (status != ZIP_OK) {
        fprintf(stderr, "noxta_zip() failed: %d\n", status);
        return status;
    }
    std::string physical;
    noxta_resolve_name(zipfilename.c_str(), physical);
    int retval = noxta_rename(TEMP_ZIP, physical.c_str());
    if (retval) {
        fprintf(stderr, "failed to rename temp.zip: %d\n", retval);
        return retval;
    }
    return 0;
}

ZIP_STATUS noxta_zip(int op, std::string archive, const std::vector<std::string>* files, int threads) {
    size_t n = files ? files->size() : 0;
    std::vector<std::string> words;
    if (op == ARCHIVE_CREATE) {
        words.push_back("zip");
        words.push_back("-j9q");
        words.push_back(archive);
        for (size_t i = 0; i < n; i++) words.push_back((*files)[i]);
    } else {
        words.push_back("unzip");
        words.push_back("-oq");
        words.push_back(archive);
        if (n == 1) words.push_back("-d" + (*files)[0]);
    }
    // A cut name would name another file: refuse it instead.
    for (const std::string& w : words) {
        if (w.size() >= ZIP_ARG_SIZE) {
            fprintf(stderr, "noxta_zip(): name longer than %d characters: %s\n", (int)ZIP_ARG_SIZE - 1, w.c_str());
            return ZIP_BAD_ARGUMENTS;
        }
    }
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    int argc = (int)words.size();
    if (op == ARCHIVE_CREATE) {
        // Always built afresh: a stale archive of an interrupted run goes.
        if (path_exists(archive.c_str())) noxta_delete_file(archive.c_str());
        return zip_main(argc, argv.data(), threads);
    }
    if (!path_exists(archive.c_str())) return ZIP_ARCHIVE_MISSING;
    return unzip_main(argc, argv.data(), threads);
}
