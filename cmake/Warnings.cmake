# Warnings every target of ours gets; errors in CI.
add_library(zeldcam_warnings INTERFACE)
target_compile_options(zeldcam_warnings INTERFACE
  -Wall -Wextra -Wshadow=local -Wnon-virtual-dtor -Wno-missing-field-initializers)
if(ZELDCAM_WERROR)
  target_compile_options(zeldcam_warnings INTERFACE -Werror)
endif()
