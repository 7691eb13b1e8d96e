// The host's shell under Wine: a Windows process can start a Unix program
// but not wait for it, so the command writes its status into a file that
// is polled. Scratch directories live on Z:, which Wine maps to the host's /.
#include <windows.h>

#include <cstdio>
#include <string>

#include "common/child_process.h"
#include "common/wait.h"
#include "tests/zip/test_zip_support.h"


std::string scratch_root() {
    return running_under_wine() ? "Z:/tmp" : "C:/Windows/Temp";
}

std::string host_path(const std::string& path) {
    std::string p = path;
    if (p.size() >= 2 && (p[0] == 'Z' || p[0] == 'z') && p[1] == ':') p = p.substr(2);
    for (char& c : p) c = c == '\\' ? '/' : c;
    return p;
}

bool host_tools_available() {
    return running_under_wine() && GetFileAttributesA("Z:\\usr\\bin\\zip") != INVALID_FILE_ATTRIBUTES &&
           GetFileAttributesA("Z:\\usr\\bin\\unzip") != INVALID_FILE_ATTRIBUTES;
}

int run_host_shell(const std::string& command) {
    static int counter = 0;
    char status_name[200];
    snprintf(status_name, sizeof status_name, "Z:/tmp/noxta_zip_status_%lu_%d",
             GetCurrentProcessId(), ++counter);
    std::string status_path = status_name;
    std::string unix_status = host_path(status_path);
    DeleteFileA(status_path.c_str());
    std::string script = command + "; echo $? > '" + unix_status + ".tmp' && mv '" + unix_status +
                         ".tmp' '" + unix_status + "'";
    CHILD_PROCESS shell;
    if (!shell.start({"/bin/sh", "-c", script})) return -1;
    shell.release();
    int status = -1;
    wait_until(
        deadline_in(1200),
        [&] {
            FILE* f = fopen(status_path.c_str(), "r");
            if (!f) return false;
            if (fscanf(f, "%d", &status) != 1) status = -1;
            fclose(f);
            DeleteFileA(status_path.c_str());
            return true;
        },
        0.05);
    return status;
}
