# Sanitizer builds apply to everything in the tree, third-party test code included.
if(ZELDCAM_SANITIZE)
  add_compile_options(-fsanitize=${ZELDCAM_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${ZELDCAM_SANITIZE})
endif()
