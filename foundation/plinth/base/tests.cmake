# Tests of the base half of libplinth.
set(PLINTH_BASE_TEST_DIR ${CMAKE_CURRENT_SOURCE_DIR}/base/tests)
tolva_test(test_plinth_base
  SOURCES ${PLINTH_BASE_TEST_DIR}/trace_text_test.cpp ${PLINTH_BASE_TEST_DIR}/process_pool_test.cpp
          ${PLINTH_BASE_TEST_DIR}/table_test.cpp
  DEPS libplinth libzetoconfig)
target_include_directories(test_plinth_base PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/base/src)
tolva_test(test_plinth_security
  SOURCES ${PLINTH_BASE_TEST_DIR}/security_test.cpp
  DEPS libplinth libzetosec libzetoconfig libzetomsgutil libmantlekit libzetoweb PkgConfig::ACE)
target_include_directories(test_plinth_security PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/base/src)
tolva_test(test_plinth_db
  SOURCES ${PLINTH_BASE_TEST_DIR}/db_test.cpp
  DEPS libplinth libudao libzetoconfig)
target_include_directories(test_plinth_db PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/base/src)
tolva_test(test_plinth_taskmgr
  SOURCES ${PLINTH_BASE_TEST_DIR}/taskmgr_test.cpp
  DEPS libplinth libzetotaskmgr
  ENV TOLVA_TRANSPORT=local)
# The bounded teardown at the end of a process's stop.
tolva_test(test_plinth_stop
  SOURCES ${PLINTH_BASE_TEST_DIR}/stop_test.cpp
  DEPS libplinth libzetotaskmgr
  ENV TOLVA_TRANSPORT=local)
tolva_test(test_plinth_ipwhitelist
  SOURCES ${PLINTH_BASE_TEST_DIR}/ipwhitelist_test.cpp
  DEPS libplinth libzetosec libzetoconfig libzetomsgutil libzetohttp)
