# The version text of cmake/build_version.cmake for the trees a build may
# come from: a git checkout as committed, one with a tracked file changed, a
# folder inside another repository, a tree without git, and a commit named
# on the command line. Run as: cmake -DSCRIPT=.../build_version.cmake
# -DWORK=<empty folder> -P build_version_test.cmake
set(failures 0)

function(version_text source commit out)
  set(header ${WORK}/version.h)
  file(REMOVE ${header})
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${source} -DOUT=${header} -DVERSION=1.2.3
                          -DCOMMIT=${commit} -P ${SCRIPT}
                  RESULT_VARIABLE failed)
  if(failed OR NOT EXISTS ${header})
    set(${out} "(the script failed)" PARENT_SCOPE)
    return()
  endif()
  file(STRINGS ${header} line REGEX "NOXTA_BUILD_TEXT")
  string(REGEX REPLACE "^#define NOXTA_BUILD_TEXT \"(.*)\"$" "\\1" line "${line}")
  set(${out} "${line}" PARENT_SCOPE)
endfunction()

function(expect what got pattern)
  if(NOT got MATCHES "${pattern}")
    message(SEND_ERROR "${what}: '${got}' does not match '${pattern}'")
  else()
    message(STATUS "${what}: ${got}")
  endif()
endfunction()

find_program(GIT git REQUIRED)
file(REMOVE_RECURSE ${WORK})
set(repo ${WORK}/repo)
file(MAKE_DIRECTORY ${repo}/inner ${WORK}/plain)
file(WRITE ${repo}/tracked.txt "one\n")
file(WRITE ${repo}/inner/file.txt "x\n")
set(git ${GIT} -C ${repo} -c user.name=test -c user.email=test@invalid -c commit.gpgsign=false)
execute_process(COMMAND ${git} init -q)
execute_process(COMMAND ${git} add -A)
execute_process(COMMAND ${git} commit -q -m first)
execute_process(COMMAND ${git} rev-parse --short=12 HEAD OUTPUT_VARIABLE head OUTPUT_STRIP_TRAILING_WHITESPACE)

version_text(${repo} "" text)
expect("a checkout as committed" "${text}" "^1\\.2\\.3 \\(commit ${head}\\)$")

# An untracked file is not a change of the commit; a changed tracked one is.
file(WRITE ${repo}/untracked.txt "new\n")
version_text(${repo} "" text)
expect("an untracked file" "${text}" "^1\\.2\\.3 \\(commit ${head}\\)$")
file(WRITE ${repo}/tracked.txt "two\n")
version_text(${repo} "" text)
expect("a changed tracked file" "${text}" "^1\\.2\\.3 \\(commit ${head}, modified\\)$")

# A tree unpacked inside some other repository is not that repository's commit.
version_text(${repo}/inner "" text)
expect("a folder inside another repository" "${text}" "^1\\.2\\.3 \\(no commit: built from a tree without git\\)$")
version_text(${WORK}/plain "" text)
expect("a tree without git" "${text}" "^1\\.2\\.3 \\(no commit: built from a tree without git\\)$")
version_text(${WORK}/plain "abc123" text)
expect("a commit named by the build" "${text}" "^1\\.2\\.3 \\(commit abc123\\)$")

# The header is rewritten only when its text changes (a build that changes
# nothing recompiles nothing).
set(header ${WORK}/version.h)
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${WORK}/plain -DOUT=${header} -DVERSION=1.2.3 -P ${SCRIPT})
file(TIMESTAMP ${header} before "%s%f" UTC)
file(READ ${header} old)
execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 0.1)
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${WORK}/plain -DOUT=${header} -DVERSION=1.2.3 -P ${SCRIPT})
file(TIMESTAMP ${header} after "%s%f" UTC)
expect("the same text again leaves the header alone" "${after}" "^${before}$")
file(REMOVE_RECURSE ${WORK})
