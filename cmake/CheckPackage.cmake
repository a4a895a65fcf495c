# The package test: run as `cmake -DBUILD=<build dir> -P CheckPackage.cmake`. Builds the
# Debian package with cpack and checks that its dependencies, found by dpkg-shlibdeps,
# name the Qt 6 serial port library, and that it carries the note about dialout.
execute_process(COMMAND cpack -G DEB WORKING_DIRECTORY "${BUILD}" RESULT_VARIABLE failed OUTPUT_VARIABLE out
                ERROR_VARIABLE out)
if(failed)
  message(FATAL_ERROR "cpack: ${out}")
endif()
file(GLOB packages "${BUILD}/package/*.deb")
list(LENGTH packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one package in ${BUILD}/package, found: ${packages}")
endif()
execute_process(COMMAND dpkg-deb --field "${packages}" Depends OUTPUT_VARIABLE depends)
if(NOT depends MATCHES "libqt6serialport6")
  message(FATAL_ERROR "Depends does not name the serial port library: ${depends}")
endif()
execute_process(COMMAND dpkg-deb --info "${packages}" postinst OUTPUT_VARIABLE postinst)
if(NOT postinst MATCHES "dialout")
  message(FATAL_ERROR "postinst has no note about the dialout group")
endif()
message("${packages}\nDepends: ${depends}")
