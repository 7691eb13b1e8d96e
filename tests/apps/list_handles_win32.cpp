// Writes what each open handle of this process refers to, one a line, to
// the file named by its argument: "mapping" for a file mapping, "file PATH"
// for a disk file, "other" for the rest.
#include <cstdio>
#include <string>
#include <windows.h>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::string text;
    // Handle values are multiples of 4; a process of this size has few.
    for (uintptr_t value = 4; value < 0x10000; value += 4) {
        HANDLE h = (HANDLE)value;
        DWORD flags;
        if (!GetHandleInformation(h, &flags)) continue;
        void* view = MapViewOfFile(h, FILE_MAP_READ, 0, 0, 0);
        if (view) {
            UnmapViewOfFile(view);
            text += "mapping\n";
            continue;
        }
        char path[MAX_PATH * 2];
        if (GetFileType(h) == FILE_TYPE_DISK && GetFinalPathNameByHandleA(h, path, sizeof(path), 0) > 0) {
            text += std::string("file ") + path + "\n";
            continue;
        }
        text += "other\n";
    }
    FILE* f = fopen(argv[1], "w");
    if (!f) return 1;
    fputs(text.c_str(), f);
    return fclose(f) == 0 ? 0 : 1;
}
