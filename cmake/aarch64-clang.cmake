# Cross-build for the phone's CPU (64-bit ARM) with clang, the phone's
# compiler. It uses the C and C++ libraries, startup files and linker of
# Debian's gcc cross toolchain (g++-aarch64-linux-gnu), which clang finds by
# the target name:
#   cmake -S . -B build-aarch64-clang -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-clang.cmake
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/aarch64-common.cmake)
