# Training run of the profile-guided build, run as a script by the build:
#   cmake -DENGINE=<instrumented quill4> -DPROFILE_DIR=<dir> -DARGS=<arguments>
#         -DSTAMP=<file> -P pgo-train.cmake
#
# The instrumented engine runs with the arguments (cmake/flags.mk's
# PGO_TRAINING_ARGS, "bench") and an empty input, and writes its counts (.gcda
# files) under the profile directory, where the optimised build reads them. A
# training run that fails leaves no profile: quill4 is then built without one,
# still a working engine.
foreach(var ENGINE PROFILE_DIR ARGS STAMP)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "pgo-train.cmake: ${var} is not set")
  endif()
endforeach()

# The counts of an earlier run would be merged into this one's.
file(GLOB_RECURSE old_counts "${PROFILE_DIR}/*.gcda")
if(old_counts)
  file(REMOVE ${old_counts})
endif()

get_filename_component(work_dir "${STAMP}" DIRECTORY)
set(input "${work_dir}/pgo-training-input.txt")
file(WRITE "${input}" "")
execute_process(COMMAND "${ENGINE}" ${ARGS}
  INPUT_FILE "${input}"
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors
  RESULT_VARIABLE result
  TIMEOUT 600
  WORKING_DIRECTORY "${work_dir}")

file(GLOB_RECURSE counts "${PROFILE_DIR}/*.gcda")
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
