# Where `cmake --install` and the Debian package put things. Libraries follow Debian's multiarch
# layout whatever the prefix, so that the GStreamer plug-in lands where GStreamer looks
# (<prefix>/lib/<triplet>/gstreamer-1.0). The stack's own shared libraries are private: they live in
# lib/<triplet>/zeldcam and every installed binary finds them through a run path relative to itself,
# so an installed tree works without LD_LIBRARY_PATH, GST_PLUGIN_PATH or any other variable.
include(GNUInstallDirs)
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(ZELDCAM_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE})
else()
  set(ZELDCAM_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR})
endif()
set(ZELDCAM_PRIVATE_LIBDIR ${ZELDCAM_INSTALL_LIBDIR}/zeldcam)
set(ZELDCAM_GST_PLUGIN_DIR ${ZELDCAM_INSTALL_LIBDIR}/gstreamer-1.0)

# Called once every target exists.
function(zeldcam_install_rules)
  set(private_libraries zeldcam_kernel zeldcam_registry zeldcam_com zeldcam_ole32 zeldcam_win32
      zeldcam_gtk_display OrvexProp m4r_cam)
  set_target_properties(${private_libraries} PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${private_libraries} LIBRARY DESTINATION ${ZELDCAM_PRIVATE_LIBDIR})

  # libzeldcam is the public library: beside the system's others, with its headers, a pkg-config
  # file and a CMake package, so that a program builds against it with either.
  set_target_properties(zeldcam_client PROPERTIES INSTALL_RPATH "$ORIGIN/zeldcam")
  install(TARGETS zeldcam_client LIBRARY DESTINATION ${ZELDCAM_INSTALL_LIBDIR})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/client/include/zeldcam DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  include(CMakePackageConfigHelpers)
  configure_package_config_file(${PROJECT_SOURCE_DIR}/packaging/zeldcamConfig.cmake.in
    ${CMAKE_BINARY_DIR}/packaging/zeldcamConfig.cmake INSTALL_DESTINATION ${ZELDCAM_INSTALL_LIBDIR}/cmake/zeldcam
    PATH_VARS ZELDCAM_INSTALL_LIBDIR ZELDCAM_PRIVATE_LIBDIR CMAKE_INSTALL_INCLUDEDIR)
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/packaging/zeldcamConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/zeldcamConfig.cmake ${CMAKE_BINARY_DIR}/packaging/zeldcamConfigVersion.cmake
          DESTINATION ${ZELDCAM_INSTALL_LIBDIR}/cmake/zeldcam)
  # The prefix as seen from the pkg-config folder, so that the installed tree can move.
  string(REGEX REPLACE "[^/]+" ".." ZELDCAM_PC_TO_PREFIX "${ZELDCAM_INSTALL_LIBDIR}/pkgconfig")
  configure_file(${PROJECT_SOURCE_DIR}/packaging/zeldcam.pc.in ${CMAKE_BINARY_DIR}/packaging/zeldcam.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/zeldcam.pc DESTINATION ${ZELDCAM_INSTALL_LIBDIR}/pkgconfig)

  set_target_properties(zeldcam_app PROPERTIES INSTALL_RPATH
    "$ORIGIN/../${ZELDCAM_INSTALL_LIBDIR};$ORIGIN/../${ZELDCAM_PRIVATE_LIBDIR}")
  install(TARGETS zeldcam_app RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  if(TARGET gstzeldcam)
    set_target_properties(gstzeldcam PROPERTIES INSTALL_RPATH "$ORIGIN/..;$ORIGIN/../zeldcam")
    install(TARGETS gstzeldcam LIBRARY DESTINATION ${ZELDCAM_GST_PLUGIN_DIR})
  endif()

  install(DIRECTORY ${PROJECT_SOURCE_DIR}/sim/profiles/ DESTINATION ${CMAKE_INSTALL_DATADIR}/zeldcam/profiles)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/man/zeldcam.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/bash-completion/zeldcam
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
endfunction()
