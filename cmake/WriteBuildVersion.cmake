# Writes OUT, a header with the version of the build: the project's version and, when the
# source tree is a git checkout, its commit. Run at every build; the file is rewritten
# only when its text changes, so nothing is recompiled for nothing.
set(text_version "${VERSION}")
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" describe --always --dirty --abbrev=10
                  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
  if(NOT failed AND commit)
    set(text_version "${VERSION} (${commit})")
  endif()
endif()
set(content "#pragma once\n// Written by the build (cmake/WriteBuildVersion.cmake).\ninline constexpr const char* kBuildVersion = \"${text_version}\";\n")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL content)
  file(WRITE "${OUT}" "${content}")
endif()
