cmake_minimum_required(VERSION 3.22)
# Checks which built modules carry the graph display: every file in WITH defines
# TVGraphDisplay::Draw, none in WITHOUT does. The modules keep their local symbols in the
# symbol table, so nm sees the code even though only the entry points are exported.
foreach(_kind WITH WITHOUT)
  foreach(_lib ${${_kind}})
    execute_process(COMMAND ${NM} -C --defined-only ${_lib} OUTPUT_VARIABLE _symbols RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "nm failed on ${_lib}")
    endif()
    string(FIND "${_symbols}" "TVGraphDisplay::Draw" _at)
    if(_kind STREQUAL "WITH" AND _at EQUAL -1)
      message(FATAL_ERROR "${_lib} lacks the graph display")
    elseif(_kind STREQUAL "WITHOUT" AND NOT _at EQUAL -1)
      message(FATAL_ERROR "${_lib} carries the graph display")
    endif()
  endforeach()
endforeach()
