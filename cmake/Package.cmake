# The Debian package, made by `cpack -G DEB` in the build folder
# (scripts/package.sh): what `cmake --install` installs below /usr, plus the
# manual page, the copyright file in Debian's format and the changelog (a
# native package's, as upstream makes it),
# compressed as Debian wants them. The libraries it links become its
# dependencies through dpkg-shlibdeps; the tool chains are recommended.

set(_docs ${CMAKE_BINARY_DIR}/package-docs)
add_custom_command(
  OUTPUT ${_docs}/veltora.1.gz ${_docs}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_docs}
  COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/dist/man/veltora.1 > ${_docs}/veltora.1.gz
  COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/dist/debian/changelog > ${_docs}/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/dist/man/veltora.1 ${CMAKE_SOURCE_DIR}/dist/debian/changelog
  VERBATIM)
add_custom_target(veltora_package_docs ALL DEPENDS ${_docs}/veltora.1.gz ${_docs}/changelog.gz)
install(FILES ${_docs}/veltora.1.gz DESTINATION share/man/man1)
install(FILES ${_docs}/changelog.gz ${CMAKE_SOURCE_DIR}/dist/debian/copyright DESTINATION share/doc/veltora)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veltora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGE_CONTACT "The Veltora developers <veltora@veltora.example.org>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "IDE for school and hobby robot controllers")
set(CPACK_PACKAGE_DESCRIPTION "Veltora edits, compiles and downloads programs for AVR controller boards
(C++ with avr-gcc and avrdude), the LEGO RCX (NQC) and the LEGO NXT (NXC),
organised in projects inside a project group. It shows the compilers'
messages in a list and as marks in the editor, keeps a numbered history of
every save with a line-by-line comparison, completes code with the board's
library, reads the board's serial line as text and curves, and runs AVR
programs on a simulated board without hardware. The interface is German.")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://veltora.example.org/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gcc-avr, avr-libc, binutils-avr, avrdude, nqc, nbc, clangd")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
