/*
 * Pins down the conversion and ownership rules of the reflection value types through their public
 * calls. Typed inputs go into a CValue, come back as text, as another type or through WriteTo, and
 * are compared with fixed results. CBinary, CNumeric and CDateTime are tested both inside a CValue
 * and on their own. The last test starts a second thread to show that the process-wide mutex
 * counts its acquires.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <thread>

#include "ReflHelper.h"
#include "ReflValue.h"

using refl::CBinary;
using refl::CDateTime;
using refl::CNumeric;
using refl::CValue;
namespace E = refl::Enum;

TEST(ReflValue, TypeCodesOfStoredValues) {
  struct Case {
    CValue v;
    int code;
    const char* text;
  };
  // Several numbers sit where a wrong intermediate type would show. 9007199254740993 is 2^53 + 1,
  // which a double cannot hold, and 4000000000 is above INT_MAX.
  const Case cases[] = {
      {CValue(true), E::DT_Bool, "1"},
      {CValue('A'), E::DT_Char, "65"},
      {CValue(static_cast<short>(-3)), E::DT_Short, "-3"},
      {CValue(-5), E::DT_Int, "-5"},
      {CValue(5L), E::DT_Long, "5"},
      {CValue(9007199254740993LL), E::DT_LongLong, "9007199254740993"},
      {CValue(1.5f), E::DT_Float, "1.5"},
      {CValue(0.1), E::DT_Double, "0.1"},
      {CValue(static_cast<unsigned char>(200)), E::DT_UChar, "200"},
      {CValue(4000000000u), E::DT_UInt, "4000000000"},
      {CValue(18446744073709551615ULL), E::DT_ULongLong, "18446744073709551615"},
      {CValue(std::string("abc")), E::DT_StdString, "abc"},
      {CValue("xyz"), E::DT_ConstCharPtr, "xyz"},
      {CValue(CBinary("b\0c", 3)), E::DT_Binary, std::string("b\0c", 3).c_str()},
      {CValue(CNumeric("0012.500")), E::DT_Numeric, "12.5"},
      {CValue(CDateTime(2024, 2, 29, 23, 59, 59)), E::DT_DateTime, "2024-02-29 23:59:59"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.v.GetDataType(), c.code) << c.text;
    EXPECT_FALSE(c.v.IsNull());
    if (c.code != E::DT_Binary) {
      EXPECT_EQ(c.v.As_std_string(), c.text);
    }
  }
}

TEST(ReflValue, ConversionsBetweenTypes) {
  EXPECT_EQ(CValue(std::string("42")).As_int(), 42);
  EXPECT_EQ(CValue(std::string("-7")).As_long_long(), -7);
  // The largest unsigned 64-bit value does not fit a signed long long, so the parse must not pass
  // through one.
  EXPECT_EQ(CValue(std::string("18446744073709551615")).As_unsigned_long_long(), ULLONG_MAX);
  EXPECT_DOUBLE_EQ(CValue(std::string("2.25")).As_double(), 2.25);
  // Text that is no number converts to 0 without an error, so the result alone does not tell it
  // from a real "0".
  EXPECT_EQ(CValue(std::string("not a number")).As_int(), 0);
  EXPECT_EQ(CValue(3.9).As_int(), 3);
  EXPECT_FLOAT_EQ(CValue(7).As_float(), 7.0f);
  EXPECT_EQ(CValue(CNumeric(std::string("123456789012"))).As_long_long(), 123456789012LL);
  EXPECT_EQ(CValue(12).As_CNumeric().As_std_string(), "12");
  EXPECT_EQ(CValue(std::string("2020-12-31 23:59:58")).As_CDateTime(), CDateTime(2020, 12, 31, 23, 59, 58));
  // A value that was never set still converts: 0 as a number, and as text an empty string, never a
  // null pointer.
  CValue empty;
  EXPECT_TRUE(empty.IsNull());
  EXPECT_EQ(empty.As_int(), 0);
  EXPECT_EQ(empty.As_std_string(), "");
  EXPECT_STREQ(empty.As_const_char_ptr(), "");
}

TEST(ReflValue, NullResetCopyAndCompare) {
  CValue v(std::string("hello"));
  CValue copy(v);
  EXPECT_EQ(copy, v);
  // SetNull drops the content but keeps the type code, while Reset below also takes the code back
  // to DT_None. The copy made earlier keeps its own "hello" through both.
  v.SetNull();
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(v.GetDataType(), E::DT_StdString);
  EXPECT_NE(copy, v);
  v.Reset();
  EXPECT_EQ(v.GetDataType(), E::DT_None);
  EXPECT_EQ(copy.As_std_string(), "hello");
  EXPECT_TRUE(CValue(std::string("1")) != "0");
  EXPECT_FALSE(CValue(std::string("0")) != "0");
  EXPECT_NE(CValue(5), CValue(5L));  // different type codes
  // Moving takes the content and leaves the source as if Reset, with DT_None.
  CValue moved(std::move(copy));
  EXPECT_EQ(moved.As_std_string(), "hello");
  EXPECT_EQ(copy.GetDataType(), E::DT_None);
}

TEST(ReflValue, WriteToConvertsIntoTheTargetType) {
  int i = 0;
  long long ll = 0;
  double d = 0;
  float f = 0;
  std::string s;
  // The type code must name the type of the variable behind the pointer, whatever type the value
  // itself has.
  EXPECT_TRUE(CValue(std::string("31")).WriteTo(E::DT_Int, &i));
  EXPECT_TRUE(CValue(1234567890123LL).WriteTo(E::DT_LongLong, &ll));
  EXPECT_TRUE(CValue(std::string("0.5")).WriteTo(E::DT_Double, &d));
  EXPECT_TRUE(CValue(2).WriteTo(E::DT_Float, &f));
  EXPECT_TRUE(CValue(-9).WriteTo(E::DT_StdString, &s));
  EXPECT_EQ(i, 31);
  EXPECT_EQ(ll, 1234567890123LL);
  // 0.5 and 2.0 have exact binary forms, so plain equality is enough here.
  EXPECT_EQ(d, 0.5);
  EXPECT_EQ(f, 2.0f);
  EXPECT_EQ(s, "-9");
}

TEST(ReflBinary, OwnsBytesAndStaysTerminated) {
  CBinary empty(0UL);
  EXPECT_EQ(empty.length(), 0u);
  EXPECT_STREQ(empty.data(), "");
  CBinary b("abc", 3);
  CBinary c(b);
  // Writing through the copy must leave the original's bytes alone.
  c.data()[0] = 'X';
  EXPECT_STREQ(b.data(), "abc");
  EXPECT_STREQ(c.data(), "Xbc");
  b.resize(5);
  EXPECT_EQ(b.length(), 5u);
  // Index 4 is one of the two bytes that growing from 3 to 5 added, and it must read as zero.
  EXPECT_EQ(b.data()[4], 0);
  EXPECT_NE(b, c);
  c = b;
  EXPECT_EQ(b, c);
}

TEST(ReflNumeric, CanonicalText) {
  // Leading zeros, trailing fraction zeros, outer blanks and the sign of zero all go. "abc" gives
  // "0" as well, so only IsValid tells it from a true zero.
  const std::pair<const char*, const char*> cases[] = {
      {"0", "0"}, {"-0.0", "0"}, {"007", "7"}, {"1.2300", "1.23"}, {"-15.5", "-15.5"}, {" 42 ", "42"}, {"abc", "0"}};
  for (auto& c : cases) EXPECT_EQ(CNumeric(c.first).As_std_string(), c.second) << c.first;
  EXPECT_FALSE(CNumeric("abc").IsValid());
  EXPECT_EQ(CNumeric(18446744073709551615ULL).As_unsigned_long_long(), ULLONG_MAX);
}

TEST(ReflDateTime, ParsesTheUsualFormsAndRejectsOthers) {
  EXPECT_EQ(CDateTime("2021-03-04 05:06:07"), CDateTime(2021, 3, 4, 5, 6, 7));
  EXPECT_EQ(CDateTime("2021/03/04 05:06:07.250"), CDateTime(2021, 3, 4, 5, 6, 7, 250));
  EXPECT_EQ(CDateTime("20210304050607"), CDateTime(2021, 3, 4, 5, 6, 7));
  EXPECT_EQ(CDateTime("2021-03-04"), CDateTime(2021, 3, 4, 0, 0, 0));
  // In order: no text, month 13, hour 24, month-first order, and a stray character after a
  // complete date.
  for (const char* bad : {"", "2021-13-01 00:00:00", "2021-03-04 24:00:00", "12/31/2020 23:59:59", "2021-03-04x"})
    EXPECT_FALSE(CDateTime(bad).IsValid()) << bad;
  // A leap day one second before midnight must survive the trip through time_t and through struct
  // tm.
  CDateTime t(2024, 2, 29, 23, 59, 59);
  EXPECT_EQ(CDateTime::FromTimeT(t.As_time_t()), t);
  struct tm b = t.As_tm();
  EXPECT_EQ(CDateTime(b), t);
  EXPECT_TRUE(CDateTime(2020, 1, 1, 0, 0, 0) < t);
}

// The process-wide mutex may be taken again by its holder and keeps other
// threads out until every acquire is released.
TEST(ReflHelper, ProcessMutexIsRecursiveAndExclusive) {
  refl::helper::Acquire_Recursive_Thread_Mutex();
  refl::helper::Acquire_Recursive_Thread_Mutex();
  std::atomic<bool> entered{false};
  std::thread other([&] {
    refl::helper::Acquire_Recursive_Thread_Mutex();
    entered = true;
    refl::helper::Release_Recursive_Thread_Mutex();
  });
  refl::helper::Release_Recursive_Thread_Mutex();
  // This cannot fail by timing: with one acquire still held, the other thread is kept out whether
  // or not it has reached the mutex yet.
  EXPECT_FALSE(entered.load()) << "one acquire still held";
  refl::helper::Release_Recursive_Thread_Mutex();
  // The join makes the final check certain, since the thread has then stored its flag.
  other.join();
  EXPECT_TRUE(entered.load());
}
