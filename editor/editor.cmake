# Editor sources, compiled into each plug-in library (they see the plug-in class of its format).
set(TO_EDITOR_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/EditorLayout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EditorStyles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EditorActions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TCaptionControl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TVMeter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TRICornerResizerControl.cpp
)
# The graph display belongs to the same control set but is used by no layout, so a static
# library would never hand it to the linker: the AAX module compiles it in directly, and the
# VST2 and VST3 modules go without it.
set_property(GLOBAL PROPERTY TO_EDITOR_GRAPH_SOURCES ${CMAKE_CURRENT_LIST_DIR}/TVGraphDisplay.cpp)
