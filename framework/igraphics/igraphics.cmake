# Graphics layer sources, added to the iplug library: the Cairo drawing core, controls, menus and
# prompts, and the window back end: X11 with the three TrueType fonts embedded as byte arrays on
# Linux, Win32 with the fonts in the module's resources on Windows.
set(_ig ${CMAKE_CURRENT_LIST_DIR})

# Each font becomes a generated .cpp in the build tree (the .ttf files are fetched by
# scripts/setup.sh and never committed).
set(_ig_font_dir ${_ig}/../../resources/fonts)
set(_ig_fonts Roboto-Regular.ttf TitilliumWeb-Regular.ttf Oxanium-Medium.ttf)
set(_ig_gen_dir ${CMAKE_CURRENT_BINARY_DIR}/igraphics_fonts)
set(_ig_font_sources "")
set(_ig_present "")
# Without its fonts the editor would draw every text in the wrong face: refuse to configure.
set(_ig_missing "")
foreach(_f ${_ig_fonts})
  set(_size 0)
  if(EXISTS ${_ig_font_dir}/${_f})
    file(SIZE ${_ig_font_dir}/${_f} _size)
  endif()
  if(_size EQUAL 0)
    list(APPEND _ig_missing ${_f})
  endif()
endforeach()
if(_ig_missing)
  list(JOIN _ig_missing ", " _ig_missing)
  get_filename_component(_ig_root ${_ig}/../.. ABSOLUTE)
  message(FATAL_ERROR "Fonts missing in ${_ig_root}/resources/fonts: ${_ig_missing}. "
    "Fetch them with: bash ${_ig_root}/scripts/setup.sh")
endif()
foreach(_f ${_ig_fonts})
  string(MAKE_C_IDENTIFIER ${_f} _id)
  set(_out ${_ig_gen_dir}/${_id}.cpp)
  add_custom_command(OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -DIN=${_ig_font_dir}/${_f} -DOUT=${_out} -DNAME=${_f} -DID=${_id}
            -P ${_ig}/EmbedFont.cmake
    DEPENDS ${_ig_font_dir}/${_f} ${_ig}/EmbedFont.cmake
    COMMENT "Embedding font ${_f}")
  list(APPEND _ig_font_sources ${_out})
  list(APPEND _ig_present ${_id})
endforeach()

# The table of embedded fonts.
set(_ig_table "// Generated: the fonts embedded into the binary.\n#include \"IGraphicsPlatform.h\"\nnamespace iplug { namespace igraphics {\n")
foreach(_id ${_ig_present})
  string(APPEND _ig_table "extern const unsigned char kFont_${_id}[]; extern const unsigned long kFontSize_${_id}; extern const char kFontName_${_id}[];\n")
endforeach()
string(APPEND _ig_table "extern const EmbeddedFont kEmbeddedFonts[] = {\n")
foreach(_id ${_ig_present})
  string(APPEND _ig_table "  {kFontName_${_id}, kFont_${_id}, kFontSize_${_id}},\n")
endforeach()
string(APPEND _ig_table "  {nullptr, nullptr, 0}\n};\nextern const int kNumEmbeddedFonts = sizeof(kEmbeddedFonts) / sizeof(kEmbeddedFonts[0]) - 1;\n}}\n")
file(GENERATE OUTPUT ${_ig_gen_dir}/EmbeddedFontTable.cpp CONTENT "${_ig_table}")

target_sources(iplug PRIVATE
  ${_ig}/IGEditorDelegate.cpp
  ${_ig}/IGraphics.cpp
  ${_ig}/IGraphicsDrawing.cpp
  ${_ig}/IControl.cpp
  ${_ig}/IControls.cpp)
target_include_directories(iplug PRIVATE ${_ig})
if(WIN32)
  # The Win32 window; the fonts are the module's "TTF" resources (the plug-in's .rc).
  target_sources(iplug PRIVATE ${_ig}/IGraphicsWin.cpp)
  target_link_libraries(iplug PUBLIC PkgConfig::CAIRO PkgConfig::FREETYPE comdlg32 gdi32 user32)
else()
  target_sources(iplug PRIVATE
    ${_ig}/IGraphicsX11.cpp
    ${_ig}/IGraphicsFontTable.cpp
    ${_ig_gen_dir}/EmbeddedFontTable.cpp
    ${_ig_font_sources})
  target_link_libraries(iplug PUBLIC PkgConfig::CAIRO PkgConfig::FREETYPE PkgConfig::X11)
endif()
