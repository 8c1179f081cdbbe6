# Cross build for Windows with Debian's mingw-w64 for the target IMBRIX_TRIPLE, set by the file
# that includes this one. The posix thread model gives std::thread and std::mutex; test
# programs and build-time generators run through wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${IMBRIX_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${IMBRIX_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${IMBRIX_TRIPLE}-windres)
# The cross-built libraries (scripts/windows-deps.sh) live in a per-machine cache.
set(IMBRIX_WINDOWS_CACHE "$ENV{HOME}/.cache/imbrix-windows/${IMBRIX_TRIPLE}" CACHE PATH
    "Prefix of the cross-built libjpeg-turbo and GoogleTest")
set(CMAKE_FIND_ROOT_PATH /usr/${IMBRIX_TRIPLE} ${IMBRIX_WINDOWS_CACHE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# wine64 directly for 64-bit programs: the wine launcher prefers the 32-bit loader when it is
# installed, which a kernel without 32-bit emulation cannot start.
if(IMBRIX_TRIPLE MATCHES "^x86_64")
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR wine)
endif()
# One file that runs with no DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Release programs without symbols: a third of the size.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
# pkg-config answers for the cross-built libraries only (and Debian's mingw-w64 zlib).
set(ENV{PKG_CONFIG_LIBDIR} "${IMBRIX_WINDOWS_CACHE}/lib/pkgconfig:/usr/${IMBRIX_TRIPLE}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
# Qt for Windows (scripts/windows-qt.sh), with Debian's own Qt tools (moc, rcc, uic) as the
# host tools.
list(APPEND CMAKE_PREFIX_PATH ${IMBRIX_WINDOWS_CACHE}/qt)
set(QT_HOST_PATH /usr)
