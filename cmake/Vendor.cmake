# Product code: what ships on the phone. No exceptions, no RTTI, and nothing
# exported by accident: symbols are hidden unless the code marks them.
function(vendor_product target)
  target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
    set_target_properties(${target} PROPERTIES
      CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    target_link_options(${target} PRIVATE -Wl,--no-undefined -Wl,--exclude-libs,ALL)
  endif()
endfunction()

# Host stand-in of a phone library: a shared library under the phone
# library's own name (lib<name>.so).
function(vendor_platform_library target)
  add_library(${target} SHARED ${ARGN})
  vendor_product(${target})
endfunction()

# A GoogleTest binary registered with CTest. Tests that touch the simulated
# phone link vendor::sim.
function(vendor_test target)
  add_executable(${target} ${ARGN})
  target_link_libraries(${target} PRIVATE GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_PREFIX "${target}."
    PROPERTIES ENVIRONMENT "VENDOR_BUILD_DIR=${CMAKE_BINARY_DIR}")
endfunction()
include(GoogleTest)
