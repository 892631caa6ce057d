# Training run of the profile-guided build, run as a script by the build:
#   cmake -DENGINE=<instrumented quill4> -DPROFILE_DIR=<dir> -DSTAMP=<file> -P pgo-train.cmake
#
# The instrumented engine plays "bench" and writes its counts (.gcda files) to
# the profile directory, where the optimised build reads them. A training run
# that fails leaves no profile: quill4 is then built without one (GCC warns
# about the missing profile), still a working engine.
foreach(var ENGINE PROFILE_DIR STAMP)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "pgo-train.cmake: ${var} is not set")
  endif()
endforeach()

# The counts of an earlier run would be merged into this one's.
file(GLOB old_counts "${PROFILE_DIR}/*.gcda")
if(old_counts)
  file(REMOVE ${old_counts})
endif()

get_filename_component(work_dir "${STAMP}" DIRECTORY)
set(input "${work_dir}/pgo-training-input.txt")
file(WRITE "${input}" "bench\nquit\n")
execute_process(COMMAND "${ENGINE}"
  INPUT_FILE "${input}"
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors
  RESULT_VARIABLE result
  TIMEOUT 600
  WORKING_DIRECTORY "${work_dir}")

file(GLOB counts "${PROFILE_DIR}/*.gcda")
string(STRIP "${output}" output)
if(NOT result EQUAL 0 OR NOT output MATCHES "[0-9]+ nodes in" OR NOT counts)
  message(WARNING "The training run of the instrumented engine failed (${result}): "
    "quill4 is built without a profile.\n${output}\n${errors}")
  if(counts)
    file(REMOVE ${counts})
  endif()
  set(output "no profile: the training run failed")
else()
  message(STATUS "Training run: ${output}")
endif()
file(WRITE "${STAMP}" "${output}\n")
