# The VST3 wrapper: our own declarations of the binary interface and the single-component
# wrapper IPlugVST3, with its editor view (X11 or HWND) when the graphics layer is part of iplug.
add_library(iplug_vst3 STATIC
  ${CMAKE_CURRENT_LIST_DIR}/IPlugVST3.cpp
)
target_include_directories(iplug_vst3 PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(iplug_vst3 PUBLIC iplug)
get_target_property(_iplug_vst3_iplug_sources iplug SOURCES)
if(_iplug_vst3_iplug_sources MATCHES "IGraphics\\.cpp")
  if(WIN32)
    target_sources(iplug_vst3 PRIVATE ${CMAKE_CURRENT_LIST_DIR}/IPlugVST3View.cpp ${CMAKE_CURRENT_LIST_DIR}/IPlugVST3ViewWin.cpp)
  else()
    target_sources(iplug_vst3 PRIVATE ${CMAKE_CURRENT_LIST_DIR}/IPlugVST3View.cpp ${CMAKE_CURRENT_LIST_DIR}/IPlugVST3ViewX11.cpp)
  endif()
  target_compile_definitions(iplug_vst3 PRIVATE IPLUG_VST3_EDITOR=1)
endif()
# Calls across the binary interface reach objects whose C++ type information lives in another
# module (the host); the dynamic-type check of UBSan cannot match them and is not meaningful there.
if(TO_SANITIZE STREQUAL "address" OR TO_SANITIZE STREQUAL "fuzz")
  target_compile_options(iplug_vst3 PRIVATE -fno-sanitize=vptr)
endif()
