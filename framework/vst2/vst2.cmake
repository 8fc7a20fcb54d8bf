# The VST2 wrapper: our declarations of the VST2 binary interface and the IPlugVST2 base class.
# vst2_abi is the interface alone, for hosts of our own (tests, the renderer).
add_library(vst2_abi INTERFACE)
target_include_directories(vst2_abi INTERFACE ${CMAKE_CURRENT_LIST_DIR})

add_library(iplug_vst2 STATIC
  ${CMAKE_CURRENT_LIST_DIR}/IPlugVST2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IPlugVST2Programs.cpp
)
target_include_directories(iplug_vst2 PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(iplug_vst2 PUBLIC iplug vst2_abi)
# The editor needs the graphics context in the framework library.
get_target_property(_iplug_sources iplug SOURCES)
if(_iplug_sources MATCHES "IGraphics\\.cpp")
  target_compile_definitions(iplug_vst2 PRIVATE TO_VST2_WITH_GRAPHICS=1)
endif()
