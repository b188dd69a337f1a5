# Sources of the base half of libplinth.
pkg_check_modules(PLINTH_JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
pkg_check_modules(ACE REQUIRED IMPORTED_TARGET ACE)
set(PLINTH_BASE_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/base/src/PlinthTrace.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/base/src/PlinthText.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/base/src/PlinthProcess.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/base/src/PlinthMemory.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/base/src/FrameTaskMgr.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/base/src/PlinthSecurity.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/base/src/PlinthOperLog.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/base/src/PlinthDb.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/base/src/TESqlManager.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/base/src/KLDTableObject.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/base/src/FrmTableObject.cpp
)
set(PLINTH_BASE_DEPS libvudoutil libzetosec libzetoweb libzetotaskmgr libzetomsgutil libudao libxreflection PkgConfig::PLINTH_JSONCPP PkgConfig::ACE)
