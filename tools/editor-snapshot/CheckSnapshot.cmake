# cmake -DTOOL=<editor-snapshot> -DDIR=<out dir> -P CheckSnapshot.cmake
# Renders the editor at scale 0.5 with and without the test signal and checks the pictures: PNG
# files of 400 x 300 pixels (read from the file's own header), and the signal changes what they
# show (meters and read-outs).
foreach(_kind quiet signal)
  set(_png ${DIR}/editor-snapshot-${_kind}.png)
  set(_args ${_png} --scale 0.5)
  if(_kind STREQUAL "signal")
    list(APPEND _args --signal)
  endif()
  file(REMOVE ${_png})
  execute_process(COMMAND ${TOOL} ${_args} RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "editor-snapshot failed (${_rc}): ${_out}${_err}")
  endif()
  if(NOT EXISTS ${_png})
    message(FATAL_ERROR "editor-snapshot wrote no ${_png}")
  endif()
  # Signature, then the IHDR chunk: length 13, "IHDR", width and height (big-endian).
  file(READ ${_png} _head LIMIT 24 HEX)
  if(NOT _head STREQUAL "89504e470d0a1a0a0000000d49484452000001900000012c")
    message(FATAL_ERROR "${_png} is not a 400 x 300 PNG (header ${_head})")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${DIR}/editor-snapshot-quiet.png ${DIR}/editor-snapshot-signal.png
                RESULT_VARIABLE _same)
if(_same EQUAL 0)
  message(FATAL_ERROR "the test signal left the editor picture unchanged")
endif()
