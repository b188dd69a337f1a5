# Sources and tests of the base half of libplinth.
set(PLINTH_BASE_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/base/src/PlinthVersion.cpp
)
set(PLINTH_BASE_DEPS)
