# The Windows build's third-party libraries, from the static prefix of scripts/windows-deps.sh,
# under the same target names that pkg-config gives the Linux build. Everything is linked
# statically, so each target lists its whole chain of dependencies.
if(NOT EXISTS ${TO_WIN_DEPS_PREFIX}/.built-cairo)
  message(FATAL_ERROR "No Windows libraries in ${TO_WIN_DEPS_PREFIX}: run scripts/windows-deps.sh first.")
endif()
set(_lib ${TO_WIN_DEPS_PREFIX}/lib)
set(_inc ${TO_WIN_DEPS_PREFIX}/include)

function(to_win_static_target name)
  cmake_parse_arguments(A "" "" "INCLUDES;LIBS;DEFINES" ${ARGN})
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${A_INCLUDES}"
    INTERFACE_LINK_LIBRARIES "${A_LIBS}"
    INTERFACE_COMPILE_DEFINITIONS "${A_DEFINES}")
endfunction()

to_win_static_target(PkgConfig::SAMPLERATE INCLUDES ${_inc} LIBS ${_lib}/libsamplerate.a)
to_win_static_target(PkgConfig::FREETYPE INCLUDES ${_inc}/freetype2
  LIBS ${_lib}/libfreetype.a ${_lib}/libpng16.a ${_lib}/libz.a)
# cairo is built with _FORTIFY_SOURCE (libssp) and draws through GDI (gdi32, msimg32).
to_win_static_target(PkgConfig::CAIRO INCLUDES ${_inc}/cairo ${_inc}/pixman-1 ${_inc}/freetype2 ${_inc}
  LIBS ${_lib}/libcairo.a ${_lib}/libpixman-1.a PkgConfig::FREETYPE ssp gdi32 msimg32 user32
  DEFINES CAIRO_WIN32_STATIC_BUILD)
