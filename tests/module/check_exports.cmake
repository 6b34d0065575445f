# cmake -DOBJDUMP=<objdump> -DMODULE=<zarvent.ax> -P check_exports.cmake
# Fails unless the module's export table names exactly the four COM exports,
# undecorated.
cmake_minimum_required(VERSION 3.20)

execute_process(COMMAND ${OBJDUMP} -p ${MODULE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${MODULE} failed (${rc})")
endif()

# The rows of the "[Ordinal/Name Pointer] Table" are "[   n] Name". Brackets
# are taken out first: CMake lists do not split inside them.
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([ \t]*\\[[ 0-9]+\\][^\n]*\n)*)" table "${dump}")
string(REGEX REPLACE "[ \t]*\\[[ 0-9]+\\][ \t]+([^ \t\n]+)[^\n]*\n" "\\1;" names "${CMAKE_MATCH_1}")
string(REGEX REPLACE ";$" "" names "${names}")
list(SORT names)

set(expected DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "exports of ${MODULE}: '${names}', expected '${expected}'")
endif()
message(STATUS "exports: ${names}")
