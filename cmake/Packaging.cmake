# `cpack -G DEB` in a build folder makes a Debian package of what `cmake --install` puts in place,
# under /usr. Its dependencies are found from the binaries (dpkg-shlibdeps); the stack's private
# libraries satisfy each other.
set(CPACK_PACKAGE_NAME zeldcam)
set(CPACK_PACKAGE_VENDOR "zeldcam")
set(CPACK_PACKAGE_CONTACT "zeldcam developers <zeldcam@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "IIDC (IEEE 1394) camera capture stack with a simulated camera")
set(CPACK_PACKAGE_DESCRIPTION
    "The zeldcam capture driver, property pages and imaging plug-in over small stand-ins for their \
platform, the zeldcam command line (capture, controls, viewer, ...) and the zeldcamsrc GStreamer element.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Debug information stays in the build tree; the package carries what runs.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-tools")
include(CPack)
