# tolva_asn_schema(<target> <file.asn>... [DEPS <schema targets>...] [STATIC] [NO_INSTALL])
#
# Turns the ASN.1 files into C++ message classes at build time (tools/asngen)
# and builds them into the library <target> (lib<name>.so; public headers: one
# <file>.h per .asn file). Types imported from other schema libraries need
# those libraries in DEPS. Generated files live under the build tree only.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(TOLVA_ASNGEN ${CMAKE_CURRENT_LIST_DIR}/../tools/asngen/asngen.py CACHE INTERNAL "the ASN.1 class generator")

function(tolva_asn_schema target)
  cmake_parse_arguments(A "STATIC;NO_INSTALL" "" "DEPS" ${ARGN})
  set(outdir ${CMAKE_CURRENT_BINARY_DIR}/asngen/${target})
  set(asn_files "")
  set(outputs "")
  set(sources "")
  foreach(f ${A_UNPARSED_ARGUMENTS})
    get_filename_component(abs ${f} ABSOLUTE)
    get_filename_component(base ${f} NAME_WE)
    list(APPEND asn_files ${abs})
    list(APPEND outputs ${outdir}/${base}.h ${outdir}/${base}.cpp)
    list(APPEND sources ${outdir}/${base}.cpp)
  endforeach()
  set(ref_args "")
  set(ref_files "")
  foreach(dep ${A_DEPS})
    get_target_property(dep_files ${dep} TOLVA_ASN_FILES)
    foreach(df ${dep_files})
      list(APPEND ref_args --ref ${df})
      list(APPEND ref_files ${df})
    endforeach()
  endforeach()
  add_custom_command(OUTPUT ${outputs}
    COMMAND ${Python3_EXECUTABLE} ${TOLVA_ASNGEN} --out ${outdir} ${asn_files} ${ref_args}
    DEPENDS ${asn_files} ${ref_files} ${TOLVA_ASNGEN}
    COMMENT "asngen ${target}"
    VERBATIM)
  set(kind SHARED)
  if(A_STATIC)
    set(kind STATIC)
  endif()
  set(no_install "")
  if(A_NO_INSTALL)
    set(no_install NO_INSTALL)
  endif()
  tolva_library(${target} ${kind} ${no_install} SOURCES ${sources} PUBLIC_DEPS libasnrt ${A_DEPS} INCLUDE ${outdir})
  set_target_properties(${target} PROPERTIES TOLVA_ASN_FILES "${asn_files}" TOLVA_ASN_OUTDIR "${outdir}")
  set_property(GLOBAL APPEND PROPERTY TOLVA_ALL_ASN_FILES ${asn_files})
endfunction()

# The build fails when a type (namespace and name) is defined in several
# schema files and the copies differ: two classes of one name would meet in a
# process, and peers would read another wire form. Called once, after every
# schema library is declared.
function(tolva_asn_check_definitions)
  get_property(files GLOBAL PROPERTY TOLVA_ALL_ASN_FILES)
  list(REMOVE_DUPLICATES files)
  set(stamp ${CMAKE_BINARY_DIR}/asngen/definitions.checked)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${Python3_EXECUTABLE} ${TOLVA_ASNGEN} --check-definitions ${files}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${files} ${TOLVA_ASNGEN}
    COMMENT "asngen: one definition of each message type"
    VERBATIM)
  add_custom_target(asn_definitions ALL DEPENDS ${stamp})
endfunction()
