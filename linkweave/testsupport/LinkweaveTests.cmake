# linkweave_tests(): registers every tests/<name>_test.cpp of the calling
# folder as the executable and test test_linkweave_<name>, linked with the
# module and the shared fixtures of linkweave/testsupport, and built after the
# processes and tools the tests start.
include_guard(GLOBAL)
# Visible to the tests of every area folder.
pkg_check_modules(LINKWEAVE_TEST_ACE REQUIRED IMPORTED_TARGET GLOBAL ACE)

function(linkweave_tests)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(t ${tests})
    get_filename_component(n ${t} NAME_WE)
    string(REGEX REPLACE "_test$" "" n ${n})
    tolva_test(test_linkweave_${n}
      SOURCES ${t}
      DEPS liblinkweave libvudoutil libzetotaskmgr libzetomsgutil libzetomodulemgr libzetoconfig libzetobase
           libquillmark libasnrt libmantlekit libplinth libstockkit libzetohttp libsimrestpeer libwicket PkgConfig::LINKWEAVE_TEST_ACE
           libinvstore libudao tolva_testdb libasn_global libasn_qinventoryne libzetoevents libinvcore libinvrestagent
           libtn_invtdatalayer libasn_qinvinventoryone libasn_qinventorycp libasn_qsdhone libasn_serviceinfo tolva_dbtestsupport libzetosec libsatchel libzetoweb
      TIMEOUT 240)
    target_include_directories(test_linkweave_${n} PRIVATE ${CMAKE_SOURCE_DIR}/linkweave/core/src
      ${CMAKE_SOURCE_DIR}/linkweave/testsupport ${CMAKE_SOURCE_DIR}/foundation/util/toolwell/tests
      ${CMAKE_SOURCE_DIR}/foundation/util/bakkrel/tests
      ${CMAKE_SOURCE_DIR}/platform/modules/FiberInventAccess/include)
    add_dependencies(test_linkweave_${n} liblinkweavepeer libfiberclientpeer libsimmc libnemgrpeer tolva-launch libFiberInventAccess
                     libstockhost tolva-dbinit tolva-token tolva-call
                     tolva-sim-ir)
  endforeach()
endfunction()
