// The system's error codes: negative 32-bit integers, 0 for success.
#pragma once

enum {
    ERR_MALLOC_FAILED = -101,
    ERR_WRITE_FAILED = -103,
    ERR_FOPEN_FAILED = -108,
    ERR_UNLINK_FAILED = -110,
    ERR_XML_SYNTAX = -112,
    ERR_NULL_POINTER = -116,
    ERR_BUFFER_OVERFLOW = -118,
    ERR_THREAD_FAILURE = -124,
    ERR_GETRUSAGE_FAILED = -132,
    ERR_READDIR_FAILED = -143,
    ERR_EXEC_FAILED = -148,
    ERR_NOT_FOUND = -161,
    ERR_INVALID_PARAM = -178,
    ERR_NO_OPTION = -191,
    ERR_ABORTED_VIA_GUI = -197,
    ERR_DUPLICATE_ENTRY = -220,
};

// The text that names a code's meaning, such as "fopen() failed" for -108.
// Codes without a text (ERR_DUPLICATE_ENTRY, unknown codes) give "".
const char* error_code_text(int code);

// The code's name, such as "ERR_FOPEN_FAILED"; "" for an unknown code.
const char* error_code_name(int code);
