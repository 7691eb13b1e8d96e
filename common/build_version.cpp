#include "common/build_version.h"

// Written into the build tree at every build (cmake/build_version.cmake).
#include "noxta_build_version.h"

const char* noxta_build_version() { return NOXTA_BUILD_TEXT; }
