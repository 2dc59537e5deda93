# Cross-compiles a static Linux build with Debian's cross compilers, for the machine that
# ZEL_CROSS names (aarch64-linux-gnu, s390x-linux-gnu, ...):
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/linux-cross.cmake -DZEL_CROSS=aarch64-linux-gnu
# The programs run here under qemu-user (qemu-aarch64, qemu-s390x).
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZEL_CROSS)
set(CMAKE_SYSTEM_NAME Linux)
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR "${ZEL_CROSS}")
set(CMAKE_CXX_COMPILER ${ZEL_CROSS}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${ZEL_CROSS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
