# Tests of the message half that need their own settings.
tolva_test(test_plinth_frame
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/msg/tests/frame_test.cpp
  DEPS libplinth ${PLINTH_MSG_DEPS} libzetoevents libzetobase
  ENV TOLVA_TRANSPORT=local TIMEOUT 120)
