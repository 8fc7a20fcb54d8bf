# The processor's signal-processing core: compressor engine, sidechain high-pass and the
# half-band oversampler. No framework dependency, so tests and benchmarks link it alone.
add_library(to_dsp STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ButterworthHighPass.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CompressorEngine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FastLog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GainCurveLanes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HalfBandOversampler.cpp)
target_include_directories(to_dsp PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(to_dsp PUBLIC to_dspmath)
