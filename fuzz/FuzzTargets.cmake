# The fuzz targets and the libraries each runs over. Included by fuzz/ (the
# libFuzzer programs of the clang build) and by tests/fuzz/ (the replay
# programs of the ordinary builds), so both build the same target code.
set(ZOR_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
set(ZOR_FUZZ_TARGETS ini config models package env runlpr tracker)

set(ZOR_FUZZ_LIBS_ini mymfc)
set(ZOR_FUZZ_LIBS_config zor_api zor_engine zor_locate zor_segmentation zor_tracker opencv_imgcodecs
  opencv_imgproc)
set(ZOR_FUZZ_LIBS_models zor_charrecog mymfc)
set(ZOR_FUZZ_LIBS_package zor_updater zor_updater_sim)
set(ZOR_FUZZ_LIBS_env zor_updater zor_updater_sim)
set(ZOR_FUZZ_LIBS_runlpr ${ZOR_FUZZ_LIBS_config})
set(ZOR_FUZZ_LIBS_tracker zor_tracker zor_api mymfc opencv_core opencv_imgproc)

# zor_fuzz_program(<program> <target> [extra sources...])
function(zor_fuzz_program program name)
  add_executable(${program} ${ZOR_FUZZ_DIR}/fuzz_${name}.cpp ${ZOR_FUZZ_DIR}/FuzzSupport.cpp ${ARGN})
  target_include_directories(${program} PRIVATE ${ZOR_FUZZ_DIR})
  target_link_libraries(${program} PRIVATE ${ZOR_FUZZ_LIBS_${name}})
  # The recognizer targets load the bundled configuration and models.
  target_compile_definitions(${program} PRIVATE ZOR_FUZZ_DATA_DIR="${PROJECT_SOURCE_DIR}/data")
endfunction()
