# Run by `cmake --install`: the link to the program, the desktop file naming
# the installed program, and the caches of the MIME and desktop databases
# (left to the package's own scripts when DESTDIR stages the files).

set(_dest "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")

file(MAKE_DIRECTORY "${_dest}/bin")
message(STATUS "Installing: ${_dest}/bin/veltora")
file(REMOVE "${_dest}/bin/veltora")
file(CREATE_LINK ../lib/veltora/bin/veltora "${_dest}/bin/veltora" SYMBOLIC)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${_dest}/bin/veltora")

file(READ "${VELTORA_DESKTOP_IN}" _desktop)
string(REPLACE "@BINDIR@" "${CMAKE_INSTALL_PREFIX}/bin" _desktop "${_desktop}")
message(STATUS "Installing: ${_dest}/share/applications/veltora.desktop")
file(WRITE "${_dest}/share/applications/veltora.desktop" "${_desktop}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${_dest}/share/applications/veltora.desktop")

if("$ENV{DESTDIR}" STREQUAL "")
  find_program(_update_mime update-mime-database)
  if(_update_mime)
    execute_process(COMMAND ${_update_mime} "${_dest}/share/mime" RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
      message(WARNING "update-mime-database ${_dest}/share/mime failed (${_rc})")
    endif()
  endif()
  find_program(_update_desktop update-desktop-database)
  if(_update_desktop)
    execute_process(COMMAND ${_update_desktop} "${_dest}/share/applications")
  endif()
endif()
