# Shared target settings: strict warnings for our own code, and the fixed
# output folder for the product binaries.

function(orbisk_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror
                                           -Wno-missing-field-initializers)
endfunction()

function(orbisk_product_binary target)
  orbisk_warnings(${target})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${ORBISK_BIN_DIR}")
endfunction()
