/*
 * Turns zip and unzip style argument vectors into option structures and hands them to the archive
 * engine. Each routine reads its whole vector before calling the engine, so a bad argument returns
 * ZIP_BAD_ARGUMENTS with no archive work begun. The two routines share no state.
 */
#include "wrapper/zip_arguments.h"

#include <cstring>
#include <vector>

#include "zip/zip_report.h"

ZIP_STATUS zip_main(int argc, char* const argv[], int threads) {
    ZIP_CREATE_OPTIONS options;
    options.threads = threads;
    const char* archive = nullptr;
    std::vector<const char*> files;
    for (int i = 1; i < argc && argv[i]; ++i) {
        const char* arg = argv[i];
        // A lone "-" and an empty string count as names, not options.
        if (arg[0] != '-' || arg[1] == '\0') {
            if (!archive) {
                archive = arg;
            } else {
                files.push_back(arg);
            }
            continue;
        }
        for (const char* c = arg + 1; *c; ++c) {
            if (*c >= '0' && *c <= '9') {
                // The last digit wins: "-j19" sets junk_paths, then level 1, then level 9.
                options.level = *c - '0';
            } else if (*c == 'j') {
                options.junk_paths = true;
            } else if (*c == 'q') {
                options.quiet = true;
            } else {
                zip_report("zip", archive ? archive : "-", nullptr, 0, "unknown option -%c", *c);
                return ZIP_BAD_ARGUMENTS;
            }
        }
    }
    if (!archive) {
        zip_report("zip", "-", nullptr, 0, "no archive name given");
        return ZIP_BAD_ARGUMENTS;
    }
    // The list may be empty here, since only the archive name is required; its pointers still
    // refer to argv's strings.
    return zip_create_archive(archive, files.data(), (int)files.size(), options);
}

ZIP_STATUS unzip_main(int argc, char* const argv[], int threads) {
    ZIP_EXTRACT_OPTIONS options;
    options.threads = threads;
    const char* archive = nullptr;
    for (int i = 1; i < argc && argv[i]; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-' || arg[1] == '\0') {
            if (archive) {
                // Extracting only some members is not offered.
                zip_report("unzip", archive, arg, strlen(arg), "member selection is not supported");
                return ZIP_BAD_ARGUMENTS;
            }
            archive = arg;
            continue;
        }
        for (const char* c = arg + 1; *c; ++c) {
            if (*c == 'o') {
                // Existing files are always overwritten.
            } else if (*c == 'q') {
                options.quiet = true;
            } else if (*c == 'd') {
                // "-dDIR", or "-d DIR".
                if (c[1]) {
                    // The rest of the word is the directory: "-qdout" sets quiet, then the target
                    // "out".
                    options.target = c + 1;
                } else if (i + 1 < argc && argv[i + 1]) {
                    // Advancing i keeps the outer loop from taking the directory as the archive
                    // name. The word is taken even if it starts with '-'.
                    options.target = argv[++i];
                } else {
                    zip_report("unzip", archive ? archive : "-", nullptr, 0,
                               "option -d needs a directory");
                    return ZIP_BAD_ARGUMENTS;
                }
                // Without this, the letters of "-dout" after the d would be read as options, and
                // 'u' refused.
                break;
            } else {
                zip_report("unzip", archive ? archive : "-", nullptr, 0, "unknown option -%c", *c);
                return ZIP_BAD_ARGUMENTS;
            }
        }
    }
    if (!archive) {
        zip_report("unzip", "-", nullptr, 0, "no archive name given");
        return ZIP_BAD_ARGUMENTS;
    }
    return zip_extract_archive(archive, options);
}
