# Cross-compiles the windows target for x86 (zarvent.ax as PE32, for 32-bit
# hosts), run under the 32-bit loader wine in the same WoW64 prefix.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(ZARVENT_MINGW i686-w64-mingw32)
# Sample times are sums of IEEE doubles and must come out as the x64 build's
# to the 100-ns unit: x87 arithmetic keeps 80-bit intermediates and rounds
# them differently, so doubles are computed in SSE2 registers as on x64.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
