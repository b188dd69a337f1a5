# Fails when a source or header of a folder includes a header of a folder
# above it. The layers, lowest first: core; ops, nbi and neside (side by
# side, each may use the others and core); module (the command table and the
# module entry, may use all). Headers are told apart by file name, so a name
# stands in one folder only. Run as
# `cmake -DLINKWEAVE_DIR=<this folder> -P LayerCheck.cmake`.
if(NOT LINKWEAVE_DIR)
  get_filename_component(LINKWEAVE_DIR ${CMAKE_CURRENT_LIST_DIR} ABSOLUTE)
endif()

# The header names a folder owns (its include/ and src/ headers).
function(headers_of folder out)
  file(GLOB_RECURSE hs RELATIVE ${LINKWEAVE_DIR}/${folder} ${LINKWEAVE_DIR}/${folder}/include/*.h
       ${LINKWEAVE_DIR}/${folder}/src/*.h)
  set(names "")
  foreach(h ${hs})
    get_filename_component(n ${h} NAME)
    list(APPEND names ${n})
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# Every file of `folder` (sources and headers, not its tests) that includes
# one of `forbidden` adds a line to the failures.
set(failures "")
function(check folder forbidden)
  file(GLOB_RECURSE files ${LINKWEAVE_DIR}/${folder}/include/*.h ${LINKWEAVE_DIR}/${folder}/src/*.h
       ${LINKWEAVE_DIR}/${folder}/src/*.cpp)
  foreach(f ${files})
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(l ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*" "\\1" inc "${l}")
      get_filename_component(n "${inc}" NAME)
      list(FIND forbidden "${n}" at)
      if(NOT at EQUAL -1)
        file(RELATIVE_PATH rel ${LINKWEAVE_DIR} ${f})
        list(APPEND failures "${rel} includes ${n}")
      endif()
    endforeach()
  endforeach()
  set(failures ${failures} PARENT_SCOPE)
endfunction()

headers_of(ops ops_h)
headers_of(nbi nbi_h)
headers_of(neside neside_h)
headers_of(module module_h)
check(core "${ops_h};${nbi_h};${neside_h};${module_h}")
check(ops "${module_h}")
check(nbi "${module_h}")
check(neside "${module_h}")

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "linkweave: includes against the layers (core < ops, nbi, neside < module):\n  ${text}")
endif()
