# Run at every build (cmake -P): writes OUT, the header that names the
# project's version and the commit the tree was built from, and rewrites it
# only when that changes, so that a new commit rebuilds one file.
#   -DSOURCE_DIR=... -DOUT=... -DVERSION=x.y.z [-DCOMMIT=...]
# COMMIT, when given, is taken as it is (a build from an exported tree names
# its commit so); otherwise git is asked, and a tree without git says so.
if(NOT DEFINED COMMIT OR COMMIT STREQUAL "")
  set(COMMIT "")
  find_program(GIT_PROGRAM git)
  if(GIT_PROGRAM)
    # Only the tree's own repository counts, not one that holds the folder
    # it was unpacked in.
    execute_process(COMMAND ${GIT_PROGRAM} -C ${SOURCE_DIR} rev-parse --show-toplevel --short=12 HEAD
                    OUTPUT_VARIABLE answer RESULT_VARIABLE failed
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    string(REPLACE "\n" ";" answer "${answer}")
    list(LENGTH answer lines)
    set(head "")
    if(NOT failed AND lines EQUAL 2)
      list(GET answer 0 top)
      list(GET answer 1 head)
      file(REAL_PATH ${top} top)
      file(REAL_PATH ${SOURCE_DIR} source)
      if(NOT top STREQUAL source)
        set(head "")
      endif()
    endif()
    if(head)
      set(COMMIT ${head})
      # Tracked files changed since that commit: the build is not the commit.
      execute_process(COMMAND ${GIT_PROGRAM} -C ${SOURCE_DIR} status --porcelain --untracked-files=no
                      OUTPUT_VARIABLE changes RESULT_VARIABLE failed ERROR_QUIET)
      if(NOT failed AND NOT changes STREQUAL "")
        set(COMMIT "${COMMIT}, modified")
      endif()
    endif()
  endif()
endif()
if(COMMIT STREQUAL "")
  set(BUILD_TEXT "${VERSION} (no commit: built from a tree without git)")
else()
  set(BUILD_TEXT "${VERSION} (commit ${COMMIT})")
endif()
string(REPLACE "." ";" parts ${VERSION})
list(GET parts 0 major)
list(GET parts 1 minor)
list(GET parts 2 patch)
set(text "// Written by cmake/build_version.cmake at build time; not in the source tree.
#pragma once
#define NOXTA_VERSION_TEXT \"${VERSION}\"
#define NOXTA_VERSION_MAJOR ${major}
#define NOXTA_VERSION_MINOR ${minor}
#define NOXTA_VERSION_PATCH ${patch}
#define NOXTA_BUILD_TEXT \"${BUILD_TEXT}\"
")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
else()
  set(old "")
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUT} "${text}")
endif()
