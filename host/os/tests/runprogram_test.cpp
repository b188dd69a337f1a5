#include <gtest/gtest.h>

#include "ZetoRunProgram.h"

TEST(ZetoRunProgram, StatusTimeOutAndMissingProgram) {
  EXPECT_EQ(0, ZetoRunProgram({"true"}, 10000));
  EXPECT_EQ(3, ZetoRunProgram({"sh", "-c", "exit 3"}, 10000));
  // An argument is one argument: no shell reads it.
  EXPECT_EQ(1, ZetoRunProgram({"test", "a; exit 0", "=", "b"}, 10000));
  EXPECT_EQ(-2, ZetoRunProgram({"sleep", "5"}, 200));
  EXPECT_EQ(-1, ZetoRunProgram({"/no/such/program"}, 1000));
  EXPECT_EQ(-1, ZetoRunProgram({}, 1000));
}
