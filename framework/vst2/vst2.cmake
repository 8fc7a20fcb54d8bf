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
