# Cross build for 32-bit Windows with the i686 mingw-w64 tool chain (Debian: g++-mingw-w64-i686).
# The runtime is linked statically, so the plug-in and hostsim.exe need only system DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(VARSYNC_MINGW_TRIPLE i686-w64-mingw32)
# The win32 thread model needs no winpthread; prefer it over whatever the alternatives point at.
find_program(CMAKE_C_COMPILER NAMES ${VARSYNC_MINGW_TRIPLE}-gcc-win32 ${VARSYNC_MINGW_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${VARSYNC_MINGW_TRIPLE}-g++-win32 ${VARSYNC_MINGW_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${VARSYNC_MINGW_TRIPLE}-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${VARSYNC_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Header-only packages of the build machine, staged so that its /usr/include stays out of sight.
set(nlohmann_json_DIR ${CMAKE_CURRENT_LIST_DIR}/mingw CACHE PATH "nlohmann-json for the cross build")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Programs built here (such as generators) run under Wine during the build.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run.sh
                                   --prefix=${CMAKE_BINARY_DIR}/wine-prefix)
