// The version of this build, one text for every program and report that
// names it: the project's version (CMake's project VERSION) and the commit
// the tree was built from.
#pragma once

// "0.2.0 (commit 060c5bfde33b)"; ", modified" follows the commit when tracked
// files differed from it; "0.2.0 (no commit: built from a tree without git)"
// for a tree without its own repository. A constant text: any thread, and a
// signal handler, may read it.
const char* noxta_build_version();
