cmake_minimum_required(VERSION 3.22)
# Compiles every source whose arithmetic reaches the audio or the detected tempo with the build's
# own command plus -march=x86-64-v3 (a processor with FMA) to assembly, and fails if any fused
# multiply-add appears: one would round once where the default build rounds twice, and the bits
# would differ. Only compiles, so the machine's own processor does not matter.
#   COMMANDS   the build's compile_commands.json
#   ROOT       the source tree
#   SOURCES    regular expression on the path below ROOT picking the files to check
#   EXCLUDE    regular expression on the same path for files among them that do no arithmetic
#              on audio
#   OUT        folder for the assembly
#   JOBS       compilers run at once
# Says "not checked" (the test counts as skipped) when the compiler cannot target x86-64-v3.

set(_march -march=x86-64-v3)
set(_fused "^[ \t]+v?f(n?m(add|sub)|maddsub|msubadd)[0-9a-z]*[ \t]")

file(READ "${COMMANDS}" _json)
string(JSON _count LENGTH "${_json}")
math(EXPR _last "${_count} - 1")
file(MAKE_DIRECTORY "${OUT}")

# One job per distinct command: the plug-in's sources are compiled once per format, with
# different definitions. -g0: debug information only slows the writing and the scan.
set(_jobs "")
set(_index 0)
foreach(i RANGE ${_last})
  string(JSON _file GET "${_json}" ${i} file)
  file(RELATIVE_PATH _relative "${ROOT}" "${_file}")
  if(NOT _relative MATCHES "${SOURCES}" OR (EXCLUDE AND _relative MATCHES "${EXCLUDE}"))
    continue()
  endif()
  string(JSON _dir GET "${_json}" ${i} directory)
  string(JSON _command GET "${_json}" ${i} command)
  separate_arguments(_args UNIX_COMMAND "${_command}")
  # Drop the object output and -c; -S with our own output takes their place.
  list(FIND _args "-o" _o)
  list(REMOVE_AT _args ${_o})
  list(REMOVE_AT _args ${_o})
  list(REMOVE_ITEM _args "-c")
  string(JOIN " " _key ${_args})
  if(_key IN_LIST _seen)
    continue()
  endif()
  list(APPEND _seen "${_key}")
  get_filename_component(_name "${_file}" NAME)
  set(_asm "${OUT}/${_index}-${_name}.s")
  math(EXPR _index "${_index} + 1")
  list(APPEND _jobs "${_dir}|${_asm}|${_file}")
  set(_args_${_index} ${_args} ${_march} -g0 -S -o ${_asm})
endforeach()
if(_index EQUAL 0)
  message(FATAL_ERROR "no source in ${COMMANDS} matches ${SOURCES}")
endif()

# A compiler that does not know the processor level skips the check rather than failing it.
file(WRITE "${OUT}/probe.cpp" "int main() { return 0; }\n")
list(GET _args_1 0 _compiler)
execute_process(COMMAND ${_compiler} ${_march} -S -o "${OUT}/probe.s" "${OUT}/probe.cpp"
                RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_QUIET)
if(NOT _rc EQUAL 0)
  message("${_compiler} cannot target x86-64-v3; not checked")
  return()
endif()

# The commands of one execute_process run at the same time (as a pipeline, of which nothing
# reads the others' output): JOBS of them per batch.
set(_failed "")
set(_first 1)
while(_first LESS_EQUAL _index)
  math(EXPR _end "${_first} + ${JOBS} - 1")
  if(_end GREATER _index)
    set(_end ${_index})
  endif()
  set(_batch "")
  foreach(j RANGE ${_first} ${_end})
    math(EXPR _at "${j} - 1")
    list(GET _jobs ${_at} _job)
    string(REPLACE "|" ";" _job "${_job}")
    list(GET _job 0 _dir)
    list(APPEND _batch COMMAND ${CMAKE_COMMAND} -E chdir ${_dir} ${_args_${j}})
  endforeach()
  execute_process(${_batch} RESULTS_VARIABLE _results ERROR_VARIABLE _errors OUTPUT_QUIET)
  foreach(j RANGE ${_first} ${_end})
    math(EXPR _at "${j} - ${_first}")
    list(GET _results ${_at} _rc)
    math(EXPR _at "${j} - 1")
    list(GET _jobs ${_at} _job)
    string(REPLACE "|" ";" _job "${_job}")
    list(GET _job 1 _asm)
    list(GET _job 2 _file)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "compiling ${_file} for x86-64-v3 failed:\n${_errors}")
    endif()
    file(STRINGS "${_asm}" _hits REGEX "${_fused}")
    if(_hits)
      list(LENGTH _hits _n)
      list(GET _hits 0 _example)
      string(STRIP "${_example}" _example)
      list(APPEND _failed "${_file}: ${_n} fused multiply-adds, e.g. '${_example}' (${_asm})")
    endif()
  endforeach()
  math(EXPR _first "${_end} + 1")
endwhile()

if(_failed)
  string(JOIN "\n  " _report ${_failed})
  message(FATAL_ERROR "Fused multiply-adds with ${_march}:\n  ${_report}")
endif()
message("${_index} compilations for x86-64-v3, none fuses a multiply-add")
