# Graphics layer sources, added to the iplug library.
target_sources(iplug PRIVATE ${CMAKE_CURRENT_LIST_DIR}/IGEditorDelegate.cpp)
