# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (POSIX thread model,
# for std::thread), run under Wine where the build runs its own programs.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/MinGW-w64.cmake -DVEDURA_MINGW_PREFIX=<libs> ...
# VEDURA_MINGW_PREFIX holds the static third-party libraries and the newer
# Direct2D headers scripts/setup-windows.sh prepares.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_AR ${triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${triple}-gcc-ranlib-posix CACHE FILEPATH "")

# Passed on to try_compile projects and the third-party builds.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VEDURA_MINGW_PREFIX)
if(NOT VEDURA_MINGW_PREFIX AND DEFINED ENV{VEDURA_MINGW_PREFIX})
    set(VEDURA_MINGW_PREFIX "$ENV{VEDURA_MINGW_PREFIX}")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${triple} ${VEDURA_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(VEDURA_MINGW_PREFIX)
    set(ENV{PKG_CONFIG_LIBDIR} "${VEDURA_MINGW_PREFIX}/lib/pkgconfig")
    set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
    # Newer Windows SDK headers (Direct2D 1.3) ahead of the compiler's own.
    if(EXISTS "${VEDURA_MINGW_PREFIX}/include-sdk")
        set(sdk_include "-isystem ${VEDURA_MINGW_PREFIX}/include-sdk")
    endif()
endif()

# Windows 10 API level. On the command line, since the framework's wrappers
# include windows.h before the framework could set it.
set(windows_api "-DNTDDI_VERSION=0x0A000007 -D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00")
set(CMAKE_C_FLAGS_INIT "${sdk_include} ${windows_api}")
set(CMAKE_CXX_FLAGS_INIT "${sdk_include} ${windows_api}")
# The GCC, C++ and thread run-times linked in, so no MinGW DLL is needed.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(VEDURA_WINE NAMES wine wine64)
if(VEDURA_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${VEDURA_WINE}")
endif()
