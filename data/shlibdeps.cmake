# cmake -DPROGRAM=... -DOUTPUT=... -P shlibdeps.cmake
#
# Writes to OUTPUT the packages of the shared libraries PROGRAM links, as
# dpkg-shlibdeps finds them ("libc6 (>= 2.34), libqt6core6 (>= 6.4.2), ..."),
# for the Debian package's Depends. It takes dpkg-shlibdeps many seconds, so
# the build does it once for each new program rather than every `make deb`.
find_program(SHLIBDEPS dpkg-shlibdeps REQUIRED)
get_filename_component(work "${OUTPUT}.work" ABSOLUTE)
file(REMOVE_RECURSE "${work}")
# dpkg-shlibdeps looks for debian/control in the folder it runs in.
file(WRITE "${work}/debian/control" "")
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${SHLIBDEPS} --ignore-missing-info -O "${PROGRAM}"
  WORKING_DIRECTORY "${work}"
  OUTPUT_VARIABLE found ERROR_VARIABLE complaints RESULT_VARIABLE failed
  OUTPUT_STRIP_TRAILING_WHITESPACE)
file(REMOVE_RECURSE "${work}")
if(failed OR NOT found MATCHES "shlibs:Depends=")
  message(FATAL_ERROR "dpkg-shlibdeps found no libraries of ${PROGRAM}: ${complaints}")
endif()
string(REGEX REPLACE "^.*shlibs:Depends=" "" depends "${found}")
file(WRITE "${OUTPUT}" "${depends}")
