// Sole owner of one platform handle (Win32: a HANDLE; POSIX: a descriptor),
// which it closes when it goes or takes another. Move-only, so a handle is
// closed exactly once and never by hand.
#pragma once

#include "common/platform.h"

struct OWNED_HANDLE {
    PLATFORM_HANDLE handle = PLATFORM_INVALID_HANDLE;

    OWNED_HANDLE() = default;
    explicit OWNED_HANDLE(PLATFORM_HANDLE h) : handle(h) {}
    ~OWNED_HANDLE() { reset(); }
    OWNED_HANDLE(OWNED_HANDLE&& other) : handle(other.release()) {}
    OWNED_HANDLE& operator=(OWNED_HANDLE&& other) {
        if (this != &other) reset(other.release());
        return *this;
    }
    OWNED_HANDLE(const OWNED_HANDLE&) = delete;
    OWNED_HANDLE& operator=(const OWNED_HANDLE&) = delete;

    // True while a handle is held (Win32 counts a null handle as none too).
    bool valid() const;
    PLATFORM_HANDLE get() const { return handle; }
    // Closes the handle held, if any, and holds h instead.
    void reset(PLATFORM_HANDLE h = PLATFORM_INVALID_HANDLE);
    // Gives up the handle without closing it.
    PLATFORM_HANDLE release() {
        PLATFORM_HANDLE h = handle;
        handle = PLATFORM_INVALID_HANDLE;
        return h;
    }
};
