# The AAX format wrapper on our host-side stand-ins, and a recording host for tests.
add_library(iplug_aax STATIC
  ${CMAKE_CURRENT_LIST_DIR}/AAX_CIPlugParameters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AAX_CEffectGUI_IPLUG.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IPlugAAX.cpp
)
target_include_directories(iplug_aax PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(iplug_aax PUBLIC iplug)

add_library(iplug_aax_recording_host STATIC ${CMAKE_CURRENT_LIST_DIR}/AAXRecordingHost.cpp)
target_link_libraries(iplug_aax_recording_host PUBLIC iplug_aax)
