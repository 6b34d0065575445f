# What both mingw-w64 toolchains share; cmake/mingw-w64-x86_64.cmake and
# cmake/mingw-w64-i686.cmake set ZARVENT_MINGW (the compiler's triplet) and
# the processor, then include this. The posix threading model makes
# std::thread and std::mutex work. The runtime is linked statically so that
# zarvent.ax and the test programs need no mingw DLL beside them, and CTest
# runs the test programs under Wine through scripts/wine-run, which picks the
# loader that fits each program.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${ZARVENT_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZARVENT_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${ZARVENT_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZARVENT_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(ZARVENT_STATIC_RUNTIME "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${ZARVENT_STATIC_RUNTIME}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${ZARVENT_STATIC_RUNTIME}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${ZARVENT_STATIC_RUNTIME}")

get_filename_component(ZARVENT_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ZARVENT_SOURCE_ROOT}/scripts/wine-run)
