# Settings every folder shares, as functions, so that no CMakeLists.txt
# repeats them by hand.

include(${CMAKE_CURRENT_LIST_DIR}/AndroidModules.cmake)

# Whether a target is compiled from C sources alone (`out` TRUE): the C++
# options then mean nothing to it, and the phone's build lists none of them.
function(_vendor_c_only target out)
  get_target_property(sources ${target} SOURCES)
  set(other_sources ${sources})
  list(FILTER other_sources EXCLUDE REGEX "\\.c$")
  if(sources AND NOT other_sources)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Hidden symbols: only what the code marks for export leaves the binary.
function(vendor_hidden_symbols target)
  _vendor_c_only(${target} c_only)
  if(c_only)
    set_target_properties(${target} PROPERTIES C_VISIBILITY_PRESET hidden)
  else()
    set_target_properties(${target} PROPERTIES
      CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  endif()
endfunction()

# Product code: what ships on the phone (and the stand-ins of the phone's own
# libraries). No exceptions, no RTTI. A shared library exports exactly the
# names of its version script (EXPORTS, a "<library>.map.txt" beside its
# sources), resolves every symbol at its own link and keeps the symbols of
# the static libraries it takes in to itself. Hidden visibility alone does
# not make the list exact: clang leaves std:: inline template instances
# visible. A program given EXPORTS exports those names and no others.
# HIDDEN_SYMBOLS gives a static, object or program target hidden symbols.
# With tests, each target given EXPORTS gets its export check
# (vendor_export_check); WEAK names the exports that must be weak definitions.
# A target of C sources alone (give them to add_library) gets the same
# rules without the C++ options.
#   vendor_product(<target> [HIDDEN_SYMBOLS] [EXPORTS <version script> [WEAK <name>...]])
function(vendor_product target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "HIDDEN_SYMBOLS" "EXPORTS" "WEAK")
  _vendor_c_only(${target} c_only)
  if(NOT c_only)
    target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
    if(NOT arg_EXPORTS)
      message(FATAL_ERROR "shared library ${target}: give its export list (EXPORTS <version script>)")
    endif()
    vendor_hidden_symbols(${target})
    target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined)
  elseif(arg_HIDDEN_SYMBOLS OR arg_EXPORTS)
    vendor_hidden_symbols(${target})
  endif()
  if(arg_EXPORTS)
    cmake_path(ABSOLUTE_PATH arg_EXPORTS BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    if(type STREQUAL "EXECUTABLE")
      set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
    endif()
    target_link_options(${target} PRIVATE "-Wl,--version-script=${arg_EXPORTS}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${arg_EXPORTS})
    set_target_properties(${target} PROPERTIES VENDOR_VERSION_SCRIPT ${arg_EXPORTS})
    vendor_export_check(${target} ${arg_EXPORTS} ${arg_WEAK})
  endif()
endfunction()

# A test, "<folder>_exports.<target>", that the binary's dynamic symbol table
# defines exactly the global names of its version script: it fails on an
# extra and on a missing name. The names after the script must be weak
# definitions. Nothing without tests (VENDOR_TESTS).
#   vendor_export_check(<target> <version script> [<weak name>...])
function(vendor_export_check target script)
  if(NOT VENDOR_TESTS)
    return()
  endif()
  cmake_path(ABSOLUTE_PATH script BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  file(RELATIVE_PATH where ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*" "" folder "${where}")
  add_test(NAME ${folder}_exports.${target}
           COMMAND sh ${PROJECT_SOURCE_DIR}/tools/export_check.sh ${CMAKE_NM} $<TARGET_FILE:${target}> ${script}
                   ${ARGN})
endfunction()

# Host stand-in of a phone library: a shared library under the phone
# library's own name (lib<name>.so), exporting the names of its version script.
#   vendor_platform_library(<target> EXPORTS <version script> <source>...)
function(vendor_platform_library target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "EXPORTS" "")
  add_library(${target} SHARED ${arg_UNPARSED_ARGUMENTS})
  vendor_product(${target} EXPORTS ${arg_EXPORTS})
  set_target_properties(${target} PROPERTIES VENDOR_PHONE_LIBRARY lib${target})
endfunction()

# Code preloaded into, or started ahead of, sanitized programs (a preload,
# the sandbox's first process): built without the sanitizers' runtime, which
# must come first in a process or not at all.
#   vendor_uninstrumented(<target>)
function(vendor_uninstrumented target)
  target_compile_options(${target} PRIVATE -fno-sanitize=all)
  target_link_options(${target} PRIVATE -fno-sanitize=all)
endfunction()

# A helper program that other programs start, not people: built into the
# tree's libexec/ folder, where its starters look for it. UNINSTRUMENTED as
# vendor_uninstrumented.
#   vendor_libexec_program(<target> [UNINSTRUMENTED] <source>...)
function(vendor_libexec_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "UNINSTRUMENTED" "" "")
  add_executable(${target} ${arg_UNPARSED_ARGUMENTS})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/libexec)
  if(arg_UNINSTRUMENTED)
    vendor_uninstrumented(${target})
  endif()
endfunction()

# Links libraries that `target` must list among its needed libraries although
# it calls nothing in them (the phone's build lists them; a test may load
# them first): the linker would otherwise drop them.
#   vendor_link_needed(<target> <library>...)
function(vendor_link_needed target)
  target_link_libraries(${target} PRIVATE "-Wl,--no-as-needed" ${ARGN} "-Wl,--as-needed")
endfunction()

# In a sanitizer build, defines <macro> as the path of the sanitizer runtime
# on `target`: a test that starts a program not built with the sanitizer (a
# JVM) preloads the runtime into it, which must come first.
#   vendor_sanitizer_runtime_definition(<target> <macro>)
function(vendor_sanitizer_runtime_definition target macro)
  if(NOT VENDOR_SANITIZE)
    return()
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(runtime_name libclang_rt.asan-${CMAKE_SYSTEM_PROCESSOR}.so)
  else()
    set(runtime_name libasan.so)
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime_name}
                  OUTPUT_VARIABLE runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
  target_compile_definitions(${target} PRIVATE "${macro}=\"${runtime}\"")
endfunction()

# A folder's tests, when tests are built (VENDOR_TESTS).
function(vendor_tests_subdirectory)
  if(VENDOR_TESTS)
    add_subdirectory(tests)
  endif()
endfunction()

# A GoogleTest binary registered with CTest. Its name starts with the name of
# the top-level folder it tests, and every test it holds is named
# "<target>.<suite>.<case>", so `ctest -R <folder>` selects exactly that
# folder's tests (`ctest -R libsealkeep`, `ctest -R calibrix`, ...). Tests
# that touch the simulated phone link vendor::sim.
function(vendor_test target)
  file(RELATIVE_PATH where ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*" "" folder "${where}")
  if(NOT target MATCHES "^${folder}_")
    message(FATAL_ERROR "test target ${target} in ${folder}/: name it ${folder}_..., so that "
                        "`ctest -R ${folder}` selects it")
  endif()
  add_executable(${target} ${ARGN})
  target_link_libraries(${target} PRIVATE GTest::gtest GTest::gtest_main)
  # Listed when ctest runs, not at build time: a build then runs no test
  # program (under emulation, in a cross build).
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_PREFIX "${target}."
    PROPERTIES ENVIRONMENT "VENDOR_BUILD_DIR=${CMAKE_BINARY_DIR}")
endfunction()

# A deliverable's own headers, those beside its sources, are its private
# business: its product targets publish only the folder's include/ (the
# library's interface), so that whoever links two deliverables sees neither
# one's messages.h. Its own test programs reach the folder's headers through
# this: a target in <folder>/ gets <folder>/ on its include path. The fuzz
# targets, which test the deliverables from outside, name the folder.
#   vendor_test_private_headers(<target> [<folder>])
function(vendor_test_private_headers target)
  file(RELATIVE_PATH where ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*" "" caller "${where}")
  set(folder ${caller})
  if(ARGC GREATER 1)
    set(folder ${ARGV1})
    if(NOT folder STREQUAL caller AND NOT caller STREQUAL "fuzz")
      message(FATAL_ERROR "${target} in ${caller}/: the private headers of ${folder}/ are for its own "
                          "tests; use its include/")
    endif()
  endif()
  if(NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${folder})
    message(FATAL_ERROR "${target}: no folder ${folder}/")
  endif()
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/${folder})
endfunction()
