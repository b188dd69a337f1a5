# Tests of the message half that need their own settings.
tolva_test(test_plinth_frame
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/msg/tests/frame_test.cpp
  DEPS libplinth ${PLINTH_MSG_DEPS} libzetoevents libzetobase
  ENV TOLVA_TRANSPORT=local TIMEOUT 120)
if(TARGET test_plinth_frame)
  target_include_directories(test_plinth_frame PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/base/tests)
endif()

find_package(Poco REQUIRED COMPONENTS NetSSL Crypto Net Foundation)
pkg_check_modules(PLINTH_MSG_JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
tolva_test(test_plinth_rest
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/msg/tests/restgroup_test.cpp ${CMAKE_SOURCE_DIR}/foundation/mantlekit/tests/McServer.cpp
  DEPS libplinth ${PLINTH_MSG_DEPS} libzetobase PkgConfig::PLINTH_MSG_JSONCPP
       libsimhttp Poco::NetSSL Poco::Crypto Poco::Net Poco::Foundation
  TIMEOUT 120)
if(TARGET test_plinth_rest)
  target_include_directories(test_plinth_rest PRIVATE ${CMAKE_SOURCE_DIR}/foundation/mantlekit/tests
    ${CMAKE_SOURCE_DIR}/host/http/include ${CMAKE_CURRENT_SOURCE_DIR}/base/src)
endif()

tolva_test(test_plinth_rhmessage
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/msg/tests/rhmessage_test.cpp
  DEPS libplinth ${PLINTH_MSG_DEPS} libzetoevents libzetobase PkgConfig::PLINTH_MSG_JSONCPP
  ENV TOLVA_TRANSPORT=local TIMEOUT 120)

tolva_test(test_plinth_ftpsession
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/msg/tests/ftpsession_test.cpp
  DEPS libplinth libzetosftp libzetobase
  TIMEOUT 180)
