# Cross-build for the phone's CPU (64-bit ARM) with Debian's cross compiler
# (g++-aarch64-linux-gnu):
#   cmake -S . -B build-aarch64-gcc -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-gcc.cmake
# ./run.sh test-aarch64 prepares the sysroot and runs the suite.
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
include(${CMAKE_CURRENT_LIST_DIR}/aarch64-common.cmake)
