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

  set_target_properties(zeldcam_app PROPERTIES INSTALL_RPATH "$ORIGIN/../${ZELDCAM_PRIVATE_LIBDIR}")
  install(TARGETS zeldcam_app RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  if(TARGET gstzeldcam)
    set_target_properties(gstzeldcam PROPERTIES INSTALL_RPATH "$ORIGIN/../zeldcam")
    install(TARGETS gstzeldcam LIBRARY DESTINATION ${ZELDCAM_GST_PLUGIN_DIR})
  endif()

  install(DIRECTORY ${PROJECT_SOURCE_DIR}/sim/profiles/ DESTINATION ${CMAKE_INSTALL_DATADIR}/zeldcam/profiles)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/man/zeldcam.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/bash-completion/zeldcam
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
endfunction()
