# Editor sources, compiled into each plug-in library (they see the plug-in class of its format).
set(TO_EDITOR_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/EditorLayout.cpp
)
