# The installation: `cmake --install build --prefix PREFIX` gives
#   PREFIX/lib/veltora/          the installation root: the program in bin/,
#                                the sample installation around it, as in
#                                build/root (AppDir is bin/, RootDir its parent)
#   PREFIX/bin/veltora           a relative symbolic link to lib/veltora/bin/veltora
#   PREFIX/share/applications/veltora.desktop
#   PREFIX/share/mime/packages/veltora.xml   (.tpr, .nqc, .nqh, .nxc)
#   PREFIX/share/icons/hicolor/{scalable,NxN}/apps/veltora.{svg,png}
# The program finds its root from its own resolved location, so the link
# and the build tree both work.

# The icon's PNG sizes, rendered from the SVG with Qt SVG.
add_executable(render_icon ${CMAKE_SOURCE_DIR}/dist/desktop/RenderIcon.cpp)
target_link_libraries(render_icon PRIVATE Qt6::Gui Qt6::Svg)
set_target_properties(render_icon PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)

set(VELTORA_ICON ${CMAKE_SOURCE_DIR}/dist/desktop/veltora.svg)
set(_icons)
foreach(size 16 22 24 32 48 64 128 256)
  set(_dir ${CMAKE_BINARY_DIR}/icons/${size}x${size})
  add_custom_command(OUTPUT ${_dir}/veltora.png
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_dir}
    COMMAND render_icon ${VELTORA_ICON} ${_dir}/veltora.png ${size}
    DEPENDS render_icon ${VELTORA_ICON}
    COMMENT "Rendering the icon at ${size}x${size}"
    VERBATIM)
  list(APPEND _icons ${_dir}/veltora.png)
  install(FILES ${_dir}/veltora.png DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(veltora_icons ALL DEPENDS ${_icons})

install(TARGETS veltora veltora_window RUNTIME DESTINATION lib/veltora/bin)
# Everything the build put into the root but the programs (installed above).
install(DIRECTORY ${VELTORA_ROOT}/ DESTINATION lib/veltora USE_SOURCE_PERMISSIONS
        REGEX "/bin/veltora(-window)?$" EXCLUDE)
install(FILES ${VELTORA_ICON} DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/dist/desktop/veltora-mime.xml DESTINATION share/mime/packages RENAME veltora.xml)
install(CODE "set(VELTORA_DESKTOP_IN \"${CMAKE_SOURCE_DIR}/dist/desktop/veltora.desktop.in\")")
install(SCRIPT ${CMAKE_SOURCE_DIR}/cmake/InstallDesktop.cmake)
