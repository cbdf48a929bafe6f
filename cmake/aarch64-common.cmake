# What both aarch64 toolchain files share: the target, the sysroot of arm64
# packages (scripts/aarch64-sysroot.sh), where to find what, and how to run
# aarch64 programs on the build machine (scripts/aarch64-env.sh).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

# The compilers bring their own C and C++ libraries; the sysroot adds the
# rest (GoogleTest, Benchmark, glib, umockdev, the phone's JVM).
# -DVENDOR_AARCH64_SYSROOT=DIR places it anywhere. CMake's compiler checks
# read this file again in projects of their own, which do not see this
# project's cache: they get the choice through the environment.
if(DEFINED ENV{VENDOR_AARCH64_SYSROOT} AND NOT DEFINED VENDOR_AARCH64_SYSROOT)
  set(VENDOR_AARCH64_SYSROOT "$ENV{VENDOR_AARCH64_SYSROOT}")
endif()
set(VENDOR_AARCH64_SYSROOT "${CMAKE_CURRENT_LIST_DIR}/../build-aarch64-sysroot"
    CACHE PATH "arm64 packages unpacked by scripts/aarch64-sysroot.sh")
get_filename_component(VENDOR_AARCH64_SYSROOT "${VENDOR_AARCH64_SYSROOT}" ABSOLUTE)
set(ENV{VENDOR_AARCH64_SYSROOT} "${VENDOR_AARCH64_SYSROOT}")
if(NOT EXISTS "${VENDOR_AARCH64_SYSROOT}/.packages")
  message(FATAL_ERROR "no arm64 sysroot at ${VENDOR_AARCH64_SYSROOT}: "
                      "run scripts/aarch64-sysroot.sh ${VENDOR_AARCH64_SYSROOT} first")
endif()
set(CMAKE_FIND_ROOT_PATH "${VENDOR_AARCH64_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR}
    "${VENDOR_AARCH64_SYSROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${VENDOR_AARCH64_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${VENDOR_AARCH64_SYSROOT}")
# The sysroot's libraries need others of the sysroot (umockdev needs udev).
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-Wl,-rpath-link,${VENDOR_AARCH64_SYSROOT}/usr/lib/aarch64-linux-gnu")
endforeach()

# JNI: jni.h and jni_md.h are the same for every Linux target, so the build
# machine's JDK gives them; the library is the phone's JVM.
file(GLOB phone_jvm_homes LIST_DIRECTORIES true "${VENDOR_AARCH64_SYSROOT}/usr/lib/jvm/*-arm64")
set(phone_jvm_home "")
foreach(home IN LISTS phone_jvm_homes)
  if(NOT IS_SYMLINK "${home}")  # Debian adds a second name as a link
    set(phone_jvm_home "${home}")
  endif()
endforeach()
set(JAVA_INCLUDE_PATH /usr/lib/jvm/default-java/include CACHE PATH "jni.h")
set(JAVA_INCLUDE_PATH2 /usr/lib/jvm/default-java/include/linux CACHE PATH "jni_md.h")
set(JAVA_JVM_LIBRARY "${phone_jvm_home}/lib/server/libjvm.so" CACHE FILEPATH "the phone's libjvm")
# The java that runs Java programs on the simulated phone.
set(VENDOR_PHONE_JAVA "${phone_jvm_home}/bin/java" CACHE FILEPATH "java on the simulated phone")

# Test discovery and ctest start aarch64 programs through the emulation.
get_filename_component(aarch64_env "${CMAKE_CURRENT_LIST_DIR}/../scripts/aarch64-env.sh" ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${aarch64_env};--sysroot=${VENDOR_AARCH64_SYSROOT}")
