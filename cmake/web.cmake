# The WebAssembly engines' link options (the toolchain is cmake/emscripten.cmake).
#
# quill4: threads are web workers sharing the memory (pages must be
# cross-origin isolated). main() runs on a thread of its own
# (PROXY_TO_PTHREAD), so the JavaScript thread stays free to take commands
# and pass output on while a search runs (web/engine/host.js).
#
# quill4-st: the same sources without shared memory, for any page and any
# host. The engine's threads take turns on the worker's one thread as
# Asyncify fibers (src/search/cooperative.h); the search hands over every few
# milliseconds and the worker's event loop delivers the commands meanwhile.
#
# Both: the memory grows for larger hash tables. The book, found as
# "quill2015.cb" in the working directory, is a file beside the scripts that
# the engine reads when it first needs it (web/engine/book.js): the build
# folder gets quill2015.cb and its head, quill2015.cb.head (the header and
# the filter, which the engine reads at start).
target_compile_options(quill PUBLIC -pthread)
target_link_options(quill INTERFACE -pthread)

set(quill_book ${CMAKE_SOURCE_DIR}/quill2015.cb)
file(SIZE ${quill_book} quill_book_bytes)
math(EXPR quill_book_head_bytes "32 + 65536")
file(WRITE ${CMAKE_BINARY_DIR}/book-size.js "var quillBookBytes = ${quill_book_bytes};\n")
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/quill2015.cb ${CMAKE_BINARY_DIR}/quill2015.cb.head
  COMMAND ${CMAKE_COMMAND} -E copy ${quill_book} ${CMAKE_BINARY_DIR}/quill2015.cb
  COMMAND head -c ${quill_book_head_bytes} ${quill_book} > ${CMAKE_BINARY_DIR}/quill2015.cb.head
  DEPENDS ${quill_book} VERBATIM)
add_custom_target(quill_web_book ALL DEPENDS ${CMAKE_BINARY_DIR}/quill2015.cb ${CMAKE_BINARY_DIR}/quill2015.cb.head)

set(quill_web_link_options
  -sEXIT_RUNTIME=1
  -sENVIRONMENT=web,worker,node
  -sINITIAL_MEMORY=67108864 -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=2147483648
  -sEXPORTED_FUNCTIONS=_main,_quill_command,_quill_end_input,_malloc,_free
  -sFORCE_FILESYSTEM=1
  "SHELL:--extern-pre-js ${CMAKE_SOURCE_DIR}/web/engine/pre.js"
  "SHELL:--pre-js ${CMAKE_BINARY_DIR}/book-size.js"
  "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/web/engine/book.js"
  "SHELL:--post-js ${CMAKE_SOURCE_DIR}/web/engine/host.js")
set(quill_web_link_depends
  ${CMAKE_SOURCE_DIR}/web/engine/pre.js ${CMAKE_SOURCE_DIR}/web/engine/host.js
  ${CMAKE_SOURCE_DIR}/web/engine/book.js ${CMAKE_BINARY_DIR}/book-size.js)

target_link_options(quill4 PRIVATE ${quill_web_link_options}
  -sPROXY_TO_PTHREAD=1 -Wno-pthreads-mem-growth -sPTHREAD_POOL_SIZE=2)

add_library(quill_st STATIC ${QUILL_LIB_SOURCES})
target_include_directories(quill_st PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_compile_definitions(quill_st PUBLIC QUILL_COOPERATIVE)
add_executable(quill4-st src/protocol/quill4_main.cpp)
target_link_libraries(quill4-st PRIVATE quill_st)
target_link_options(quill4-st PRIVATE ${quill_web_link_options}
  -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536)

foreach(web_engine quill4 quill4-st)
  set_property(TARGET ${web_engine} APPEND PROPERTY LINK_DEPENDS ${quill_web_link_depends})
  add_dependencies(${web_engine} quill_web_book)
endforeach()
# Emscripten's JavaScript optimiser needs Debian's node-acorn, which a Node.js
# from another source (NodeSource's, say) does not look for.
if(EXISTS /usr/share/nodejs/acorn)
  set(quill_node_path /usr/share/nodejs)
  if(DEFINED ENV{NODE_PATH})
    string(PREPEND quill_node_path "$ENV{NODE_PATH}:")
  endif()
  foreach(web_engine quill4 quill4-st)
    set_property(TARGET ${web_engine} PROPERTY CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${quill_node_path})
  endforeach()
endif()

# quill4-node and quill4-st-node: the engines as executables for tools that
# start an engine by its path (UCI interfaces, the end-to-end tests).
find_program(QUILL_NODE node)
if(QUILL_NODE)
  foreach(web_engine quill4 quill4-st)
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/${web_engine}-node
      CONTENT "#!/bin/sh\nexec \"${QUILL_NODE}\" \"${CMAKE_BINARY_DIR}/${web_engine}.js\" \"$@\"\n"
      FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endforeach()
endif()
