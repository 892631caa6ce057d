# Puts a hard link to the engine in another folder, run as a script by the
# build after each link of quill4 (a copy where the file system has no hard
# links):
#   cmake -DFROM=<quill4> -DTO=<other folder>/quill4 -P link-engine.cmake
foreach(var FROM TO)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "link-engine.cmake: ${var} is not set")
  endif()
endforeach()
get_filename_component(folder "${TO}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
file(REMOVE "${TO}")
file(CREATE_LINK "${FROM}" "${TO}" COPY_ON_ERROR)
