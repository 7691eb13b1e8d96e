// Segments as file mappings backed by the paging file, under the
// system-wide name "Global\\NAME" or the session's "NAME", and a ringing
// segment's bell event "NAME_bell" beside its mapping. Handles are never
// inheritable.
#include <aclapi.h>
#include <cstdio>
#include <cstring>
#include <windows.h>

#include "common/own_process.h"
#include "link/shmem.h"
#include "link/shmem_backend.h"

namespace {

bool global_name(const char* name, char* out) {
    int n = snprintf(out, SHMEM_NAME_SIZE, "Global\\%s", name);
    return n > 0 && n < SHMEM_NAME_SIZE;
}

// A mapping made smaller than a segment (by a foreign creator) would fault
// on the first access past its end.
bool view_covers(void* view, size_t size) {
    MEMORY_BASIC_INFORMATION info;
    return VirtualQuery(view, &info, sizeof(info)) == sizeof(info) && info.RegionSize >= size;
}

// All access to a file mapping; to wait on an event and set it.
const DWORD MAPPING_RIGHTS = 0xF001F;
const DWORD BELL_RIGHTS = SYNCHRONIZE | EVENT_MODIFY_STATE;

// The security attributes that give everyone the given rights to an object
// (the mapping, the bell's event): the client and the application may run
// under different accounts.
struct EVERYONE_ACCESS {
    PSID sid = NULL;
    PACL acl = NULL;
    PSECURITY_DESCRIPTOR descriptor = NULL;
    SECURITY_ATTRIBUTES attributes;

    // True when built; false after the failing step's message.
    bool build(DWORD rights) {
        SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
        if (!AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &sid)) {
            fprintf(stderr, "AllocateAndInitializeSid Error %u\n", (unsigned)GetLastError());
            return false;
        }
        EXPLICIT_ACCESSA ea;
        ZeroMemory(&ea, sizeof(ea));
        ea.grfAccessPermissions = rights;
        ea.grfAccessMode = SET_ACCESS;
        ea.grfInheritance = NO_INHERITANCE;
        ea.Trustee.pMultipleTrustee = NULL;
        ea.Trustee.MultipleTrusteeOperation = NO_MULTIPLE_TRUSTEE;
        ea.Trustee.TrusteeForm = TRUSTEE_IS_SID;
        ea.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
        ea.Trustee.ptstrName = (LPSTR)sid;
        DWORD error = SetEntriesInAclA(1, &ea, NULL, &acl);
        if (error != ERROR_SUCCESS) {
            fprintf(stderr, "SetEntriesInAcl Error %u\n", (unsigned)error);
            return false;
        }
        descriptor = (PSECURITY_DESCRIPTOR)LocalAlloc(LPTR, SECURITY_DESCRIPTOR_MIN_LENGTH);
        if (!descriptor) {
            fprintf(stderr, "LocalAlloc Error %u\n", (unsigned)GetLastError());
            return false;
        }
        if (!InitializeSecurityDescriptor(descriptor, SECURITY_DESCRIPTOR_REVISION)) {
            fprintf(stderr, "InitializeSecurityDescriptor Error %u\n", (unsigned)GetLastError());
            return false;
        }
        if (!SetSecurityDescriptorDacl(descriptor, TRUE, acl, FALSE)) {
            fprintf(stderr, "SetSecurityDescriptorDacl Error %u\n", (unsigned)GetLastError());
            return false;
        }
        attributes.nLength = sizeof(attributes);
        attributes.lpSecurityDescriptor = descriptor;
        attributes.bInheritHandle = FALSE;
        return true;
    }

    ~EVERYONE_ACCESS() {
        if (sid) FreeSid(sid);
        if (acl) LocalFree(acl);
        if (descriptor) LocalFree(descriptor);
    }
};

}  // namespace

bool shmem_attach_segment(const char* name, SHMEM_SEGMENT& segment) {
    char global[SHMEM_NAME_SIZE];
    if (!global_name(name, global)) return false;
    const char* opened = global;
    HANDLE h = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, global);
    if (!h) {
        opened = name;
        h = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name);
    }
    if (!h) return false;
    void* view = MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    if (view && !view_covers(view, CLIENT_SHMEM_SIZE)) {
        UnmapViewOfFile(view);
        view = NULL;
    }
    if (!view) {
        CloseHandle(h);
        return false;
    }
    segment.mapping = h;
    segment.view = view;
    segment.size = view_covers(view, RINGING_SHMEM_SIZE) ? RINGING_SHMEM_SIZE : CLIENT_SHMEM_SIZE;
    segment.bell = NULL;
    segment.bell_event = PLATFORM_INVALID_HANDLE;
    // A bell counts only with its event, found beside the mapping.
    SEGMENT_BELL* bell = bell_in_view(view, segment.size);
    char event_name[SHMEM_BELL_NAME_SIZE];
    if (bell && bell_event_name(opened, event_name)) {
        HANDLE event = OpenEventA(BELL_RIGHTS, FALSE, event_name);
        if (event) {
            segment.bell = bell;
            segment.bell_event = event;
        }
    }
    return true;
}

namespace {

// shmem_create_segment, telling in made_as (SHMEM_NAME_SIZE bytes) the name
// the mapping was made under.
bool create_mapping(const char* name, size_t size, bool try_global, SHMEM_SEGMENT& segment, char* made_as) {
    char global[SHMEM_NAME_SIZE];
    if (try_global && !global_name(name, global)) return false;
    if (size == 0 || strlen(name) >= (size_t)SHMEM_NAME_SIZE) return false;
    EVERYONE_ACCESS access;
    SECURITY_ATTRIBUTES* attributes = NULL;
    if (windows_95_family()) {
        try_global = false;
    } else {
        if (!access.build(MAPPING_RIGHTS)) return false;
        attributes = &access.attributes;
    }
    HANDLE h = NULL;
    const char* made = global;
    if (try_global) {
        h = CreateFileMappingA(INVALID_HANDLE_VALUE, attributes, PAGE_READWRITE, 0, (DWORD)size, global);
        if (!h && GetLastError() != ERROR_ACCESS_DENIED) return false;
    }
    if (!h) {
        made = name;
        h = CreateFileMappingA(INVALID_HANDLE_VALUE, attributes, PAGE_READWRITE, 0, (DWORD)size, name);
    }
    if (!h) return false;
    // An existing name: someone else's segment, left untouched.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(h);
        return false;
    }
    void* view = MapViewOfFile(h, MAPPING_RIGHTS, 0, 0, 0);
    if (!view) {
        CloseHandle(h);
        return false;
    }
    // A new mapping of the paging file is zero-filled already.
    segment.mapping = h;
    segment.view = view;
    segment.size = size;
    segment.bell = NULL;
    segment.bell_event = PLATFORM_INVALID_HANDLE;
    strcpy(made_as, made);
    return true;
}

}  // namespace

bool shmem_create_segment(const char* name, size_t size, bool try_global, SHMEM_SEGMENT& segment) {
    char made_as[SHMEM_NAME_SIZE];
    return create_mapping(name, size, try_global, segment, made_as);
}

bool shmem_create_ringing_segment(const char* name, bool try_global, SHMEM_SEGMENT& segment) {
    char made_as[SHMEM_NAME_SIZE];
    if (!create_mapping(name, RINGING_SHMEM_SIZE, try_global, segment, made_as)) return false;
    char event_name[SHMEM_BELL_NAME_SIZE];
    if (!bell_event_name(made_as, event_name)) return true;
    EVERYONE_ACCESS access;
    SECURITY_ATTRIBUTES* attributes = NULL;
    if (!windows_95_family()) {
        if (!access.build(BELL_RIGHTS)) return true;
        attributes = &access.attributes;
    }
    HANDLE event = CreateEventA(attributes, FALSE, FALSE, event_name);
    // An event of that name that was there before is someone else's: no bell.
    if (event && GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(event);
        event = NULL;
    }
    if (!event) return true;
    segment.bell = mark_bell(segment.view);
    segment.bell_event = event;
    return true;
}

void shmem_ring(const SHMEM_SEGMENT& segment) {
    if (!segment.bell) return;
    __atomic_fetch_add(&segment.bell->rings, 1, __ATOMIC_RELEASE);
    SetEvent((HANDLE)segment.bell_event);
}

int shmem_detach_segment(SHMEM_SEGMENT& segment) {
    if (segment.bell_event != PLATFORM_INVALID_HANDLE && segment.bell_event != NULL) CloseHandle(segment.bell_event);
    if (segment.view) UnmapViewOfFile(segment.view);
    if (segment.mapping != PLATFORM_INVALID_HANDLE && segment.mapping != NULL) CloseHandle(segment.mapping);
    segment = SHMEM_SEGMENT();
    return 0;
}

int shmem_remove_segment(const char* name) {
    (void)name;  // the mapping ends with its last handle
    return 0;
}
