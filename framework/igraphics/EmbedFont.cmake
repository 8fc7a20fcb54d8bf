# cmake -DIN=<font.ttf> -DOUT=<file.cpp> -DNAME=<file name> -DID=<C identifier> -P EmbedFont.cmake
# Writes the font's bytes as a C++ array.
file(READ ${IN} _hex HEX)
string(LENGTH "${_hex}" _len)
math(EXPR _size "${_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" _bytes "${_bytes}")
file(WRITE ${OUT} "// Generated from ${NAME}; do not edit.\nnamespace iplug { namespace igraphics {\n"
  "extern const unsigned long kFontSize_${ID} = ${_size}UL;\n"
  "extern const char kFontName_${ID}[] = \"${NAME}\";\n"
  "extern const unsigned char kFont_${ID}[] = {\n${_bytes}\n};\n}}\n")
