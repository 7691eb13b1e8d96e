// The table of the system's error codes with their names and texts.
#include "common/error_codes.h"

namespace {

// One row of the table. text is "" rather than null where a code has none, because the lookups
// hand it to the caller as it is.
struct ERROR_CODE_ENTRY {
    int code;
    const char* name;
    const char* text;
};

// Searched from the top, so the order of rows does not matter as long as each code has one row. A
// code added to the enum needs a row here, or it counts as unknown.
const ERROR_CODE_ENTRY error_table[] = {
    {ERR_MALLOC_FAILED, "ERR_MALLOC_FAILED", "malloc() failed"},
    {ERR_WRITE_FAILED, "ERR_WRITE_FAILED", "write() failed"},
    {ERR_FOPEN_FAILED, "ERR_FOPEN_FAILED", "fopen() failed"},
    {ERR_UNLINK_FAILED, "ERR_UNLINK_FAILED", "unlink() failed"},
    {ERR_XML_SYNTAX, "ERR_XML_SYNTAX", "unexpected XML tag or syntax"},
    {ERR_NULL_POINTER, "ERR_NULL_POINTER", "unexpected null pointer"},
    {ERR_BUFFER_OVERFLOW, "ERR_BUFFER_OVERFLOW", "buffer overflow"},
    {ERR_THREAD_FAILURE, "ERR_THREAD_FAILURE", "thread failure"},
    {ERR_GETRUSAGE_FAILED, "ERR_GETRUSAGE_FAILED", "getrusage() failed"},
    {ERR_READDIR_FAILED, "ERR_READDIR_FAILED", "readdir() failed"},
    {ERR_EXEC_FAILED, "ERR_EXEC_FAILED", "exec() failed"},
    {ERR_NOT_FOUND, "ERR_NOT_FOUND", "not found"},
    {ERR_INVALID_PARAM, "ERR_INVALID_PARAM", "invalid parameter"},
    {ERR_NO_OPTION, "ERR_NO_OPTION", "no option"},
    {ERR_ABORTED_VIA_GUI, "ERR_ABORTED_VIA_GUI", "result aborted via GUI"},
    // Has a name but no text of its own.
    {ERR_DUPLICATE_ENTRY, "ERR_DUPLICATE_ENTRY", ""},
};

// Null for a code without a row, which includes 0, success.
const ERROR_CODE_ENTRY* find_entry(int code) {
    for (const ERROR_CODE_ENTRY& e : error_table) {
        if (e.code == code) return &e;
    }
    return nullptr;
}

}  // namespace

// The result is a string literal, valid for the whole run and not to be freed.
const char* error_code_text(int code) {
    const ERROR_CODE_ENTRY* e = find_entry(code);
    return e ? e->text : "";
}

const char* error_code_name(int code) {
    const ERROR_CODE_ENTRY* e = find_entry(code);
    return e ? e->name : "";
}
