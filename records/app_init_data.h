// The contents of init_data.xml, which the client writes into a slot before
// it starts an application there: who the application runs for, versions,
// directories, limits, the checkpoint period, the share of the progress
// range, the GPU it was given, and the host, proxy and preference records.
#pragma once

#include <cstdio>

#include "records/global_prefs.h"
#include "records/host_info.h"
#include "records/proxy_info.h"

struct APP_INIT_DATA {
    int major_version;
    int minor_version;
    int release;
    int app_version;
    char app_name[256];
    char symstore[256];
    char acct_mgr_url[256];
    // Heap text owned by the record (malloc), or null. As read, it is the
    // whole element, from "<project_preferences>\n" to
    // "</project_preferences>\n".
    char* project_preferences;
    int userid;
    int teamid;
    int hostid;
    char user_name[256];
    char team_name[256];
    char project_dir[256];
    char noxta_dir[256];
    char wu_name[256];
    char result_name[256];
    char authenticator[256];  // secret: carried and written, never shown
    int slot;
    int client_pid;
    double user_total_credit;
    double user_expavg_credit;
    double host_total_credit;
    double host_expavg_credit;
    double resource_share_fraction;
    HOST_INFO host_info;
    PROXY_INFO proxy_info;
    GLOBAL_PREFS global_prefs;
    double starting_elapsed_time;  // seconds
    bool using_sandbox;
    double rsc_fpops_est;
    double rsc_fpops_bound;
    double rsc_memory_bound;
    double rsc_disk_bound;
    double computation_deadline;
    double fraction_done_start;
    double fraction_done_end;
    char gpu_type[64];
    int gpu_device_num;
    int gpu_opencl_dev_index;
    double gpu_usage;
    double ncpus;
    bool vbox_window;
    double checkpoint_period;  // seconds
    char comm_obj_name[256];   // names the slot's shared-memory segment
    double wu_cpu_time;        // seconds

    APP_INIT_DATA();
    ~APP_INIT_DATA();
    // The record owns its project preferences: copy with copy().
    APP_INIT_DATA(const APP_INIT_DATA&) = delete;
    APP_INIT_DATA& operator=(const APP_INIT_DATA&) = delete;

    // Every field to its cleared value (gpu_device_num and
    // gpu_opencl_dev_index -1, comm_obj_name all zero bytes, the nested
    // records cleared or at their defaults). project_preferences becomes
    // null without being freed: free it first.
    void clear();
    // Frees project_preferences and sets it to null.
    void free_project_preferences();
    // Every field of from, with a duplicate of its project preferences that
    // this record owns (its own are freed first). 0, or ERR_MALLOC_FAILED
    // with project_preferences null.
    int copy(const APP_INIT_DATA& from);
};

// Reads an open init_data.xml into aid: frees and clears it first, then
// fraction_done_start 0 and fraction_done_end 1.0 unless the file says
// otherwise. 0; ERR_XML_SYNTAX (with a message on standard error) without
// the root element or its end tag; or the code of bad global preferences.
// Fields read before a failure stay. Secrets are never printed.
int parse_init_data_file(FILE* file, APP_INIT_DATA& aid);
// The same from any stream (a file or memory).
int parse_init_data_file(TEXT_STREAM& in, APP_INIT_DATA& aid);

// Writes aid in the format parse_init_data_file reads; empty texts are left
// out. Returns 0.
int emit_init_data_file(FILE* file, const APP_INIT_DATA& aid);
int emit_init_data_file(TEXT_STREAM& out, const APP_INIT_DATA& aid);

// Opens path for reading (with the retries of noxta_open_file), parses it
// into aid and closes it. ERR_FOPEN_FAILED, without a message and with aid
// untouched, when it cannot be opened; else parse_init_data_file's result.
int read_init_data_file(const char* path, APP_INIT_DATA& aid);
