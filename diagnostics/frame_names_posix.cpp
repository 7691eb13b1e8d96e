#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <cstring>

#include "diagnostics/frame_names_posix_private.h"

namespace {

const int MAX_MODULES = 32;
const int MAX_FRAMES = 256;

// One mapped file that holds at least one of the addresses.
struct MODULE {
    char path[1024];
    uint64_t base;  // start of the file's mapping at offset 0
};

// Everything lives here, not on the (alternate) signal stack.
struct NAMING_STATE {
    char exe_path[1024];
    MODULE modules[MAX_MODULES];
    int module_count;
    int module_of[MAX_FRAMES];  // index into modules, -1 when unmapped
    char chunk[4096];
    char line[2048];
    ElfW(Shdr) sections[128];
    ElfW(Sym) symbols[256];
    ElfW(Phdr) headers[64];
    // The best symbol found so far for each frame of the module being read.
    uint64_t best_value[MAX_FRAMES];
    uint32_t best_name[MAX_FRAMES];
    bool found[MAX_FRAMES];
};
NAMING_STATE state;

uint64_t parse_hex(const char*& p) {
    uint64_t v = 0;
    for (;; p++) {
        char c = *p;
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0) return v;
        v = v * 16 + (uint64_t)d;
    }
}

void skip_field(const char*& p) {
    while (*p && *p != ' ') p++;
    while (*p == ' ') p++;
}

void copy_bounded(char* dst, const char* src, size_t size) {
    size_t n = strlen(src);
    if (n >= size) n = size - 1;
    memcpy(dst, src, n);
    dst[n] = 0;
}

int find_module(const char* path, uint64_t base) {
    for (int i = 0; i < state.module_count; i++)
        if (state.modules[i].base == base && strcmp(state.modules[i].path, path) == 0) return i;
    if (state.module_count == MAX_MODULES) return -1;
    MODULE& m = state.modules[state.module_count];
    copy_bounded(m.path, path, sizeof m.path);
    m.base = base;
    return state.module_count++;
}

// One line of /proc/self/maps: "start-end perms offset dev inode   path".
void map_line(const char* line, const uint64_t* addresses, int count, char* base_path,
              uint64_t& base_start) {
    const char* p = line;
    uint64_t start = parse_hex(p);
    if (*p++ != '-') return;
    uint64_t end = parse_hex(p);
    skip_field(p);  // to perms
    skip_field(p);  // to offset
    uint64_t offset = parse_hex(p);
    skip_field(p);  // to dev
    skip_field(p);  // to inode
    skip_field(p);  // to path
    if (*p != '/') return;
    if (offset == 0) {
        copy_bounded(base_path, p, 1024);
        base_start = start;
    }
    if (strcmp(base_path, p) != 0) return;
    for (int i = 0; i < count; i++)
        if (addresses[i] >= start && addresses[i] < end && state.module_of[i] < 0)
            state.module_of[i] = find_module(p, base_start);
}

void read_maps(const uint64_t* addresses, int count) {
    int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    static char base_path[1024];
    base_path[0] = 0;
    uint64_t base_start = 0;
    size_t used = 0;
    for (;;) {
        ssize_t n = read(fd, state.chunk, sizeof state.chunk);
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; i++) {
            char c = state.chunk[i];
            if (c != '\n') {
                if (used < sizeof state.line - 1) state.line[used++] = c;
                continue;
            }
            state.line[used] = 0;
            map_line(state.line, addresses, count, base_path, base_start);
            used = 0;
        }
    }
    close(fd);
}

bool read_at(int fd, void* buffer, size_t size, uint64_t offset) {
    char* p = (char*)buffer;
    while (size > 0) {
        ssize_t n = pread(fd, p, size, (off_t)offset);
        if (n <= 0) return false;
        p += n;
        size -= (size_t)n;
        offset += (uint64_t)n;
    }
    return true;
}

const char* base_name(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The file's ELF header, when it is an ELF file of this process's class.
bool read_elf_header(int fd, ElfW(Ehdr)& header) {
    return read_at(fd, &header, sizeof header, 0) && memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
           header.e_ident[EI_CLASS] == (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32);
}

// The file's own address of byte 0: that of the segment loaded from offset
// 0 (0 when there is none).
uint64_t address_of_file_start(int fd, const ElfW(Ehdr)& header) {
    int phnum = header.e_phnum < 64 ? header.e_phnum : 64;
    if (header.e_phentsize != sizeof(ElfW(Phdr)) ||
        !read_at(fd, state.headers, sizeof(ElfW(Phdr)) * (size_t)phnum, header.e_phoff)) {
        return 0;
    }
    for (int i = 0; i < phnum; i++) {
        if (state.headers[i].p_type == PT_LOAD && state.headers[i].p_offset == 0) return state.headers[i].p_vaddr;
    }
    return 0;
}

// Reads the section headers into state.sections: the index of the symbol
// table (the full one, else the dynamic one), or -1 without a usable one.
int symbol_table_section(int fd, const ElfW(Ehdr)& header) {
    int shnum = header.e_shnum < 128 ? header.e_shnum : 128;
    if (header.e_shentsize != sizeof(ElfW(Shdr)) || shnum == 0 ||
        !read_at(fd, state.sections, sizeof(ElfW(Shdr)) * (size_t)shnum, header.e_shoff)) {
        return -1;
    }
    int table = -1;
    for (int i = 0; i < shnum; i++)
        if (state.sections[i].sh_type == SHT_SYMTAB) table = i;
    if (table < 0)
        for (int i = 0; i < shnum; i++)
            if (state.sections[i].sh_type == SHT_DYNSYM) table = i;
    if (table < 0 || state.sections[table].sh_link >= (unsigned)shnum) return -1;
    return table;
}

// Offers one symbol to every frame of module: it becomes the frame's best
// when it covers the frame's address and starts later than the best so far.
void offer_symbol(const ElfW(Sym)& sym, int module, const FRAME_NAME* names, int count) {
    int type = ELF64_ST_TYPE(sym.st_info);
    if ((type != STT_FUNC && type != STT_GNU_IFUNC) || sym.st_shndx == SHN_UNDEF) return;
    for (int i = 0; i < count; i++) {
        if (state.module_of[i] != module) continue;
        uint64_t v = names[i].module_offset;
        bool covers = v >= sym.st_value && (v < sym.st_value + sym.st_size || (sym.st_size == 0 && v == sym.st_value));
        if (covers && (!state.found[i] || sym.st_value > state.best_value[i])) {
            state.found[i] = true;
            state.best_value[i] = sym.st_value;
            state.best_name[i] = sym.st_name;
        }
    }
}

// Reads the symbol table in chunks and finds the best symbol of each frame.
void find_covering_symbols(int fd, const ElfW(Shdr)& symtab, int module, const FRAME_NAME* names, int count) {
    for (int i = 0; i < count; i++) state.found[i] = false;
    uint64_t total = symtab.sh_entsize ? symtab.sh_size / symtab.sh_entsize : 0;
    const uint64_t per_chunk = sizeof state.symbols / sizeof state.symbols[0];
    for (uint64_t first = 0; first < total; first += per_chunk) {
        uint64_t n = total - first < per_chunk ? total - first : per_chunk;
        if (!read_at(fd, state.symbols, (size_t)n * sizeof(ElfW(Sym)), symtab.sh_offset + first * sizeof(ElfW(Sym))))
            break;
        for (uint64_t s = 0; s < n; s++) offer_symbol(state.symbols[s], module, names, count);
    }
}

// The symbol of one file that covers each of its addresses.
void name_in_module(int module, const uint64_t* addresses, FRAME_NAME* names, int count) {
    const MODULE& m = state.modules[module];
    bool is_exe = state.exe_path[0] && strcmp(m.path, state.exe_path) == 0;
    int fd = open(is_exe ? "/proc/self/exe" : m.path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ElfW(Ehdr) header;
    if (!read_elf_header(fd, header)) {
        close(fd);
        return;
    }
    uint64_t vaddr_at_base = address_of_file_start(fd, header);
    for (int i = 0; i < count; i++)
        if (state.module_of[i] == module) names[i].module_offset = addresses[i] - m.base + vaddr_at_base;
    int table = symbol_table_section(fd, header);
    if (table < 0) {
        close(fd);
        return;
    }
    const ElfW(Shdr)& symtab = state.sections[table];
    const ElfW(Shdr)& strtab = state.sections[symtab.sh_link];
    find_covering_symbols(fd, symtab, module, names, count);
    for (int i = 0; i < count; i++) {
        if (!state.found[i]) continue;
        char* out = names[i].function;
        size_t size = sizeof names[i].function;
        ssize_t n = pread(fd, out, size - 1, (off_t)(strtab.sh_offset + state.best_name[i]));
        out[n > 0 ? n : 0] = 0;
        names[i].function_offset = names[i].module_offset - state.best_value[i];
    }
    close(fd);
}

}  // namespace

void diagnostics_frame_names_prepare() {
    ssize_t n = readlink("/proc/self/exe", state.exe_path, sizeof state.exe_path - 1);
    state.exe_path[n > 0 ? n : 0] = 0;
}

void diagnostics_name_frames(const uint64_t* addresses, FRAME_NAME* names, int count) {
    if (count > MAX_FRAMES) count = MAX_FRAMES;
    state.module_count = 0;
    for (int i = 0; i < count; i++) {
        state.module_of[i] = -1;
        names[i].module[0] = 0;
        names[i].module_offset = addresses[i];
        names[i].function[0] = 0;
        names[i].function_offset = 0;
    }
    read_maps(addresses, count);
    for (int m = 0; m < state.module_count; m++) {
        for (int i = 0; i < count; i++)
            if (state.module_of[i] == m)
                copy_bounded(names[i].module, base_name(state.modules[m].path),
                             sizeof names[i].module);
        name_in_module(m, addresses, names, count);
    }
}
