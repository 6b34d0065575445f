# Cross-compiles the windows target for x64 (zarvent.ax as PE32+), run under
# wine64.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZARVENT_MINGW x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
