# Sources and tests of the message half of libplinth.
tolva_asn_schema(libasn_plinth
  ${CMAKE_CURRENT_SOURCE_DIR}/msg/schema/PlinthCommon.asn
  ${CMAKE_CURRENT_SOURCE_DIR}/msg/schema/PlinthTrap.asn
  DEPS libasn_global)

set(PLINTH_MSG_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/msg/src/MsgTrace.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/msg/src/StrUID.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/msg/src/ParaSet.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/msg/src/ParaTable.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/msg/src/EndeCode.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/msg/src/SynSendMsg.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/msg/src/RestGroup.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/msg/src/ErrorManage.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/msg/src/FrameInit.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/msg/src/RHMessage.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/msg/src/UserCfg.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/msg/src/FTPSession.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/msg/src/EMSFlag.cpp
)
pkg_check_modules(ACE REQUIRED IMPORTED_TARGET ACE)
set(PLINTH_MSG_DEPS PkgConfig::ACE libasn_plinth libasn_global libasnrt libzetotaskmgr libzetomsgutil libzetoconfig libzetohttp libzetosftp)
set(PLINTH_MSG_TESTS
  ${CMAKE_CURRENT_SOURCE_DIR}/msg/tests/struid_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/msg/tests/paraset_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/msg/tests/endecode_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/msg/tests/paratable_test.cpp
)
