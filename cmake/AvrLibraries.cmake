# Our own AVR board libraries and the LCD firmware, compiled with the AVR
# tool chain into the installation in ${VELTORA_ROOT}:
# - vizo/vizolib/lib/vizolib.a and vizo/firmware/firmware-lcddisplay-4x20-small.bin;
# - DuriVedov*/lib/lib/Gblib.a, and the sources the DuriVedov generations
#   share (dist/DuriVedov-shared), copied into each generation's folder.
# None of these files is in dist/root, so the copy of veltora_dist leaves
# them alone; they are made after it, because it creates their folders.

find_program(VELTORA_AVR_CXX NAMES avr-c++ avr-g++)
find_program(VELTORA_AVR_AR avr-ar)
find_program(VELTORA_AVR_OBJCOPY avr-objcopy)
foreach(tool VELTORA_AVR_CXX VELTORA_AVR_AR VELTORA_AVR_OBJCOPY)
  if(NOT ${tool})
    message(FATAL_ERROR "The AVR tool chain is missing (${tool} not found): the board libraries "
                        "are built with it. Install the Debian packages gcc-avr, binutils-avr and "
                        "avr-libc (scripts/install-deps.sh).")
  endif()
endforeach()
if(NOT VELTORA_AVR_LIBC_FOUND)
  set(_probe ${CMAKE_BINARY_DIR}/avrlibs/probe.cc)
  file(WRITE ${_probe} "#include <avr/io.h>\n")
  execute_process(COMMAND ${VELTORA_AVR_CXX} -mmcu=atmega8 -E -o /dev/null ${_probe}
                  RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${VELTORA_AVR_CXX} finds no avr/io.h: install the Debian package avr-libc "
                        "(scripts/install-deps.sh).\n${_err}")
  endif()
  set(VELTORA_AVR_LIBC_FOUND TRUE CACHE INTERNAL "avr-libc's headers were found")
endif()

# The archives hold the code that needs no device header. It is compiled for
# the architecture avr5: every program board (ATmega32 and ATmega644: avr5;
# ATmega128 and ATmega1284P: avr51, which runs all avr5 code) links it.
set(VELTORA_AVR_ARCHIVE_FLAGS -mmcu=avr5 -Os -Wall -Wextra)
set(VELTORA_AVR_OUTPUTS)

# veltora_avr_archive(<archive> OBJDIR <dir> SOURCES ... INCLUDES ...)
function(veltora_avr_archive archive)
  cmake_parse_arguments(A "" "OBJDIR" "SOURCES;INCLUDES" ${ARGN})
  set(includes)
  foreach(dir ${A_INCLUDES})
    list(APPEND includes -I${dir})
  endforeach()
  set(objects)
  foreach(src ${A_SOURCES})
    get_filename_component(name ${src} NAME_WE)
    set(obj ${A_OBJDIR}/${name}.o)
    add_custom_command(OUTPUT ${obj}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${A_OBJDIR}
      COMMAND ${VELTORA_AVR_CXX} ${VELTORA_AVR_ARCHIVE_FLAGS} ${includes}
              -MMD -MT ${obj} -MF ${obj}.d -c -o ${obj} -x c++ ${src}
      DEPENDS ${src}
      DEPFILE ${obj}.d
      COMMENT "Compiling ${name} for ${archive}"
      VERBATIM)
    list(APPEND objects ${obj})
  endforeach()
  get_filename_component(dir ${archive} DIRECTORY)
  # Made anew: a member of a source that is gone must not stay behind.
  add_custom_command(OUTPUT ${archive}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${archive}
    COMMAND ${VELTORA_AVR_AR} rcs ${archive} ${objects}
    DEPENDS ${objects}
    COMMENT "Archiving ${archive}"
    VERBATIM)
  set(VELTORA_AVR_OUTPUTS ${VELTORA_AVR_OUTPUTS} ${archive} PARENT_SCOPE)
endfunction()

# veltora_avr_copy(<source> <destination>)
function(veltora_avr_copy src dest)
  add_custom_command(OUTPUT ${dest}
    COMMAND ${CMAKE_COMMAND} -E copy ${src} ${dest}
    DEPENDS ${src}
    VERBATIM)
  set(VELTORA_AVR_OUTPUTS ${VELTORA_AVR_OUTPUTS} ${dest} PARENT_SCOPE)
endfunction()

# vizo
set(_vizo ${CMAKE_SOURCE_DIR}/dist/root/vizo/vizolib)
veltora_avr_archive(${VELTORA_ROOT}/vizo/vizolib/lib/vizolib.a
  OBJDIR ${CMAKE_BINARY_DIR}/avrlibs/vizolib
  INCLUDES ${_vizo}/include
  SOURCES ${_vizo}/src/vizoIo.cc ${_vizo}/src/vizoPrint.cc ${_vizo}/src/vizoWait.cc
          ${_vizo}/src/vizoLCD.cc ${_vizo}/src/vizoSlave.cc)

# The LCD controller's firmware; the linker refuses what does not fit.
set(_lcd_src ${CMAKE_SOURCE_DIR}/dist/lcdfirmware/lcddisplay.cc)
set(_lcd_elf ${CMAKE_BINARY_DIR}/avrlibs/lcddisplay.elf)
set(_lcd_bin ${VELTORA_ROOT}/vizo/firmware/firmware-lcddisplay-4x20-small.bin)
add_custom_command(OUTPUT ${_lcd_bin}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/avrlibs ${VELTORA_ROOT}/vizo/firmware
  COMMAND ${VELTORA_AVR_CXX} -mmcu=atmega8 -Os -Wall -Wextra -I${_vizo}/include
          -MMD -MT ${_lcd_bin} -MF ${_lcd_elf}.d -o ${_lcd_elf} -x c++ ${_lcd_src}
  COMMAND ${VELTORA_AVR_OBJCOPY} -j .text -j .data -O binary ${_lcd_elf} ${_lcd_bin}
  COMMAND ${CMAKE_COMMAND} -DFILE=${_lcd_bin} -P ${CMAKE_SOURCE_DIR}/cmake/PlainFile.cmake
  DEPENDS ${_lcd_src}
  DEPFILE ${_lcd_elf}.d
  COMMENT "Building the LCD firmware"
  VERBATIM)
list(APPEND VELTORA_AVR_OUTPUTS ${_lcd_bin})

# DuriVedov: one archive for the three generations; the shared sources go
# into every generation, those of generations 1 and 2 into these two.
set(_gb ${CMAKE_SOURCE_DIR}/dist/DuriVedov-shared)
set(_gb_archive ${CMAKE_BINARY_DIR}/avrlibs/Gblib.a)
veltora_avr_archive(${_gb_archive}
  OBJDIR ${CMAKE_BINARY_DIR}/avrlibs/Gblib
  INCLUDES ${_gb}/all/include
  SOURCES ${_gb}/all/src/gbIo.cc ${_gb}/all/src/gbPrint.cc ${_gb}/all/src/gbWait.cc)
file(GLOB_RECURSE _gb_all CONFIGURE_DEPENDS RELATIVE ${_gb}/all ${_gb}/all/*)
file(GLOB_RECURSE _gb_12 CONFIGURE_DEPENDS RELATIVE ${_gb}/gen12 ${_gb}/gen12/*)
foreach(gen DuriVedov DuriVedov2 DuriVedov3)
  set(_lib ${VELTORA_ROOT}/${gen}/lib)
  veltora_avr_copy(${_gb_archive} ${_lib}/lib/Gblib.a)
  foreach(f ${_gb_all})
    veltora_avr_copy(${_gb}/all/${f} ${_lib}/${f})
  endforeach()
  if(NOT gen STREQUAL "DuriVedov3")
    foreach(f ${_gb_12})
      veltora_avr_copy(${_gb}/gen12/${f} ${_lib}/${f})
    endforeach()
  endif()
endforeach()

add_custom_target(veltora_avrlibs ALL DEPENDS ${VELTORA_AVR_OUTPUTS})
add_dependencies(veltora_avrlibs veltora_dist)
