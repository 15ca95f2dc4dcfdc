# Fails when driver code includes a bus header other than the request-block interface: the driver
# reaches the bus only through IRBs, as it would reach a real bus driver.  cmake -DROOT=... -P this
file(GLOB_RECURSE sources ${ROOT}/driver_src/*.cpp ${ROOT}/driver_src/*.h ${ROOT}/driver_src/*.inc)
set(allowed "platform/bus1394/irb.h")
foreach(source ${sources})
  file(STRINGS ${source} includes REGEX "#include \"platform/bus1394/")
  foreach(line ${includes})
    string(REGEX MATCH "platform/bus1394/[^\"]+" header "${line}")
    if(NOT header STREQUAL allowed)
      message(FATAL_ERROR "${source} includes ${header}; the driver may include only ${allowed}")
    endif()
  endforeach()
endforeach()
