# The layering check: run as `cmake -DROOT=<tree> -DWIDGETS_DIR=<QtWidgets include dir>
# -P CheckLayers.cmake`. Fails, naming each place, when
#  - a folder includes from a folder it may not use (the folders depend downward only),
#  - a folder below ui/ includes a Qt Widgets header,
#  - a window control's name stands in a string literal outside ui/,
#  - a folder's CMakeLists.txt compiles a source of another folder.

cmake_minimum_required(VERSION 3.25)

# Each folder and the folders it may include from (itself included).
set(allowed_platform platform)
set(allowed_link link platform)
set(allowed_protocol protocol link platform)
set(allowed_operations operations protocol link platform)
set(allowed_ui ui operations protocol link platform)
set(allowed_cli cli operations protocol link platform)
set(allowed_app app ui operations protocol link platform)
set(allowed_sim sim platform)
set(folders platform link protocol operations ui cli app sim)
set(below_ui platform link protocol operations cli)

set(widgets "")
if(WIDGETS_DIR)
  file(GLOB widget_headers RELATIVE "${WIDGETS_DIR}" "${WIDGETS_DIR}/Q*")
  list(APPEND widgets ${widget_headers})
endif()

set(control_name "\"[^\"]*(Label|LabeledEdit|Button|Edit|ComboBoxEx|ComboBox|RadioGroup|Memo|ProgressBar|Chart|Series|TabSheet|PageControl|CommPortDriver)[0-9]+[^\"]*\"")

set(violations 0)
macro(violation text)
  message("${text}")
  math(EXPR violations "${violations} + 1")
endmacro()

foreach(folder IN LISTS folders)
  if(NOT IS_DIRECTORY "${ROOT}/${folder}")
    continue()
  endif()
  file(GLOB_RECURSE sources "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH shown "${ROOT}" "${source}")
    file(STRINGS "${source}" lines)
    foreach(line IN LISTS lines)
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([a-z]+)/")
        if(NOT CMAKE_MATCH_1 IN_LIST allowed_${folder})
          violation("${shown}: upward include: ${line}")
        endif()
      elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<(Qt[A-Za-z]+/)?([A-Za-z]+)>" AND folder IN_LIST below_ui)
        if(CMAKE_MATCH_1 STREQUAL "QtWidgets/" OR CMAKE_MATCH_2 IN_LIST widgets)
          violation("${shown}: Qt Widgets below ui/: ${line}")
        endif()
      endif()
      if(NOT folder STREQUAL "ui" AND line MATCHES "${control_name}")
        violation("${shown}: control name outside ui/: ${line}")
      endif()
    endforeach()
  endforeach()
  if(EXISTS "${ROOT}/${folder}/CMakeLists.txt")
    file(STRINGS "${ROOT}/${folder}/CMakeLists.txt" lines)
    foreach(line IN LISTS lines)
      if(line MATCHES "\\.\\./|\\$\\{DS_ROOT\\}/[A-Za-z]")
        violation("${folder}/CMakeLists.txt: a source of another folder: ${line}")
      endif()
    endforeach()
  endif()
endforeach()

if(violations GREATER 0)
  message(FATAL_ERROR "layering: ${violations} violation(s)")
endif()
message("layering: every folder depends downward only")
