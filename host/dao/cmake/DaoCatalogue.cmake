# tolva_dao_catalogue(<target> FILES sql/a.xml ... [NO_INSTALL]): the
# statement catalogues of a library, copied beside it (build and install tree)
# into sql/, where dao::CataloguePathBesideModule finds them.
function(tolva_dao_catalogue target)
  cmake_parse_arguments(A "NO_INSTALL" "" "FILES" ${ARGN})
  foreach(f ${A_FILES})
    get_filename_component(name ${f} NAME)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/sql
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_CURRENT_SOURCE_DIR}/${f}
              ${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/sql/${name})
    if(NOT A_NO_INSTALL)
      install(FILES ${f} DESTINATION lib/sql)
    endif()
  endforeach()
endfunction()
