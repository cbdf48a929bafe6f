# The phone's tree builds each deliverable from the Android.bp beside its
# CMakeLists.txt. To keep the two from drifting apart, CMake writes what it
# builds for each deliverable into <build>/android_modules.txt, and a test per
# folder (<folder>_android_bp) compares that with the folder's Android.bp
# (tools/android_bp_check).
#
# Per module the manifest holds: the module name and type, its folder, the
# partition (system when it links one of the outside "_system" libraries,
# vendor otherwise), the install subdirectory of a hardware module, every
# source compiled into it, the phone libraries it links (stand-ins under
# their phone names, deliverable libraries, and those the phone's build
# lists that have no stand-in), the compiler flags, the C++ standard, the
# version script and the link flags that matter on the phone.

set_property(GLOBAL PROPERTY VENDOR_ANDROID_MODULES "")

# Records <target> as a module of the phone's build.
#   HARDWARE_MODULE: a hardware module, installed under hw/.
#   PHONE_ONLY_LIBS: libraries the phone's build links and the host has no
#                    stand-in of.
#   vendor_android_module(<target> [HARDWARE_MODULE] [PHONE_ONLY_LIBS <lib>...])
function(vendor_android_module target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "HARDWARE_MODULE" "" "PHONE_ONLY_LIBS")
  set_target_properties(${target} PROPERTIES
    VENDOR_ANDROID_HARDWARE_MODULE ${arg_HARDWARE_MODULE}
    VENDOR_ANDROID_PHONE_ONLY_LIBS "${arg_PHONE_ONLY_LIBS}")
  set_property(GLOBAL APPEND PROPERTY VENDOR_ANDROID_MODULES ${target})
  vendor_android_bp_test()
endfunction()

# The test <folder>_android_bp: the current folder's Android.bp is in
# bpfmt's format and declares exactly the modules recorded here.
function(vendor_android_bp_test)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  get_property(checked GLOBAL PROPERTY VENDOR_ANDROID_FOLDERS)
  if(VENDOR_TESTS AND NOT folder IN_LIST checked)
    set_property(GLOBAL APPEND PROPERTY VENDOR_ANDROID_FOLDERS ${folder})
    add_test(NAME ${folder}_android_bp
             COMMAND android_bp_check ${CMAKE_BINARY_DIR}/android_modules.txt
                     ${PROJECT_SOURCE_DIR} ${folder})
  endif()
endfunction()

# The name the phone's build gives a target: a program's own name, a
# library's file name without its suffix.
function(_vendor_android_name target out)
  get_target_property(type ${target} TYPE)
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
    get_target_property(prefix ${target} PREFIX)
    if(prefix STREQUAL "prefix-NOTFOUND")
      set(prefix "lib")
    endif()
    set(name "${prefix}${name}")
  endif()
  set(${out} ${name} PARENT_SCOPE)
endfunction()

# Compiler flags of a target as the phone's build would spell them. Options
# of the sanitizer build, warnings as errors (the phone's build decides that
# for itself) and split debug info are the host build's own and left out.
function(_vendor_android_flags target out_options out_definitions)
  get_target_property(options ${target} COMPILE_OPTIONS)
  if(NOT options)
    set(options)
  endif()
  list(FILTER options EXCLUDE REGEX "sanitize|^-fno-omit-frame-pointer$|^-shared-libasan$|^-Werror$|^-gsplit-dwarf$")
  get_target_property(visibility ${target} CXX_VISIBILITY_PRESET)
  if(NOT visibility)
    get_target_property(visibility ${target} C_VISIBILITY_PRESET)  # a C module
  endif()
  if(visibility)
    list(APPEND options "-fvisibility=${visibility}")
  endif()
  get_target_property(inlines_hidden ${target} VISIBILITY_INLINES_HIDDEN)
  if(inlines_hidden)
    list(APPEND options "-fvisibility-inlines-hidden")
  endif()
  get_target_property(definitions ${target} COMPILE_DEFINITIONS)
  set(defines)
  foreach(definition IN LISTS definitions)
    if(definition)
      list(APPEND defines "-D${definition}")
    endif()
  endforeach()
  set(${out_options} ${options} PARENT_SCOPE)
  set(${out_definitions} ${defines} PARENT_SCOPE)
endfunction()

# One module's record: the target and the static and object libraries it
# takes in are compiled into it; shared libraries it reaches are linked.
function(_vendor_android_record target out)
  _vendor_android_name(${target} module)
  get_target_property(type ${target} TYPE)
  get_target_property(module_dir ${target} SOURCE_DIR)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${module_dir})
  _vendor_android_flags(${target} module_options module_definitions)

  set(parts ${target})
  set(libs)
  get_target_property(queue ${target} LINK_LIBRARIES)
  if(NOT queue)
    set(queue)
  endif()
  while(queue)
    list(POP_FRONT queue item)
    # Link-time wrappers: the library inside is what counts.
    string(REGEX REPLACE "^\\$<(LINK_LIBRARY:[A-Z_]+,|LINK_ONLY:)(.*)>$" "\\2" item "${item}")
    if(item MATCHES "^-")
      continue()  # linker options, e.g. around libraries linked though unused
    endif()
    if(NOT TARGET ${item})
      message(FATAL_ERROR "${target}: links ${item}, which is no target of this tree; "
                          "the phone's build could not mirror it")
    endif()
    get_target_property(aliased ${item} ALIASED_TARGET)
    if(aliased)
      set(item ${aliased})
    endif()
    get_target_property(item_type ${item} TYPE)
    get_target_property(phone_name ${item} VENDOR_PHONE_LIBRARY)
    if(phone_name)
      list(APPEND libs ${phone_name})
    elseif(item_type STREQUAL "SHARED_LIBRARY")
      get_property(modules GLOBAL PROPERTY VENDOR_ANDROID_MODULES)
      if(NOT item IN_LIST modules)
        message(FATAL_ERROR "${target}: links ${item}, a library that is neither a phone "
                            "library's stand-in nor a module of the phone's build")
      endif()
      _vendor_android_name(${item} linked)
      list(APPEND libs ${linked})
    elseif(item_type STREQUAL "STATIC_LIBRARY" OR item_type STREQUAL "OBJECT_LIBRARY")
      if(NOT item IN_LIST parts)
        list(APPEND parts ${item})
        _vendor_android_flags(${item} part_options part_definitions)
        if(NOT part_options STREQUAL module_options)
          message(FATAL_ERROR "${item} is compiled into ${target} with other flags "
                              "(${part_options} instead of ${module_options}); the phone's "
                              "build compiles a module's sources with one set")
        endif()
        foreach(definition IN LISTS part_definitions)
          if(NOT definition IN_LIST module_definitions)
            message(FATAL_ERROR "${item} is compiled into ${target} with ${definition}, "
                                "which ${target}'s own sources lack")
          endif()
        endforeach()
        get_target_property(more ${item} LINK_LIBRARIES)
        if(more)
          list(APPEND queue ${more})
        endif()
      endif()
    endif()
    # Interface libraries carry headers only.
  endwhile()

  set(sources)
  foreach(part IN LISTS parts)
    get_target_property(part_dir ${part} SOURCE_DIR)
    get_target_property(part_sources ${part} SOURCES)
    foreach(source IN LISTS part_sources)
      if(source MATCHES "\\.(c|cc|cpp)$")
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${part_dir})
        file(RELATIVE_PATH source ${module_dir} ${source})
        list(APPEND sources ${source})
      endif()
    endforeach()
  endforeach()

  get_target_property(phone_only ${target} VENDOR_ANDROID_PHONE_ONLY_LIBS)
  list(APPEND libs ${phone_only})
  list(REMOVE_DUPLICATES libs)
  list(REMOVE_DUPLICATES sources)

  set(partition vendor)
  foreach(lib IN LISTS libs)
    if(lib MATCHES "_system$")
      set(partition system)
    endif()
  endforeach()

  if(type STREQUAL "EXECUTABLE")
    set(text "module ${module}\ntype cc_binary\n")
  else()
    set(text "module ${module}\ntype cc_library_shared\n")
  endif()
  string(APPEND text "folder ${folder}\npartition ${partition}\n")
  get_target_property(hardware_module ${target} VENDOR_ANDROID_HARDWARE_MODULE)
  if(hardware_module)
    string(APPEND text "relative_install_path hw\n")
  endif()
  foreach(source IN LISTS sources)
    string(APPEND text "srcs ${source}\n")
  endforeach()
  foreach(lib IN LISTS libs)
    string(APPEND text "shared_libs ${lib}\n")
  endforeach()
  foreach(flag IN LISTS module_options module_definitions)
    string(APPEND text "cflags ${flag}\n")
  endforeach()
  # A module of C sources alone has no C++ standard.
  if(sources MATCHES "\\.(cc|cpp)(;|$)")
    string(APPEND text "cpp_std c++${CMAKE_CXX_STANDARD}\n")
  endif()
  get_target_property(version_script ${target} VENDOR_VERSION_SCRIPT)
  if(version_script)
    file(RELATIVE_PATH version_script ${module_dir} ${version_script})
    string(APPEND text "version_script ${version_script}\n")
  endif()
  get_target_property(exports ${target} ENABLE_EXPORTS)
  if(exports AND type STREQUAL "EXECUTABLE")
    string(APPEND text "ldflags -rdynamic\n")
  endif()
  string(APPEND text "end\n")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Writes the manifest; called once every folder has been added.
function(vendor_write_android_manifest)
  get_property(modules GLOBAL PROPERTY VENDOR_ANDROID_MODULES)
  set(manifest "")
  foreach(target IN LISTS modules)
    _vendor_android_record(${target} record)
    string(APPEND manifest "${record}")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/android_modules.txt CONTENT "${manifest}")
endfunction()
