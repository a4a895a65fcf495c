# The format check: run as `cmake -DROOT=<tree> -DCLANG_FORMAT=<program> -P CheckFormat.cmake`.
# Fails, naming each file, when a C++ file of the tree does not follow .clang-format.

cmake_minimum_required(VERSION 3.25)

if(NOT CLANG_FORMAT)
  message(FATAL_ERROR "format: clang-format is not installed (scripts/test installs it)")
endif()

set(files "")
foreach(folder platform link protocol operations ui cli app sim tests bench)
  file(GLOB_RECURSE found "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
  list(APPEND files ${found})
endforeach()

execute_process(COMMAND "${CLANG_FORMAT}" --style=file --dry-run --Werror ${files}
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE complaints)
string(REGEX MATCHALL "[^\n]*: error: code should be clang-formatted" lines "${complaints}")
set(unformatted "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE ":[0-9]+:[0-9]+: error: code should be clang-formatted$" "" file "${line}")
  file(RELATIVE_PATH shown "${ROOT}" "${file}")
  list(APPEND unformatted "${shown}")
endforeach()
list(REMOVE_DUPLICATES unformatted)
foreach(shown IN LISTS unformatted)
  message("${shown}: not formatted (clang-format -i ${shown})")
endforeach()
list(LENGTH unformatted unformatted_count)
if(NOT result EQUAL 0 AND unformatted_count EQUAL 0)
  message(FATAL_ERROR "format: clang-format failed: ${complaints}")
endif()

if(unformatted_count GREATER 0)
  message(FATAL_ERROR "format: ${unformatted_count} file(s) not formatted")
endif()
list(LENGTH files count)
message("format: ${count} files follow .clang-format")
