# GoogleTest for the windows target. Debian's libgtest-dev ships the sources,
# which we compile with the mingw toolchain; the targets keep the names that
# find_package(GTest) gives on native (GTest::gtest, GTest::gtest_main,
# GTest::gmock, GTest::gmock_main).
if(TARGET GTest::gtest)
  return()
endif()

set(ZARVENT_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the windows target")
if(NOT EXISTS ${ZARVENT_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "no GoogleTest sources in ${ZARVENT_GOOGLETEST_SOURCE} (install libgtest-dev)")
endif()

set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(${ZARVENT_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
