// Fibre records and the two message families: the client fibre message
// (list answer, create answer, list of records, requests back into
// records) with the alarm values of the host's alarm module over its table
// on both back ends, and the fibre-information messages (chosen attributes,
// alarm level, hybrid capacity of microwave links, message into record).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "AlarmCommonIF.h"
#include "AsnFiberCreate.h"
#include "AsnFiberQuery.h"
#include "AsnFiberRecord.h"
#include "FiberConvert.h"
#include "FiberErrors.h"
#include "FiberHybrid.h"
#include "HostInvStore.h"
#include "LinkweaveDbEnv.h"
#include "ModuleMgr.h"
#include "SysConfReader.h"
#include "TestDatabase.h"
#include "UtilMibNVList.h"
#include "UtilTestLog.h"
#include "asnglobal.h"
#include "qcommon.h"
#include "qinventoryfiber.h"

namespace {

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

TELinkweave Sample(int id = 12) {
  TELinkweave f;
  f.m_iFiberID = id;
  f.m_strName = "F" + std::to_string(id);
  f.m_strUniqueID = "u" + std::to_string(id);
  f.m_strDN = "FIBER=dn" + std::to_string(id);
  f.SetSrcPort(TNCPPortIndex(0, 0x300001, -1, 1, -1, 2));
  f.SetSnkPort(TNCPPortIndex(0x3E0001, 0x300002, 2, 5, 1, 3, "cli-z"));
  f.m_llSrcOneID = 0;
  f.m_llSnkOneID = 0x3E0001;
  // The source end has ONE id 0, so this name must not turn up in a message; the sink end has an
  // id and shows its name.
  f.m_strSrcOneName = "never shown";
  f.m_strSnkOneName = "ONE-1";
  f.m_strSrcNeName = "NE-A";
  f.m_strSnkNeName = "NE-B";
  f.m_strSrcSlotName = "SL16";
  f.m_strSnkSlotName = "OAU";
  f.m_strSrcPortName = "P2";
  f.m_strSnkPortName = "P3";
  f.m_iSrcEmsID = 4;
  f.m_iSnkEmsID = 9;
  f.m_strSrcFDN = "NE=3145729,S=1,P=2";
  f.m_strSnkFDN = "NE=3145730,S=5,P=3";
  f.m_iLevel = 16;
  f.m_ucDirection = 1;
  f.m_dLength = 12.5;
  f.m_fWane = 2.5f;
  f.m_fFailureRate = 1.5f;
  f.m_iMttr = 30;
  f.m_usType = 310;
  f.m_ucMediumType = 24;
  f.m_usReserveStatus = 1;
  f.m_iWeight = 4;
  f.m_iMaintainState = 2;
  f.m_llDelayTime = 40;
  f.m_llBuildTime = 1614902400;  // 2021-03-05 00:00:00 UTC
  f.m_strBuildUser = "builder";
  f.m_strMaintainUser = "keeper";
  f.m_strMemo = "memo";
  f.m_strSpeed = "100";
  f.m_strRatio = "1:2";
  return f;
}

// The alarm module under its name, over the alarm table of the back end.
class AlarmConvertTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (lwtest::LoadBackend(GetParam()) == nullptr) return;
    ASSERT_EQ(0, ns_hostinv::EnsureTables());
    // Static, so the module is loaded once per process and the later tests of both back ends reuse
    // the remembered result.
    static bool loaded = ModuleMgr::Instance()->LoadModuleByName("invcore", 0) != nullptr;
    ASSERT_TRUE(loaded);
    ShowAlarmModule(true);
    // West of UTC, with daylight saving: build times must not move.
    setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
    // The C library takes over a changed TZ for local-time conversions only reliably after tzset,
    // so each change of the variable here is followed by this call.
    tzset();
  }
  void TearDown() override {
    // A test may have hidden the module and ended early. Registering it again here keeps that from
    // reaching the tests that follow.
    ShowAlarmModule(true);
    unsetenv("TZ");
    tzset();
  }
  // The ASSERT_ inside returns from this helper only; the calling test goes on after a failed
  // write.
  static void PutAlarm(int fiber, int state, int level, long raised) {
    ns_hostinv::HostAlarm a;
    a.objKind = ALARM_OBJ_FIBER;
    a.objID = static_cast<unsigned long>(fiber);
    a.state = state;
    a.level = level;
    a.raiseTime = raised;
    ASSERT_EQ(0, ns_hostinv::PutAlarm(a));
  }
  // Hides or restores the module without unloading it. The static pointer keeps the object while
  // it is unregistered, and asking for the state already in force changes nothing.
  static void ShowAlarmModule(bool show) {
    static ModuleObject* module = nullptr;
    ModuleMgr* mgr = ModuleMgr::Instance();
    ModuleObject* current = mgr->FindModule("invcore");
    if (!show && current != nullptr) {
      // Kept before unregistering, since FindModule is the only source of the pointer here and it
      // is needed to register the module again.
      module = current;
      mgr->UnregisterModule(current);
    } else if (show && current == nullptr && module != nullptr) {
      mgr->RegisterModule(module);
    }
  }
};

TEST_P(AlarmConvertTest, NumberFormatsAndAlarmMarksOfTheThreeRecordToMessageForms) {
  // Fibre 21 has a row without an active alarm, fibre 22 one with state 3 and a raise time. The
  // expected state and time below follow from these two rows.
  PutAlarm(21, 0, 0, 0);
  PutAlarm(22, 3, 2, 1600000000);
  struct Case {
    int id;
    const char* form;
    const char* wane;
    // Expected in both almNotAck and almNotEnd. Without an alarm all forms give 7; with state 3
    // the list and record forms give 3, but the create form gives 1.
    int marks;
  };
  for (const Case& c : std::vector<Case>{{21, "list", "2.50", 7},
                                         {21, "records", "2.5000", 7},
                                         {21, "create", "2.5000", 7},
                                         {22, "list", "2.50", 3},
                                         {22, "records", "2.5000", 3},
                                         {22, "create", "2.5000", 1}}) {
    SCOPED_TRACE(std::string(c.form) + " " + std::to_string(c.id));
    asnfiber::AsnFiber msg;
    const std::string form = c.form;
    if (form == "list") {
      ASSERT_EQ(0u, Linkweave2AsnFiber(Sample(c.id), msg));
    } else if (form == "create") {
      Linkweave2AsnFiberForCreate(Sample(c.id), msg);
    } else {
      asnfiber::AsnFiberList list;
      ASSERT_EQ(0u, TEFiber2AsnFiber({Sample(c.id)}, list));
      ASSERT_EQ(1u, list.Count());
      // The list ends with this block, so its element is assigned to msg for the checks shared by
      // all three forms.
      msg = *list.First();
    }
    EXPECT_EQ("12.5000", msg.length.str());
    EXPECT_EQ("1.50", msg.failureRate.str());
    EXPECT_EQ(c.wane, msg.wane.str());
    EXPECT_EQ(c.marks, msg.almNotAck.Value());
    EXPECT_EQ(c.marks, msg.almNotEnd.Value());
    ASSERT_NE(nullptr, msg.almState.get());
    EXPECT_EQ(c.id == 22 ? 3 : 0, msg.almState.get()->Value());
    EXPECT_EQ(c.id == 22 ? 1600000000 : 0, msg.almTime.get()->Value());
    // The build time in UTC.
    EXPECT_EQ(2021, msg.buildTime->year.Value());
    EXPECT_EQ(3, msg.buildTime->month.Value());
    EXPECT_EQ(5, msg.buildTime->day.Value());
    // The time is midnight UTC on 5 March 2021. Converted as local time in the zone set above,
    // five hours behind, it would read 4 March, 19:00, and both day and hour would be wrong.
    EXPECT_EQ(0, msg.buildTime->hour.Value());
    // Ends: the EMS id of each end; the ONE name only on a ONE; shelf and
    // sub-slot always there.
    EXPECT_EQ(4, msg.src->emsID.Value());
    EXPECT_EQ(9, msg.dst->emsID.Value());
    EXPECT_EQ("", msg.src->oneName.str());
    EXPECT_EQ("ONE-1", msg.dst->oneName.str());
    ASSERT_NE(nullptr, msg.src->shelfID.get());
    EXPECT_EQ(-1, msg.src->shelfID.get()->Value());
    EXPECT_EQ(-1, msg.src->subSlotID.get()->Value());
    EXPECT_EQ(0x3E0001, msg.dst->oneID.Value());
    EXPECT_EQ("OAU", msg.dst->boardName.str());
    // The create form leaves out the CLI name, the port FDN and the unique id and sends reserve 0
    // although the record holds 1. In return it is the only form here that carries the weight.
    if (form == "create") {
      EXPECT_EQ(nullptr, msg.dst->cliName.get());
      EXPECT_EQ(nullptr, msg.dst->portFDN.get());
      EXPECT_EQ(nullptr, msg.cUniqueID.get());
      EXPECT_EQ(0, msg.reserve.Value());
      EXPECT_EQ(4, msg.weight.get()->Value());
    } else {
      EXPECT_EQ("cli-z", msg.dst->cliName.get()->str());
      EXPECT_EQ("NE=3145730,S=5,P=3", msg.dst->portFDN.get()->str());
      EXPECT_EQ(1, msg.reserve.Value());
      EXPECT_EQ(nullptr, msg.weight.get());
      // The list of records names a fibre by its native id.
      EXPECT_EQ(form == "list" ? "u" + std::to_string(c.id) : Sample(c.id).GetNativeID(), msg.cUniqueID.get()->str());
    }
    EXPECT_EQ(40, msg.delaytime.get()->Value());
    // This message family carries the maintenance state as stored, unlike the fibre-information
    // message, which sends 16 for it.
    EXPECT_EQ(2, msg.maintenState.get()->Value());
    EXPECT_EQ("1:2", msg.ratio.get()->str());
  }
}

TEST_P(AlarmConvertTest, WithoutTheAlarmModule) {
  // The three forms react differently. The list form stops at the alarm step and keeps what it had
  // written, the create form goes on with default alarm values, and the list of records returns
  // the error with no entry at all.
  ShowAlarmModule(false);
  asnfiber::AsnFiber list;
  EXPECT_EQ(FIBER_ERR_NO_INVENT_ACCESS, Linkweave2AsnFiber(Sample(), list));
  EXPECT_EQ("F12", list.name.str());
  EXPECT_EQ(nullptr, list.almState.get());
  EXPECT_EQ(nullptr, list.cUniqueID.get()) << "the members after the alarm stay unset";

  asnfiber::AsnFiber created;
  Linkweave2AsnFiberForCreate(Sample(), created);
  EXPECT_EQ(0, created.almState.get()->Value());
  EXPECT_EQ(nullptr, created.almTime.get());
  // The same 7 as for a fibre without an alarm, so a client cannot tell the two cases apart by
  // this value.
  EXPECT_EQ(7, created.almNotAck.Value());
  EXPECT_EQ(40, created.delaytime.get()->Value());

  asnfiber::AsnFiberList records;
  EXPECT_EQ(FIBER_ERR_NO_INVENT_ACCESS, TEFiber2AsnFiber({Sample(1), Sample(2)}, records));
  EXPECT_EQ(0u, records.Count());

  qinventoryfiber::QAsnFiberInfoList simple;
  EXPECT_EQ(FIBER_ERR_NO_INVENT_ACCESS, FiberDataLst2SimQAsnFiber({Sample()}, simple));
  EXPECT_EQ(0u, simple.Count());
}

TEST_P(AlarmConvertTest, SimpleFibreInformationCarriesTheAlarmLevel) {
  PutAlarm(31, 1, 2, 5);
  qinventoryfiber::QAsnFiberInfoList out;
  ASSERT_EQ(0u, FiberDataLst2SimQAsnFiber({Sample(31), Sample(32)}, out));
  ASSERT_EQ(2u, out.Count());
  const qinventoryfiber::QAsnFiberInfo& a = *out.First();
  EXPECT_EQ(31, a.fiberPhyID.Value());
  // The simple form carries the alarm level as its single extra item, without the Memo, Length and
  // other items of the full message.
  ASSERT_EQ(1u, a.exAttribList.get()->Count());
  EXPECT_EQ("alarmlevel", a.exAttribList.get()->First()->name.str());
  EXPECT_EQ("2", a.exAttribList.get()->First()->value.str());
  // Fibre 32 has no row in the alarm table, which counts as level 0.
  EXPECT_EQ("0", out.Last()->exAttribList.get()->First()->value.str());
  EXPECT_EQ("NE=3145729,S=1,P=2", a.poSrcPortFDN.get()->strFDN.str());
  ASSERT_EQ(0u, ns_hostinv::EnsureTables());
}

INSTANTIATE_TEST_SUITE_P(Backends, AlarmConvertTest, ::testing::ValuesIn(tolva_test::DbBackendNames()));

TEST(FiberAsnConvert, ChangeRequestBackIntoTheRecord) {
  setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
  tzset();
  asnfiber::AsnFiber msg;
  // The request is made from a known record, so the values expected below can be read off Sample;
  // the optional members are then removed one by one.
  Linkweave2AsnFiberForCreate(Sample(), msg);
  *msg.src->cliName.GetOrCreate() = "not taken";
  msg.src->shelfID.reset();
  msg.ratio.reset();
  msg.weight.reset();
  msg.mediumType.reset();
  msg.delaytime.reset();
  TELinkweave f;
  // The two values differ from those in Sample (24 and 40), so an absent member that leaves the
  // field alone can be seen.
  f.m_ucMediumType = 9;
  f.m_llDelayTime = 77;
  AsnFiber2Linkweave(msg, f);
  EXPECT_EQ(12, f.m_iFiberID);
  EXPECT_EQ("F12", f.m_strName);
  EXPECT_EQ(-1, f.m_iSrcShelfID);
  EXPECT_EQ(-1, f.m_iSrcSubSlotID);
  EXPECT_EQ(2, f.m_iSnkShelfID);
  EXPECT_EQ(5, f.m_llSnkSlotID);
  EXPECT_EQ(0x3E0001, f.m_llSnkOneID);
  EXPECT_DOUBLE_EQ(12.5, f.m_dLength);
  EXPECT_FLOAT_EQ(2.5f, f.m_fWane);
  EXPECT_FLOAT_EQ(1.5f, f.m_fFailureRate);
  EXPECT_EQ(9, f.m_ucMediumType) << "absent: unchanged";
  EXPECT_EQ(1614902400, f.m_llBuildTime) << "UTC both ways";
  // Absent members do not all follow one rule: the weight falls back to 10 and the shelf to -1,
  // whereas medium type and delay time keep the record's value.
  EXPECT_EQ(10, f.m_iWeight);
  EXPECT_EQ("", f.m_strRatio);
  EXPECT_EQ(77, f.m_llDelayTime) << "absent: unchanged";
  EXPECT_EQ(1, f.m_ucDirection) << "a change never takes the direction";
  EXPECT_EQ("", f.m_strSrcNeName) << "a change takes the ends' ids only";
  EXPECT_EQ("", f.m_strSrcCliName);

  // Present members replace the record's values.
  asnfiber::AsnFiber full;
  Linkweave2AsnFiberForCreate(Sample(), full);
  // Works on the same record again, so the 9, the 77 and the weight 10 from the first round must
  // give way to the message's values.
  AsnFiber2Linkweave(full, f);
  EXPECT_EQ(24, f.m_ucMediumType);
  EXPECT_EQ(40, f.m_llDelayTime);
  EXPECT_EQ(4, f.m_iWeight);
  EXPECT_EQ(2, f.m_iMaintainState);
  EXPECT_EQ("1:2", f.m_strRatio);
  // No fixture restores the zone for this test, so it has to be done here before other tests run.
  unsetenv("TZ");
  tzset();
}

TEST(FiberAsnConvert, CreateRequestIntoTheRecord) {
  asnfiber::AsnFiber msg;
  Linkweave2AsnFiberForCreate(Sample(), msg);
  *msg.dst->cliName.GetOrCreate() = "ge0/1";
  *msg.src->subSlotName.GetOrCreate() = "sub";
  msg.dir = 2;
  // A create differs from a change here: without the member the medium type becomes 0 instead of
  // keeping its value. An absent speed, removed next, does leave the record's text.
  msg.mediumType.reset();
  msg.cSpeed.reset();
  TELinkweave f;
  f.m_iFiberID = 99;
  f.m_strSpeed = "kept";
  // A create stamps the record with the current time and ignores the build time in the message.
  // Taking the time beforehand gives a lower bound that holds however long the call takes.
  const long before = TELinkweave::GetCurrUTCTime();
  AsnFiber2LinkweaveForCreate(&msg, f);
  EXPECT_EQ(99, f.m_iFiberID);
  EXPECT_EQ(2, f.m_ucDirection);
  EXPECT_EQ(0, f.m_ucMediumType);
  EXPECT_EQ(0, f.m_usReserveStatus);
  EXPECT_GE(f.m_llBuildTime, before);
  EXPECT_EQ("ge0/1", f.m_strSnkCliName);
  EXPECT_EQ("sub", f.m_strSrcSubSlotName);
  EXPECT_EQ("NE-A", f.m_strSrcNeName);
  EXPECT_EQ("", f.m_strSrcOneName) << "an end on no ONE takes no ONE name";
  EXPECT_EQ("ONE-1", f.m_strSnkOneName);
  EXPECT_EQ("kept", f.m_strSpeed);
  EXPECT_EQ(4, f.m_iWeight);
  AsnFiber2LinkweaveForCreate(nullptr, f);  // nothing happens

  asnfiber::AsnCreateFiberReq req;
  *req.fiber = msg;
  req.fiber->src->shelfID.reset();
  TELinkweave ends;
  // Takes only what identifies the ends: the ids and the CLI name arrive, while the NE name in the
  // request stays out. A missing shelf becomes -1.
  AsnCreateFiberReq2LinkweaveEnds(&req, ends);
  EXPECT_EQ(-1, ends.m_iSrcShelfID);
  EXPECT_EQ(2, ends.m_iSnkShelfID);
  EXPECT_EQ("ge0/1", ends.m_strSnkCliName);
  EXPECT_EQ("", ends.m_strSnkNeName);
  AsnCreateFiberReq2LinkweaveEnds(nullptr, ends);
}

TEST(FiberAsnConvert, NameLinkage) {
  // All three conditions must hold: type 313, the optional member present, and its value not 0. A
  // type 310 fibre with the member set to 1 still answers false.
  struct Case {
    int type;
    int linkage;  // -1: absent
    bool expected;
  };
  for (const Case& c : std::vector<Case>{{313, 1, true}, {313, 0, false}, {313, -1, false}, {310, 1, false}}) {
    asnfiber::AsnFiber msg;
    msg.type = c.type;
    if (c.linkage >= 0) msg.isNameLinkage.GetOrCreate()->Set(c.linkage);
    EXPECT_EQ(c.expected, IsNameLinkageFiber(msg)) << c.type << " " << c.linkage;
  }
}

// The order of a query: a request without orderByStruct gains the default.
TEST(FiberAsnConvert, OrderOfAQueryAndNameValueLists) {
  asnfiber::AsnFiberInitReq req;
  FiberQueryParam param;
  // Values other than the defaults, to show that a request without an order overwrites both and
  // does not leave the last query's order in place.
  param.m_iOrderBy = 9;
  param.m_bAscend = 1;
  GetOrderByFromReq(req, param);
  EXPECT_EQ(0, param.m_iOrderBy);
  EXPECT_EQ(0, param.m_bAscend);
  ASSERT_NE(nullptr, req.orderByStruct.get());
  EXPECT_EQ(0, req.orderByStruct->orderBy.Value());
  // The struct can be written here because the call above created it in the request.
  req.orderByStruct->orderBy = 4;
  req.orderByStruct->isascend = true;
  GetOrderByFromReq(req, param);
  EXPECT_EQ(4, param.m_iOrderBy);
  EXPECT_EQ(1, param.m_bAscend);

  asnfiber::AsnNVSList nv;
  for (const auto& [n, v] : std::vector<std::pair<const char*, const char*>>{{"a", "1"}, {"b", "x"}, {"a", "2"}}) {
    asnfiber::AsnNameAndValueString* e = nv.Append();
    e->name = n;
    e->value = v;
  }
  ns_utilmib::TENVList list;
  AsnNVSList2TENVList(nv, list);
  std::string text;
  long number = 0;
  ASSERT_TRUE(list.GetStrAttrib("a", text));
  EXPECT_EQ("2", text);  // the later item wins
  EXPECT_TRUE(list.GetIntAttrib("a", number));
  EXPECT_EQ(2, number);
  ASSERT_TRUE(list.GetStrAttrib("b", text));
  EXPECT_EQ("x", text);
}

TEST(FiberQAsnConvert, ChosenAttributes) {
  TELinkweave unmeasured = Sample(1);
  unmeasured.m_fWane = -1.0f;
  TELinkweave nearly = Sample(2);
  // Lies just beside -1.0, the loss that stands for "not measured". With values asked for, -1.0
  // leaves the member out while -0.9998 is sent, so the comparison with -1 has to be tighter than
  // 0.0002.
  nearly.m_fWane = -0.9998f;
  struct Case {
    // The second flag belongs to the length. With {0, 1} the medium type and the loss stay out, so
    // a flag missing at the end of the list counts the same as a 0.
    std::vector<int> flags;
    // Mode 1 sends the values, mode 0 sends the chosen members but empty or 0, and mode 2 leaves
    // them out even though their flags are set.
    int mode;
    const char* wane1;  // nullptr: absent
    const char* wane2;
    const char* length;
    int medium;  // -1: absent
  };
  for (const Case& c : std::vector<Case>{{{1, 1, 1}, 1, nullptr, "-0.9998", "12.5000", 24},
                                         {{1, 1, 1}, 0, "", "", "", 0},
                                         {{0, 1}, 1, nullptr, nullptr, "12.5000", -1},
                                         {{1, 1, 1}, 2, nullptr, nullptr, nullptr, -1}}) {
    qinventoryfiber::QAsnFiberInfoList out;
    Fiberlst2QAsnFiberlst({unmeasured, nearly}, out, c.flags, c.mode);
    ASSERT_EQ(2u, out.Count());
    const qinventoryfiber::QAsnFiberInfo& a = *out.First();
    const qinventoryfiber::QAsnFiberInfo& b = *out.Last();
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(1, a.fiberPhyID.Value());
    EXPECT_EQ("u1", a.fiberUniqueID.str());
    EXPECT_EQ(nullptr, a.srcPort->shelfID.get()) << "shelf -1 stays out of a port index";
    EXPECT_EQ(2, a.snkPort->shelfID.get()->Value());
    if (c.wane1 == nullptr)
      EXPECT_EQ(nullptr, a.wane.get());
    else
      EXPECT_EQ(c.wane1, a.wane.get()->str());
    if (c.wane2 == nullptr)
      EXPECT_EQ(nullptr, b.wane.get());
    else
      EXPECT_EQ(c.wane2, b.wane.get()->str());
    if (c.length == nullptr)
      EXPECT_EQ(nullptr, a.length.get());
    else
      EXPECT_EQ(c.length, a.length.get()->str());
    if (c.medium < 0)
      EXPECT_EQ(nullptr, a.mediumType.get());
    else
      EXPECT_EQ(c.medium, a.mediumType.get()->Value());
    EXPECT_EQ(nullptr, a.exAttribList.get());
  }
}

// Collects the extra items by name; if a name came twice, emplace would keep the first. A message
// without the list gives an empty map. Subscripting the result adds missing names as empty text,
// so absence has to be checked with count.
std::map<std::string, std::string> Pairs(const qinventoryfiber::QAsnFiberInfo& msg) {
  std::map<std::string, std::string> m;
  if (msg.exAttribList.get() != nullptr)
    for (const qcommon::QAsnNameAndValueString& p : *msg.exAttribList.get()) m.emplace(p.name.str(), p.value.str());
  return m;
}

TEST(FiberQAsnConvert, MicrowaveLevelsFromTheEndPorts) {
  TELinkweave link = Sample();
  link.m_usType = 313;
  link.m_iLevel = 0xF064;
  const TNCPPortIndex src(0, 0x300001, -1, 1, -1, 2);
  const TNCPPortIndex snk(0, 0x300002, -1, 5, -1, 3);
  // A map key holds only NE, slot and port. The sink end of the link also has a shelf, a sub-slot
  // and a CLI name, and the rows below still find it, so those parts must stay out of the lookup.
  auto key = [](const TNCPPortIndex& p, unsigned long port) {
    TNCPPortIndex k;
    k.m_ulNeID = p.m_ulNeID;
    k.m_ulSlotID = p.m_ulSlotID;
    k.m_ulPortID = port;
    return k;
  };
  struct Case {
    const char* what;
    // Each entry holds the level first and the capacity second: {2, 100} leads to capacity level
    // "2" and link level 0xE000 + 100.
    HybridCapacityMap map;
    int level;
    const char* capacityLevel;
  };
  // The end with the lower level wins whatever its capacity, so {1, 900} beats {2, 10}; at equal
  // levels the smaller capacity wins. If only one end is in the map, that end counts. With
  // neither, level 0 and capacity 7424 are used, and 0xE000 + 7424 is 0xFD00.
  const std::vector<Case> cases{
      {"neither end", {}, 0xFD00, "0"},
      {"source only", {{key(src, 2), {2, 100}}}, 0xE000 + 100, "2"},
      {"sink only by its 0xB0000 form", {{key(snk, 0xB0003), {1, 300}}}, 0xE000 + 300, "1"},
      {"sink by its 0x100000 form", {{key(snk, 0x100003), {1, 40}}}, 0xE000 + 40, "1"},
      {"sink level lower", {{key(src, 2), {2, 100}}, {key(snk, 3), {1, 300}}}, 0xE000 + 300, "1"},
      {"source level lower", {{key(src, 2), {1, 900}}, {key(snk, 3), {2, 10}}}, 0xE000 + 900, "1"},
      {"equal levels, smaller capacity", {{key(src, 2), {1, 300}}, {key(snk, 3), {1, 100}}}, 0xE000 + 100, "1"},
      {"equal levels and capacities", {{key(src, 2), {1, 50}}, {key(snk, 3), {1, 50}}}, 0xE000 + 50, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A copy, because ApplyHybridCapacity overwrites the level, and the later rows and
    // GetFiberMinEndKey need the link as it was.
    TELinkweave copy = link;
    qinventoryfiber::QAsnFiberInfo msg;
    ApplyHybridCapacity(copy, c.map, msg);
    EXPECT_EQ(c.level, copy.m_iLevel);
    auto pairs = Pairs(msg);
    // Carries the level from before the overwrite, so the original 0xF064 is still in the message
    // after m_iLevel has changed.
    EXPECT_EQ(std::to_string(0xF064), pairs["hybrid_maxcapcicty"]);
    EXPECT_EQ(c.capacityLevel, pairs["hybrid_capacitylevel"]);
    int level = -5;
    int capacity = -5;
    // Gives the bare level and capacity of the deciding end, without the 0xE000. If neither end is
    // found it writes nothing, so a caller has to set its own defaults first; -5 makes that
    // visible.
    GetFiberMinEndKey(c.map, link, level, capacity);
    if (c.map.empty()) {
      EXPECT_EQ(-5, level) << "left unchanged";
      EXPECT_EQ(-5, capacity);
    } else {
      EXPECT_EQ(c.level - 0xE000, capacity);
      EXPECT_EQ(c.capacityLevel, std::to_string(level));
    }
  }
}

TEST(FiberQAsnConvert, EventMessagesWithoutAnAnsweringNeManager) {
  TELinkweave plain = Sample(1);
  TELinkweave link = Sample(2);
  link.m_usType = 313;
  link.m_iLevel = 0xF001;
  qinventoryfiber::QAsnFiberInfoList out;
  EXPECT_EQ(0u, Linkweave2QAsnFiberLst({plain, link}, out));
  ASSERT_EQ(2u, out.Count());
  auto a = Pairs(*out.First());
  // Checked with count before any subscript with this name, which would insert it. Only the type
  // 313 link gets the hybrid items.
  EXPECT_EQ(0u, a.count("hybrid_maxcapcicty"));
  EXPECT_EQ("12.5000", a["Length"]);
  EXPECT_EQ(16, out.First()->level.get()->Value());
  auto b = Pairs(*out.Last());
  EXPECT_EQ(std::to_string(0xF001), b["hybrid_maxcapcicty"]);
  EXPECT_EQ("0", b["hybrid_capacitylevel"]);
  // The same 0xE000 + 7424 as for a link with neither end in the map.
  EXPECT_EQ(0xFD00, out.Last()->level.get()->Value());

  // One fibre's template: 0xF000 itself is no microwave level; above it and
  // nobody answering, the capacity is 7424 at level 0.
  for (int level : {0xF000, 0xF001}) {
    link.m_iLevel = level;
    qinventoryfiber::QAsnFiberInfo msg;
    Fiber2QAsnFiberTemplate(link, &msg, 0);
    auto p = Pairs(msg);
    if (level == 0xF000) {
      EXPECT_EQ(0u, p.count("hybrid_maxcapcicty"));
      EXPECT_EQ(0xF000, msg.level.get()->Value());
    } else {
      EXPECT_EQ("0", p["hybrid_capacitylevel"]);
      EXPECT_EQ(0xE000 + 7424, msg.level.get()->Value());
    }
  }
  // A null message is accepted and nothing is written; the check is that the call returns.
  Fiber2QAsnFiberTemplate(link, nullptr, 0);
}

TEST(FiberQAsnConvert, HybridValueOfOnePort) {
  // The level picks the attribute that gives the capacity: level 1, also the default, reads
  // hybrid_ecapacity and level 2 reads hybrid_stmcapacity. If the matching attribute is absent the
  // capacity is 5, so level 2 with only hybrid_ecapacity 63 still gives 5.
  struct Case {
    std::vector<std::pair<const char*, const char*>> attrs;
    int level, capacity;
  };
  for (const Case& c : std::vector<Case>{{{}, 1, 5},
                                         {{{"hybrid_ecapacity", "300"}}, 1, 300},
                                         {{{"hybrid_capacitylevel", "2"}, {"hybrid_stmcapacity", "63"}}, 2, 63},
                                         {{{"hybrid_capacitylevel", "2"}, {"hybrid_ecapacity", "63"}}, 2, 5},
                                         {{{"hybrid_capacitylevel", "4"}, {"hybrid_ecapacity", "63"}}, 4, 5}}) {
    ns_utilmib::TENVList list;
    for (auto& a : c.attrs) list.SetStrAttrib(a.first, a.second);
    int level = 0;
    int capacity = 0;
    GetHybridValue(list, level, capacity);
    EXPECT_EQ(c.level, level);
    EXPECT_EQ(c.capacity, capacity);
  }
}

TEST(FiberQAsnConvert, MessageIntoTheRecord) {
  qinventoryfiber::QAsnFiberInfoList list;
  Linkweave2QAsnFiberLst({Sample()}, list);
  const qinventoryfiber::QAsnFiberInfo& full = *list.First();
  TELinkweave f;
  QAsnFiber2FiberData(full, f);
  EXPECT_EQ(12, f.m_iFiberID);
  EXPECT_EQ("u12", f.m_strUniqueID);
  EXPECT_EQ(-1, f.m_iSrcShelfID);
  EXPECT_EQ(1, f.m_iSnkSubSlotID);
  EXPECT_EQ("cli-z", f.m_strSnkCliName);
  EXPECT_DOUBLE_EQ(12.5, f.m_dLength);
  EXPECT_FLOAT_EQ(2.5f, f.m_fWane);
  EXPECT_EQ("memo", f.m_strMemo);
  EXPECT_EQ(1614902400, f.m_llBuildTime);
  // The trip through the message does not restore the state: the 2 of Sample goes out as 16 and is
  // taken back as 16.
  EXPECT_EQ(16, f.m_iMaintainState);
  EXPECT_EQ(40, f.m_llDelayTime);
  EXPECT_FLOAT_EQ(1.5f, f.m_fFailureRate);
  EXPECT_EQ(30, f.m_iMttr);
  EXPECT_EQ("NE=3145730,S=5,P=3", f.m_strSnkFDN);

  // Nothing but the mandatory members: length 1.0, wane -1.0, now.
  qinventoryfiber::QAsnFiberInfo bare;
  bare.type = 310;
  bare.direction = 1;
  TELinkweave g;
  // Without a build time in the message the current time is used, so only a lower bound can be
  // checked.
  const long before = TELinkweave::GetCurrUTCTime();
  QAsnFiber2FiberData(bare, g);
  EXPECT_DOUBLE_EQ(1.0, g.m_dLength);
  EXPECT_FLOAT_EQ(-1.0f, g.m_fWane);
  EXPECT_GE(g.m_llBuildTime, before);
  EXPECT_EQ(-1, g.m_iLevel);
  EXPECT_EQ(0, g.m_llSrcOneID);

  // Length and loss come from their members, else from their items.
  struct Case {
    const char *length, *wane;  // the members; nullptr: absent
    double expLength;
    float expWane;
  };
  // In the second row the members win over the items 3.5 and 0.5 that are also in the message, and
  // the blanks in front of 7.0000 do not disturb the reading.
  for (const Case& c : std::vector<Case>{{nullptr, nullptr, 3.5, 0.5f}, {"    7.0000", "2.0", 7.0, 2.0f}}) {
    qinventoryfiber::QAsnFiberInfo items;
    if (c.length != nullptr) *items.length.GetOrCreate() = c.length;
    if (c.wane != nullptr) *items.wane.GetOrCreate() = c.wane;
    for (const auto& [name, value] : {std::make_pair("Length", "3.5"), std::make_pair("Wane", "0.5")}) {
      qcommon::QAsnNameAndValueString* item = items.exAttribList.GetOrCreate()->Append();
      item->name = name;
      item->value = value;
    }
    QAsnFiber2FiberData(items, g);
    EXPECT_DOUBLE_EQ(c.expLength, g.m_dLength);
    EXPECT_FLOAT_EQ(c.expWane, g.m_fWane);
  }

  // A build time text that does not parse falls back to the seconds.
  qinventoryfiber::QAsnFiberInfo seconds;
  qcommon::QAsnNameAndValueString* p = seconds.exAttribList.GetOrCreate()->Append();
  p->name = "BuildTime";
  p->value = "not a date";
  p = seconds.exAttribList.GetOrCreate()->Append();
  p->name = "BuildTime_t";
  p->value = "1000";
  QAsnFiber2FiberData(seconds, g);
  // The 1000 comes from BuildTime_t. An unreadable BuildTime alone does not lead to the current
  // time while the seconds are there.
  EXPECT_EQ(1000, g.m_llBuildTime);
}

TEST(FiberQAsnConvert, SplitPortNumber) {
  long long high = -3;
  long long low = 0;
  // The upper part of the number goes to high and the lower 16 bits to low: 5 * 65536 + 7 = 327687
  // gives 5 and 7.
  SplitPortNumber((5LL << 16) | 7, high, low);
  EXPECT_EQ(5, high);
  EXPECT_EQ(7, low);
  high = -3;
  // The number has no upper part, so a negative high, meaning none, becomes 0.
  SplitPortNumber(9, high, low);
  EXPECT_EQ(0, high);
  EXPECT_EQ(9, low);
  // A high that is already 0 or more is kept if the number brings no upper part; 65535 is the
  // largest number that still fits into low alone.
  high = 4;
  SplitPortNumber(65535, high, low);
  EXPECT_EQ(4, high);
  EXPECT_EQ(65535, low);
}

}  // namespace
