# tolva_dao_catalogue(<target> FILES sql/a.xml ... [NO_INSTALL]): the
# statement catalogues of a library, copied beside it (build and install tree)
# into sql/, where dao::CataloguePathBesideModule finds them. The build-tree
# copy depends on its source, so that a changed catalogue is copied again
# even when the library itself is not rebuilt.
function(tolva_dao_catalogue target)
  cmake_parse_arguments(A "NO_INSTALL" "" "FILES" ${ARGN})
  set(copies)
  foreach(f ${A_FILES})
    get_filename_component(name ${f} NAME)
    set(src ${CMAKE_CURRENT_SOURCE_DIR}/${f})
    set(copy ${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/sql/${name})
    add_custom_command(OUTPUT ${copy}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/sql
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${src} ${copy}
      DEPENDS ${src}
      VERBATIM)
    list(APPEND copies ${copy})
    if(NOT A_NO_INSTALL)
      install(FILES ${f} DESTINATION lib/sql)
    endif()
  endforeach()
  add_custom_target(${target}_catalogue DEPENDS ${copies})
  add_dependencies(${target} ${target}_catalogue)
endfunction()
