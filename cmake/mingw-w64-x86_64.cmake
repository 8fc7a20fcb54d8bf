# Cross-compiling for Windows x64 with Debian's MinGW-w64 (POSIX thread model, so std::thread and
# std::mutex work). The third-party libraries come from the prefix that scripts/windows-deps.sh
# fills: TO_WIN_DEPS_PREFIX (cache or environment), by default build-win/deps/prefix of this tree.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_to_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_to_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_to_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_to_triple}-windres)
set(CMAKE_AR ${_to_triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_to_triple}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT TO_WIN_DEPS_PREFIX)
  if(DEFINED ENV{TO_WIN_DEPS_PREFIX})
    set(TO_WIN_DEPS_PREFIX $ENV{TO_WIN_DEPS_PREFIX})
  else()
    get_filename_component(TO_WIN_DEPS_PREFIX ${CMAKE_CURRENT_LIST_DIR}/../build-win/deps/prefix ABSOLUTE)
  endif()
endif()
# try_compile projects load this file again and need the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TO_WIN_DEPS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${_to_triple} ${TO_WIN_DEPS_PREFIX})
set(CMAKE_PREFIX_PATH ${TO_WIN_DEPS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
