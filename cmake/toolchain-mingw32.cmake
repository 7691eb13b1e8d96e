# Cross build for 32-bit Windows with the mingw-w64 toolchain (posix threads).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(NOXTA_MINGW i686-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${NOXTA_MINGW}-gcc-posix ${NOXTA_MINGW}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${NOXTA_MINGW}-g++-posix ${NOXTA_MINGW}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${NOXTA_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${NOXTA_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests of this target run under Wine through a launcher that sets the prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)

# Link zlib statically, so the .exe files need no DLL beside them.
set(ZLIB_LIBRARY ${CMAKE_FIND_ROOT_PATH}/lib/libz.a CACHE FILEPATH "")
set(ZLIB_INCLUDE_DIR ${CMAKE_FIND_ROOT_PATH}/include CACHE PATH "")
