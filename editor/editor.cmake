# Editor sources, compiled into each plug-in library (they see the plug-in class of its format).
set(TO_EDITOR_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/EditorLayout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EditorStyles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EditorActions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TCaptionControl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TVMeter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TRICornerResizerControl.cpp
)
# The graph display belongs to the same control set but is used by no layout; only the AAX and
# macOS deliverables carry it. It is added to every plug-in library whose compile definitions
# name one of TO_EDITOR_GRAPH_BUILDS (the macOS VST2 bundle defines TO_PLATFORM_MACOS).
set(TO_EDITOR_GRAPH_SOURCES ${CMAKE_CURRENT_LIST_DIR}/TVGraphDisplay.cpp)
set_property(GLOBAL PROPERTY TO_EDITOR_GRAPH_SOURCES ${TO_EDITOR_GRAPH_SOURCES})
set(TO_EDITOR_GRAPH_BUILDS TO_API_AAX TO_PLATFORM_MACOS)
set(_to_graph_condition "")
foreach(_d ${TO_EDITOR_GRAPH_BUILDS})
  list(APPEND _to_graph_condition "$<IN_LIST:${_d},$<TARGET_PROPERTY:COMPILE_DEFINITIONS>>")
endforeach()
list(JOIN _to_graph_condition "," _to_graph_condition)
list(APPEND TO_EDITOR_SOURCES "$<$<OR:${_to_graph_condition}>:${TO_EDITOR_GRAPH_SOURCES}>")
