# The monitor's service unit checked by systemd itself: run as `cmake -DUNIT=<unit file>
# -DPROGRAM=<distance-sensor-cli> -DWORK=<scratch dir> -P CheckServiceUnit.cmake`. The
# template is instantiated (its program the one just built) and handed to
# `systemd-analyze verify`, which must find nothing to say about it.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(READ "${UNIT}" text)
string(REPLACE "/usr/bin/distance-sensor-cli" "${PROGRAM}" text "${text}")
set(instance "${WORK}/distance-sensor-monitor@check.service")
file(WRITE "${instance}" "${text}")
execute_process(COMMAND systemd-analyze verify --man=no "${instance}" RESULT_VARIABLE failed
                OUTPUT_VARIABLE report ERROR_VARIABLE report WORKING_DIRECTORY "${WORK}")
string(REGEX MATCHALL "[^\n]*distance-sensor-monitor[^\n]*" complaints "${report}")
if(failed OR complaints)
  message(FATAL_ERROR "systemd-analyze verify refuses the unit:\n${report}")
endif()
