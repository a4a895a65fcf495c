# The installation test: run as `cmake -DBUILD=<build dir> -DWORK=<scratch dir> -P
# CheckInstall.cmake`. Installs the build under WORK and checks the programs, the desktop
# entry, the icons and the metainfo, with desktop-file-validate and appstreamcli where
# they are installed; then the programs' --version.
set(app_id io.github.distance_sensor.DistanceSensor)
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${WORK}/usr"
                RESULT_VARIABLE failed OUTPUT_QUIET)
if(failed)
  message(FATAL_ERROR "cmake --install failed")
endif()

set(expected
    bin/distance-sensor
    share/applications/${app_id}.desktop
    share/metainfo/${app_id}.metainfo.xml
    share/icons/hicolor/scalable/apps/${app_id}.svg
    share/doc/distance-sensor/copyright
    share/doc/distance-sensor/changelog.gz
    share/bash-completion/completions/distance-sensor-cli
    lib/systemd/system/distance-sensor-monitor@.service
    lib/sysusers.d/distance-sensor.conf)
if(EXISTS "${BUILD}/packaging/man/distance-sensor.1.gz")
  list(APPEND expected share/man/man1/distance-sensor.1.gz share/man/man1/distance-sensor-cli.1.gz)
endif()
if(UNIX)
  list(APPEND expected bin/sensor-sim)
endif()
if(EXISTS "${BUILD}/distance-sensor-cli")
  list(APPEND expected bin/distance-sensor-cli)
endif()
foreach(size 16 22 24 32 48 64 128 256)
  list(APPEND expected share/icons/hicolor/${size}x${size}/apps/${app_id}.png)
endforeach()
foreach(file IN LISTS expected)
  if(NOT EXISTS "${WORK}/usr/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
if(DESKTOP_FILE_VALIDATE)
  execute_process(COMMAND "${DESKTOP_FILE_VALIDATE}" "${WORK}/usr/share/applications/${app_id}.desktop"
                  RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(failed OR out)
    message(FATAL_ERROR "desktop-file-validate: ${out}")
  endif()
else()
  message("desktop-file-validate not installed: the desktop entry is not validated")
endif()
find_program(APPSTREAMCLI appstreamcli)
if(APPSTREAMCLI)
  execute_process(COMMAND "${APPSTREAMCLI}" validate --no-net "${WORK}/usr/share/metainfo/${app_id}.metainfo.xml"
                  RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(failed)
    message(FATAL_ERROR "appstreamcli validate: ${out}")
  endif()
else()
  message("appstreamcli not installed: the metainfo is not validated")
endif()

foreach(program distance-sensor sensor-sim distance-sensor-cli)
  if(EXISTS "${WORK}/usr/bin/${program}")
    execute_process(COMMAND "${WORK}/usr/bin/${program}" --version RESULT_VARIABLE failed OUTPUT_VARIABLE out)
    if(failed OR NOT out MATCHES "^${program} [0-9]+\\.[0-9]+\\.[0-9]+")
      message(FATAL_ERROR "${program} --version: ${out}")
    endif()
    message("${out}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
message("installation complete and valid")
