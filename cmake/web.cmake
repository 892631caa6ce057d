# The WebAssembly engine's link options (the toolchain is cmake/emscripten.cmake).
#
# Threads are web workers sharing the memory (pages must be cross-origin
# isolated). main() runs on a thread of its own (PROXY_TO_PTHREAD), so the
# JavaScript thread stays free to take commands and pass output on while a
# search runs (web/engine/host.js). The memory grows for larger hash tables.
# The book is packed into quill4.data and found as "quill2015.cb" in the
# working directory.
target_link_options(quill4 PRIVATE
  -sPROXY_TO_PTHREAD=1 -sEXIT_RUNTIME=1
  -sENVIRONMENT=web,worker,node
  -sINITIAL_MEMORY=67108864 -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=2147483648
  -Wno-pthreads-mem-growth
  -sPTHREAD_POOL_SIZE=2
  -sEXPORTED_FUNCTIONS=_main,_quill_command,_quill_end_input,_malloc,_free
  "SHELL:--extern-pre-js ${CMAKE_SOURCE_DIR}/web/engine/pre.js"
  "SHELL:--post-js ${CMAKE_SOURCE_DIR}/web/engine/host.js"
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/quill2015.cb@/quill2015.cb")
set_property(TARGET quill4 APPEND PROPERTY LINK_DEPENDS
  ${CMAKE_SOURCE_DIR}/web/engine/pre.js ${CMAKE_SOURCE_DIR}/web/engine/host.js
  ${CMAKE_SOURCE_DIR}/quill2015.cb)
# Emscripten's JavaScript optimiser needs Debian's node-acorn, which a Node.js
# from another source (NodeSource's, say) does not look for.
if(EXISTS /usr/share/nodejs/acorn)
  set(quill_node_path /usr/share/nodejs)
  if(DEFINED ENV{NODE_PATH})
    string(PREPEND quill_node_path "$ENV{NODE_PATH}:")
  endif()
  set_property(TARGET quill4 PROPERTY CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${quill_node_path})
endif()

# quill4-node: the engine as one executable for tools that start an engine
# by its path (UCI interfaces, the end-to-end tests).
find_program(QUILL_NODE node)
if(QUILL_NODE)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/quill4-node
    CONTENT "#!/bin/sh\nexec \"${QUILL_NODE}\" \"${CMAKE_BINARY_DIR}/quill4.js\" \"$@\"\n"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()
