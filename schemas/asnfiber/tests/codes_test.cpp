// Code tables, decimal texts and the rules for applying a changed fibre
// record to a stored one.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "AsnFiberApply.h"
#include "AsnFiberCodes.h"
#include "AsnFiberNumbers.h"
#include "AsnFiberRecord.h"
#include "asnglobal.h"

namespace {

using namespace asnfiber;

TEST(AsnFiberCodes, Names) {
  struct Case {
    const char* (*fn)(long long);
    long long code;
    const char* name;  // null: not in the table
  } cases[] = {
      {FiberTypeName, 310, "Fiber"},           {FiberTypeName, 311, "Virtual Fiber"},
      {FiberTypeName, 312, "Cable"},           {FiberTypeName, 313, "Microwave Link"},
      {FiberTypeName, 314, "Static Fiber"},    {FiberTypeName, 300, nullptr},
      {FiberTypeName, 315, nullptr},           {FiberDirectionName, 1, "bidirectional"},
      {FiberDirectionName, 2, "unidirectional"}, {FiberDirectionName, 0, nullptr},
      {MediumTypeName, 1, "G.652"},            {MediumTypeName, 4, "G.655-LEAF"},
      {MediumTypeName, 7, "Twisted Pair"},     {MediumTypeName, 8, nullptr},
      {MediumTypeName, 13, "G.655-TW+"},       {MediumTypeName, 17, "G.651"},
      {MediumTypeName, 18, nullptr},           {MediumTypeName, 21, "G.652A"},
      {MediumTypeName, 25, "G.657"},           {MediumTypeName, 99, nullptr},
      {MediumTypeName, -1, nullptr},           {MediumTypeName, 0x100000019LL, nullptr},
  };
  for (const Case& c : cases) {
    const char* got = c.fn(c.code);
    if (!c.name)
      EXPECT_EQ(got, nullptr) << c.code;
    else
      EXPECT_STREQ(got, c.name) << c.code;
  }
}

TEST(AsnFiberCodes, MediumOfAType) {
  EXPECT_TRUE(IsFiberMediumCode(310, 99));
  EXPECT_FALSE(IsFiberMediumCode(312, 99));
  EXPECT_TRUE(IsFiberMediumCode(312, 6));
  EXPECT_FALSE(IsFiberMediumCode(310, 9));
}

TEST(AsnFiberNumbers, WrittenRightAlignedInTenCharacters) {
  EXPECT_EQ(FormatFiberLength(1.0), "    1.0000");
  EXPECT_EQ(FormatFiberLength(12345.67891), "12345.6789");
  EXPECT_EQ(FormatFiberLength(1234567.5), "1234567.5000");  // wider values are not cut
  EXPECT_EQ(FormatFiberWane(-0.25), "   -0.2500");
  EXPECT_EQ(FormatFiberFailureRate(0.125), "      0.12");
  EXPECT_EQ(FormatFiberLength(1e300).size(), 306u);
}

TEST(AsnFiberNumbers, ReadBackFromAnyDecimalText) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"    1.0000", true, 1.0}, {"1", true, 1.0},          {"-1", true, -1.0},
      {"4294967.295", true, 4294967.295}, {" 2.5 ", true, 2.5}, {"+3", true, 3.0},
      {"1e3", true, 1000.0},   {"", false, 0},            {"   ", false, 0},
      {"abc", false, 0},       {"1.0x", false, 0},        {"1,5", false, 0},
      {"--1", false, 0},       {"++1", false, 0},         {"-", false, 0},
      {"inf", false, 0},       {"nan", false, 0},         {"1e999", false, 0},
  };
  for (const Case& c : cases) {
    double v = 42;
    EXPECT_EQ(ParseFiberDecimal(c.text, v), c.ok) << '"' << c.text << '"';
    EXPECT_DOUBLE_EQ(v, c.ok ? c.value : 42) << '"' << c.text << '"';
  }
  double v = 0;
  EXPECT_TRUE(ParseFiberDecimal(FormatFiberLength(3.25), v));
  EXPECT_DOUBLE_EQ(v, 3.25);
  EXPECT_FALSE(ParseFiberDecimal(std::string("1\0" "2", 3), v));
}

AsnFiber StoredFiber() {
  AsnFiber f;
  f.id = 5;
  f.name = "old";
  f.dir = 1;
  f.type = 310;
  f.mediumType->Set(2);
  f.delaytime->Set(30);
  f.weight->Set(4);
  f.maintenState->Set(3);
  f.ratio->Set("1:2");
  f.cUniqueID->Set("uid-5");
  f.cSpeed->Set("10G");
  f.almState->Set(2);
  f.almNotEnd = 2;
  f.src->neName = "ne-a";
  f.src->neID = 0x300001;
  f.src->shelfID->Set(1);
  f.src->subSlotID->Set(2);
  return f;
}

TEST(AsnFiberApply, TakesTheChangedFieldsAndKeepsTheRest) {
  AsnFiber stored = StoredFiber();
  AsnFiber change;
  change.id = 5;
  change.name = "new";
  change.dir = 2;
  change.type = 312;
  change.length = "   12.5000";
  change.failureRate = "0.5";
  change.mttr = 8;
  change.wane = "0.2";
  change.buildPerson = "bp";
  change.maintainPerson = "mp";
  change.memo = "m";
  change.reserve = 1;
  change.stmLevel = 6416;
  change.buildTime->year = 2024;
  change.cUniqueID->Set("other");
  change.cSpeed->Set("1G");
  change.isNameLinkage->Set(1);
  change.almState->Set(5);
  change.almNotAck = 5;
  change.src->neID = 0x300002;
  change.src->oneID = 9;
  change.src->boardID = 3;
  change.src->portID = 4;
  change.src->neName = "renamed";
  change.dst->shelfID->Set(7);
  ApplyFiberChange(change, stored);

  EXPECT_EQ(stored.name.str(), "new");
  EXPECT_EQ(stored.type.Value(), 312);
  EXPECT_EQ(stored.length.str(), "   12.5000");
  EXPECT_EQ(stored.failureRate.str(), "0.5");
  EXPECT_EQ(stored.mttr.Value(), 8);
  EXPECT_EQ(stored.wane.str(), "0.2");
  EXPECT_EQ(stored.buildPerson.str(), "bp");
  EXPECT_EQ(stored.maintainPerson.str(), "mp");
  EXPECT_EQ(stored.memo.str(), "m");
  EXPECT_EQ(stored.reserve.Value(), 1);
  EXPECT_EQ(stored.stmLevel.Value(), 6416);
  EXPECT_EQ(stored.buildTime->year.Value(), 2024);
  // Not taken.
  EXPECT_EQ(stored.dir.Value(), 1);
  EXPECT_EQ(stored.cUniqueID.get()->str(), "uid-5");
  EXPECT_EQ(stored.cSpeed.get()->str(), "10G");
  EXPECT_TRUE(stored.isNameLinkage.IsNull());
  EXPECT_EQ(stored.almState.get()->Value(), 2);
  EXPECT_EQ(stored.almNotEnd.Value(), 2);
  EXPECT_EQ(stored.almNotAck.Value(), 0);
  EXPECT_EQ(stored.src->neName.str(), "ne-a");
  // Absent members.
  EXPECT_EQ(stored.mediumType.get()->Value(), 2);  // kept
  EXPECT_EQ(stored.delaytime.get()->Value(), 30);  // kept
  EXPECT_EQ(stored.weight.get()->Value(), 10);
  EXPECT_EQ(stored.maintenState.get()->Value(), 0);
  EXPECT_TRUE(stored.ratio.IsNull());
  // The ends.
  EXPECT_EQ(stored.src->neID.Value(), 0x300002);
  EXPECT_EQ(stored.src->oneID.Value(), 9);
  EXPECT_EQ(stored.src->boardID.Value(), 3);
  EXPECT_EQ(stored.src->portID.Value(), 4);
  EXPECT_EQ(stored.src->shelfID.get()->Value(), -1);
  EXPECT_EQ(stored.src->subSlotID.get()->Value(), -1);
  EXPECT_EQ(stored.dst->shelfID.get()->Value(), 7);
  EXPECT_EQ(stored.dst->subSlotID.get()->Value(), -1);
}

TEST(AsnFiberApply, PresentMembersReplaceTheStoredOnes) {
  AsnFiber stored = StoredFiber();
  AsnFiber change;
  change.mediumType->Set(99);
  change.delaytime->Set(0);
  change.weight->Set(3);
  change.maintenState->Set(1);
  change.ratio->Set("2:1");
  change.src->subSlotID->Set(6);
  ApplyFiberChange(change, stored);
  EXPECT_EQ(stored.mediumType.get()->Value(), 99);
  EXPECT_EQ(stored.delaytime.get()->Value(), 0);
  EXPECT_EQ(stored.weight.get()->Value(), 3);
  EXPECT_EQ(stored.maintenState.get()->Value(), 1);
  EXPECT_EQ(stored.ratio.get()->str(), "2:1");
  EXPECT_EQ(stored.src->subSlotID.get()->Value(), 6);
  EXPECT_NE(stored.ratio.get(), change.ratio.get());  // copied, not shared
}

TEST(AsnFiberApply, ARecordAppliedToItself) {
  AsnFiber f = StoredFiber();
  f.weight.reset();
  f.src->shelfID.reset();
  ApplyFiberChange(f, f);
  EXPECT_EQ(f.name.str(), "old");
  EXPECT_EQ(f.mediumType.get()->Value(), 2);
  EXPECT_EQ(f.ratio.get()->str(), "1:2");
  EXPECT_EQ(f.weight.get()->Value(), 10);
  EXPECT_EQ(f.src->shelfID.get()->Value(), -1);
  EXPECT_EQ(f.src->subSlotID.get()->Value(), 2);
}

TEST(AsnFiberApply, AlarmLevels) {
  AsnFiber f;
  EXPECT_EQ(FiberAlarmLevel(f), 7);
  f.almState->Set(0);
  EXPECT_EQ(FiberAlarmLevel(f), 7);
  f.almState->Set(3);
  FillFiberAlarmLevels(f);
  EXPECT_EQ(f.almNotEnd.Value(), 3);
  EXPECT_EQ(f.almNotAck.Value(), 3);
}

}  // namespace
