# The test modules of the simulated host's CPU emulator, built by the i686
# Windows build (included from CMakeLists.txt): each bad module breaks one
# thing a host relies on, one module binds to the host's executable by
# address, and one probes the emulated host.
set(BAD_MODULE_KINDS bool_as_word pops_argument clobbers_ebx reads_unmapped invalid_instruction endless_loop
    missing_import)
foreach(kind IN LISTS BAD_MODULE_KINDS)
  list(FIND BAD_MODULE_KINDS ${kind} kind_index)
  math(EXPR kind_number "${kind_index} + 1")
  add_library(bad_module_${kind} MODULE BadModule.cpp)
  target_include_directories(bad_module_${kind} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_compile_definitions(bad_module_${kind} PRIVATE BAD_MODULE_KIND=${kind_number})
  target_compile_options(bad_module_${kind} PRIVATE -O1)
  set_target_properties(bad_module_${kind} PROPERTIES PREFIX "" SUFFIX ".dll"
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-modules)
endforeach()

# A test module that binds to the host's executable by address (the real layout).
add_library(address_hook_module MODULE AddressHookModule.cpp)
target_compile_options(address_hook_module PRIVATE -O1)
set_target_properties(address_hook_module PROPERTIES PREFIX "" SUFFIX ".dll"
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-modules)

# A test module that probes the emulated host: its file name says what it does
# (a system function called with a bad pointer, an instruction a module may
# not run, ...).
add_library(probe_module MODULE ProbeModule.cpp)
target_compile_options(probe_module PRIVATE -O1 -fno-builtin)
set_target_properties(probe_module PROPERTIES PREFIX "" SUFFIX ".dll"
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-modules)
