# cmake -DTOOL=<objdump or nm> -DMODULE=<module> [-DFORMAT=pe|elf] -P check_exports.cmake
# Fails unless the module exports exactly the four COM exports, undecorated:
# a PE module (zarvent.ax) through its export table, an ELF one
# (libzarvent.so) through its defined dynamic symbols.
cmake_minimum_required(VERSION 3.20)

if(NOT FORMAT)
  set(FORMAT pe)
endif()

if(FORMAT STREQUAL "pe")
  execute_process(COMMAND ${TOOL} -p ${MODULE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  # The rows of the "[Ordinal/Name Pointer] Table" are "[   n] Name". The
  # brackets are dropped before the names become a list: CMake lists do not
  # split inside brackets.
  string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([ \t]*\\[[ 0-9]+\\][^\n]*\n)*)"
         table "${dump}")
  string(REGEX REPLACE "[ \t]*\\[[ 0-9]+\\][ \t]+([^ \t\n]+)[^\n]*\n" "\\1;" names
         "${CMAKE_MATCH_1}")
else()
  # "name type [value size]" per symbol; symbols the linker itself defines
  # (_init, _fini and the like) are not the module's.
  execute_process(COMMAND ${TOOL} -D --defined-only --format=posix ${MODULE}
                  OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  string(REGEX REPLACE "([^ \n]+) [^\n]*\n" "\\1;" names "${dump}")
  list(FILTER names EXCLUDE REGEX "^_(init|fini|edata|end|_bss_start)$")
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TOOL} on ${MODULE} failed (${rc})")
endif()

string(REGEX REPLACE ";$" "" names "${names}")
list(SORT names)
set(expected DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "exports of ${MODULE}: '${names}', expected '${expected}'")
endif()
message(STATUS "exports: ${names}")
