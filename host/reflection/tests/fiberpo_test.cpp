// A record of 55 columns bound by column name, the size of the largest
// database rows the system reads and writes.
#include <gtest/gtest.h>

#include "FiberPO.h"
#include "ReflClassInfor.h"
#include "ReflValue.h"

namespace {

// The fibre module's row, described by its column names.
struct FiberPORecord : TEFiberPO {
  // The derived struct adds only static functions, so a plain row type can be described without
  // being changed. Size, create and destroy functions are all given for the derived type, so
  // objects made through the description are FiberPORecord objects.
  static refl::CClassInfor* ReflInitClassInfor(refl::CClassInfor*& slot) {
    return refl::CClassInfor::InitClassInfor(slot, "FiberPORecord", sizeof(FiberPORecord),
                                             refl::ReflCreateOf<FiberPORecord>, refl::ReflDestroyOf<FiberPORecord>,
                                             &Register);
  }
  // The members are inherited but registered against the derived class. Their order has to match
  // kColumns below entry for entry, so a column added or moved here must be changed there too,
  // along with the expected numbers in the second test.
  static void Register(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum a) {
    REFL_FIELD(ci, a, FiberPORecord, cID);
    REFL_FIELD(ci, a, FiberPORecord, cEmsFiberID);
    REFL_FIELD(ci, a, FiberPORecord, cANE);
    REFL_FIELD(ci, a, FiberPORecord, cAONE);
    REFL_FIELD(ci, a, FiberPORecord, cAShelf);
    REFL_FIELD(ci, a, FiberPORecord, cASlot);
    REFL_FIELD(ci, a, FiberPORecord, cASubSlot);
    REFL_FIELD(ci, a, FiberPORecord, cAPort);
    REFL_FIELD(ci, a, FiberPORecord, cACliName);
    REFL_FIELD(ci, a, FiberPORecord, cZNE);
    REFL_FIELD(ci, a, FiberPORecord, cZONE);
    REFL_FIELD(ci, a, FiberPORecord, cZShelf);
    REFL_FIELD(ci, a, FiberPORecord, cZSlot);
    REFL_FIELD(ci, a, FiberPORecord, cZSubSlot);
    REFL_FIELD(ci, a, FiberPORecord, cZPort);
    REFL_FIELD(ci, a, FiberPORecord, cZCliName);
    REFL_FIELD(ci, a, FiberPORecord, cLevel);
    REFL_FIELD(ci, a, FiberPORecord, cEms);
    REFL_FIELD(ci, a, FiberPORecord, cDirection);
    REFL_FIELD(ci, a, FiberPORecord, cLength);
    REFL_FIELD(ci, a, FiberPORecord, cWane);
    REFL_FIELD(ci, a, FiberPORecord, cType);
    REFL_FIELD(ci, a, FiberPORecord, cMediumType);
    REFL_FIELD(ci, a, FiberPORecord, cName);
    REFL_FIELD(ci, a, FiberPORecord, cBuildUser);
    REFL_FIELD(ci, a, FiberPORecord, cMaintainUser);
    // An int in this row, unlike the attribute of the same name in classinfor_test.cpp, which is a
    // CDateTime.
    REFL_FIELD(ci, a, FiberPORecord, cBuildtime);
    REFL_FIELD(ci, a, FiberPORecord, cState);
    REFL_FIELD(ci, a, FiberPORecord, cMemo);
    REFL_FIELD(ci, a, FiberPORecord, cUserLabel);
    REFL_FIELD(ci, a, FiberPORecord, cUserMarker);
    REFL_FIELD(ci, a, FiberPORecord, cOwner);
    REFL_FIELD(ci, a, FiberPORecord, cUniqueID);
    REFL_FIELD(ci, a, FiberPORecord, cPortState);
    REFL_FIELD(ci, a, FiberPORecord, cReserveStatus);
    REFL_FIELD(ci, a, FiberPORecord, cAFDN);
    REFL_FIELD(ci, a, FiberPORecord, cZFDN);
    REFL_FIELD(ci, a, FiberPORecord, cSpeed);
    REFL_FIELD(ci, a, FiberPORecord, cWeight);
    REFL_FIELD(ci, a, FiberPORecord, cRatio);
    REFL_FIELD(ci, a, FiberPORecord, cMaintainState);
    // The only 64-bit integer column, which is why the second test uses it for a value beyond the
    // range of int.
    REFL_FIELD(ci, a, FiberPORecord, cDelayTime);
    REFL_FIELD(ci, a, FiberPORecord, cDN);
    REFL_FIELD(ci, a, FiberPORecord, cFailureRate);
    REFL_FIELD(ci, a, FiberPORecord, cMttr);
    // From here on the columns are all text, and their names drop the leading c. The attribute
    // name is the member name as spelled, so the different style needs no special handling.
    REFL_FIELD(ci, a, FiberPORecord, srcOneName);
    REFL_FIELD(ci, a, FiberPORecord, srcNeName);
    REFL_FIELD(ci, a, FiberPORecord, srcSlotName);
    REFL_FIELD(ci, a, FiberPORecord, srcSubSlotName);
    REFL_FIELD(ci, a, FiberPORecord, srcPortName);
    REFL_FIELD(ci, a, FiberPORecord, dstOneName);
    REFL_FIELD(ci, a, FiberPORecord, dstNeName);
    REFL_FIELD(ci, a, FiberPORecord, dstSlotName);
    REFL_FIELD(ci, a, FiberPORecord, dstSubSlotName);
    REFL_FIELD(ci, a, FiberPORecord, dstPortName);
  }
};

// The expected name and value type of one column. Its position in the table is the third
// expectation, as the tests compare it with the attribute index.
struct Column {
  const char* name;
  refl::Enum::DataTypeEnum type;
};
// Written out by hand instead of being derived from Register, so a wrong type or order there shows
// up as a difference. The position also supplies the test data: cLength is entry 19 and so
// receives "19.5".
const Column kColumns[] = {
    {"cID", refl::Enum::DT_Int},
    {"cEmsFiberID", refl::Enum::DT_Int},
    {"cANE", refl::Enum::DT_Int},
    {"cAONE", refl::Enum::DT_Int},
    {"cAShelf", refl::Enum::DT_Int},
    {"cASlot", refl::Enum::DT_Int},
    {"cASubSlot", refl::Enum::DT_Int},
    {"cAPort", refl::Enum::DT_Int},
    {"cACliName", refl::Enum::DT_StdString},
    {"cZNE", refl::Enum::DT_Int},
    {"cZONE", refl::Enum::DT_Int},
    {"cZShelf", refl::Enum::DT_Int},
    {"cZSlot", refl::Enum::DT_Int},
    {"cZSubSlot", refl::Enum::DT_Int},
    {"cZPort", refl::Enum::DT_Int},
    {"cZCliName", refl::Enum::DT_StdString},
    {"cLevel", refl::Enum::DT_Int},
    {"cEms", refl::Enum::DT_Int},
    {"cDirection", refl::Enum::DT_Int},
    {"cLength", refl::Enum::DT_Double},
    {"cWane", refl::Enum::DT_Float},
    {"cType", refl::Enum::DT_Int},
    {"cMediumType", refl::Enum::DT_Int},
    {"cName", refl::Enum::DT_StdString},
    {"cBuildUser", refl::Enum::DT_StdString},
    {"cMaintainUser", refl::Enum::DT_StdString},
    {"cBuildtime", refl::Enum::DT_Int},
    {"cState", refl::Enum::DT_Int},
    {"cMemo", refl::Enum::DT_StdString},
    {"cUserLabel", refl::Enum::DT_StdString},
    {"cUserMarker", refl::Enum::DT_StdString},
    {"cOwner", refl::Enum::DT_StdString},
    {"cUniqueID", refl::Enum::DT_StdString},
    {"cPortState", refl::Enum::DT_Int},
    {"cReserveStatus", refl::Enum::DT_Int},
    {"cAFDN", refl::Enum::DT_StdString},
    {"cZFDN", refl::Enum::DT_StdString},
    {"cSpeed", refl::Enum::DT_StdString},
    {"cWeight", refl::Enum::DT_Int},
    {"cRatio", refl::Enum::DT_StdString},
    {"cMaintainState", refl::Enum::DT_Int},
    {"cDelayTime", refl::Enum::DT_LongLong},
    {"cDN", refl::Enum::DT_StdString},
    {"cFailureRate", refl::Enum::DT_Float},
    {"cMttr", refl::Enum::DT_Int},
    {"srcOneName", refl::Enum::DT_StdString},
    {"srcNeName", refl::Enum::DT_StdString},
    {"srcSlotName", refl::Enum::DT_StdString},
    {"srcSubSlotName", refl::Enum::DT_StdString},
    {"srcPortName", refl::Enum::DT_StdString},
    {"dstOneName", refl::Enum::DT_StdString},
    {"dstNeName", refl::Enum::DT_StdString},
    {"dstSlotName", refl::Enum::DT_StdString},
    {"dstSubSlotName", refl::Enum::DT_StdString},
    {"dstPortName", refl::Enum::DT_StdString},
};

}  // namespace

TEST(ReflRecord, FiftyFiveColumnsInRegistrationOrder) {
  const refl::CClassInfor& ci = refl::CClassInfor::GetClassInforImpl<FiberPORecord>();
  // Stops the test on a wrong count, since the loop would otherwise read past the attributes.
  ASSERT_EQ(ci.GetAttribCount(), 55u);
  for (size_t i = 0; i < 55; ++i) {
    EXPECT_STREQ(ci.GetAttrib(i).GetName(), kColumns[i].name);
    EXPECT_EQ(ci.GetAttrib(i).GetType().GetDataType(), kColumns[i].type) << kColumns[i].name;
    // Lookup by name has to lead back to the same index. This also catches a column registered
    // twice, because one name cannot give two indices.
    EXPECT_EQ(ci.FindAttribIndex(kColumns[i].name), static_cast<int>(i));
  }
}

TEST(ReflRecord, EveryColumnWritesAndReadsBackByName) {
  const refl::CClassInfor& ci = refl::CClassInfor::GetClassInforImpl<FiberPORecord>();
  FiberPORecord row;
  // What a database cursor hands over: text for every column.
  for (size_t i = 0; i < 55; ++i) {
    const Column& c = kColumns[i];
    // Text columns get "v" plus their name, floating ones their index with ".5", and integer ones
    // the bare index. Nearly every column thus gets a value of its own, and a write to the wrong
    // member shows up.
    std::string text = c.type == refl::Enum::DT_StdString                                  ? std::string("v") + c.name
                       : c.type == refl::Enum::DT_Float || c.type == refl::Enum::DT_Double ? std::to_string(i) + ".5"
                                                                                           : std::to_string(i);
    // The value is always text, so this relies on conversion to each member's type. The column
    // name is printed on failure, because the loop alone would not tell which column went wrong.
    ASSERT_TRUE(ci.SetValue(&row, c.name, refl::CValue(text))) << c.name;
  }
  EXPECT_EQ(row.cID, 0);
  // The expected numbers are positions in kColumns: cAPort is entry 7, cWane entry 20 and
  // cDelayTime entry 41.
  EXPECT_EQ(row.cAPort, 7);
  EXPECT_EQ(row.cACliName, "vcACliName");
  // Halves are exact in both float and double, so these comparisons can use == without a
  // tolerance.
  EXPECT_EQ(row.cLength, 19.5);
  EXPECT_EQ(row.cWane, 20.5f);
  EXPECT_EQ(row.cDelayTime, 41);
  EXPECT_EQ(row.cFailureRate, 43.5f);
  EXPECT_EQ(row.dstPortName, "vdstPortName");
  // 2 to the power 40 does not fit in 32 bits, so reading it back shows that the full width
  // survives. It is set directly on the member, which makes the later checks cover reading alone.
  row.cDelayTime = 1LL << 40;
  for (size_t i = 0; i < 55; ++i) {
    refl::CValue v;
    ASSERT_TRUE(ci.GetValue(&row, kColumns[i].name, v));
    // The value read back must have the column's own type, although text was written to it.
    EXPECT_EQ(v.GetDataType(), kColumns[i].type);
  }
  refl::CValue delay;
  ci.GetValue(&row, "cDelayTime", delay);
  EXPECT_EQ(delay.As_long_long(), 1LL << 40);
  // The same number as decimal text: an integer is printed in full, without an exponent.
  EXPECT_EQ(delay.As_std_string(), "1099511627776");
}
