// The parts of auto-detection that need no database: the creation buffer's
// order, the filter branch, the admission counters, the id join and the
// notice fan-out to the buffer.
#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "AsnCodec.h"
#include "NEDectDataMgr.h"
#include "ScoutryClientNtfer.h"
#include "ScoutryCreate.h"
#include "ScoutryNotifyMgr.h"
#include "ScoutryUtil.h"
#include "TEScoutryDBOper.h"
#include "asnglobal.h"
#include "QScoutry.h"
#include "ReflClassInfor.h"
#include "asnscoutry.h"

namespace {

using L = std::list<uint64_t>;

TEST(ScoutryBuffer, GatewaysGoFirstAndTakeCutsFromTheFront) {
  TENECreateTimerBuf& b = TENECreateTimerBuf::instance();
  b.Clear();
  b.Push(5, true);
  b.Push(6, false);
  b.Push(7, true);
  EXPECT_EQ(b.Snapshot(), (L{7, 5, 6}));
  L out{99};
  b.Take(out, 2);
  EXPECT_EQ(out, (L{7, 5}));
  EXPECT_EQ(b.Snapshot(), (L{6}));
  b.Take(out, 5);  // more than held: all of them
  EXPECT_EQ(out, (L{6}));
  EXPECT_EQ(b.Size(), 0u);

  // Remove takes every occurrence and keeps the order of the rest.
  for (uint64_t s : {1, 2, 1, 3, 4}) b.Push(s, false);
  b.Remove({1, 4, 42});
  EXPECT_EQ(b.Snapshot(), (L{2, 3}));
  b.Clear();
}

TEST(ScoutryFilter, BranchIsThreeKPlusV) {
  struct Case {
    const char *addr, *gw, *name;
    uint32_t status;
    int branch;
  };
  const Case cases[] = {
      {"10.", "gw", "ne", 0, 1}, {"10.", "gw", "ne", 7, 0}, {"10.", "gw", "", 1, 5}, {"10.", "", "ne", 0xFFFFFFFF, 6},
      {"10.", "", "", 1, 11},    {"", "gw", "ne", 0, 13},   {"", "gw", "", 2, 15},   {"", "", "ne", 7, 18},
      {"", "", "ne", 0, 19},     {"", "", "", 0, 22},       {"", "", "", 1, 23},     {"", "", "", 0xFFFFFFFF, 21},
  };
  for (const Case& c : cases) {
    const TENEFilter f{c.name, c.gw, c.addr, c.status};
    EXPECT_EQ(c.branch, TEScoutryDBOper::FilterBranch(f)) << c.addr << "|" << c.gw << "|" << c.name << "|" << c.status;
  }
}

TEST(ScoutryCounters, SlotsAndQuotaAreBounded) {
  NEDectDataMgr& m = NEDectDataMgr::instance();
  m.Reset();
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(m.TakeCreateSlot());
  EXPECT_FALSE(m.TakeCreateSlot());
  m.ReleaseCreateSlot();
  EXPECT_TRUE(m.TakeCreateSlot());
  EXPECT_EQ(m.TakeCreateQuota(100), 40u);
  EXPECT_EQ(m.TakeCreateQuota(1), 0u);
  m.ReturnCreateQuota(30);
  EXPECT_EQ(m.TakeCreateQuota(20), 20u);
  EXPECT_EQ(m.TakeCreateQuota(20), 10u);
  m.Reset();
}

TEST(ScoutryCreate, BatchesAndTimeouts) {
  using V = std::vector<size_t>;
  EXPECT_EQ(CreateBatchSizes(0), V{});
  EXPECT_EQ(CreateBatchSizes(9), V{9});
  EXPECT_EQ(CreateBatchSizes(19), V{19});
  EXPECT_EQ(CreateBatchSizes(20), (V{10, 10}));
  EXPECT_EQ(CreateBatchSizes(25), (V{10, 15}));
  EXPECT_EQ(CreateTimeout(2, false), 210);
  EXPECT_EQ(CreateTimeout(3, false), 300);
  EXPECT_EQ(CreateTimeout(3, true), 370);
  std::string empty;
  EXPECT_EQ(0, ScoutryRSA::Encrypt(empty));
  EXPECT_TRUE(empty.empty());
}

TEST(ScoutryClient, BroadcastBodies) {
  TransNERecord r;
  r.mSerial = 0x100000007ull;  // cut to its low 32 bits
  r.mPhyID = 9;
  r.mNeId = 0;
  r.mName = "ne9";
  r.mResult = -5;
  r.mGne.mGneID = 9;
  r.mGne.mGneType = 1;
  r.mGne.mGneName = "gw";
  r.mGne.mIpAddr = "10.0.0.9";
  r.mGne.mPort = 5432;
  r.mGne.mTp4GNEAddr = "secret-tp4";
  asnscoutry::AsnScoutryBroadCastInfo msg;
  MakeRecordBroadcast(r, 0, msg);
  ASSERT_EQ(msg.neInfoLst.Count(), 1u);
  const asnscoutry::AsnScoutryInfo& i = *msg.neInfoLst.First();
  EXPECT_EQ(i.serialNo.Value(), 7);
  EXPECT_EQ(i.isGateway.Value(), 1);
  EXPECT_EQ(i.neStatus.Value(), 0);
  EXPECT_EQ(i.createInfo.Value(), -5);
  ASSERT_EQ(i.asnGatewayLst.Count(), 1u);
  EXPECT_EQ(i.asnGatewayLst.First()->createMode.Value(), 1);
  EXPECT_EQ(std::string(i.asnGatewayLst.First()->gatewayAddress.c_str()), "10.0.0.9");
  EXPECT_EQ(msg.msgType->Value(), 0);

  asnscoutry::AsnScoutryBroadCastInfo del;
  MakeDeleteBroadcast({3, 4, 5}, del);
  EXPECT_EQ(del.msgType->Value(), 2);
  ASSERT_EQ(del.neInfoLst.Count(), 3u);
  EXPECT_EQ(del.neInfoLst.At(2)->serialNo.Value(), 5);
  EXPECT_EQ(del.neInfoLst.At(2)->asnGatewayLst.Count(), 0u);
  asnscoutry::AsnScoutryBroadCastInfo none;
  MakeDeleteBroadcast({}, none);
  EXPECT_EQ(none.neInfoLst.Count(), 0u);
  EXPECT_EQ(none.msgType->Value(), 2);
}

// The client messages through the wire form: presence of the optional
// members, the get-or-create accessors, a create request of serials only.
TEST(ScoutryMessages, OptionalMembersSurviveTheWire) {
  asnscoutry::AsnScoutryCfgGetRsp def;
  EXPECT_FALSE(def.asnAutoCreate);
  EXPECT_FALSE(def.isAutoUpload);
  EXPECT_FALSE(def.result->isSuccess.Value());
  std::string enc;
  ASSERT_TRUE(AsnEncode(def, enc));
  asnscoutry::AsnScoutryCfgGetRsp back;
  ASSERT_TRUE(AsnDecode(back, enc.data(), static_cast<long>(enc.size())));
  EXPECT_FALSE(back.asnAutoCreate);
  EXPECT_FALSE(back.isAutoUpload);

  asnscoutry::AsnScoutryCfgSetReq set;
  set.isAutoDetect.Set(5);
  asnscoutry::AsnAutoCreateCfg* c = set.asnAutoCreate.GetOrCreate();
  EXPECT_EQ(c, set.asnAutoCreate.GetOrCreate());  // the present member is returned
  c->strUserName.Set("admin");
  c->createMode.Set(7);
  ASSERT_TRUE(AsnEncode(set, enc));
  asnscoutry::AsnScoutryCfgSetReq setBack;
  ASSERT_TRUE(AsnDecode(setBack, enc.data(), static_cast<long>(enc.size())));
  EXPECT_EQ(5, setBack.isAutoDetect.Value());
  ASSERT_TRUE(setBack.asnAutoCreate);
  EXPECT_EQ("admin", setBack.asnAutoCreate->strUserName.str());
  EXPECT_EQ(7, setBack.asnAutoCreate->createMode.Value());
  EXPECT_FALSE(setBack.isAutoUpload);

  asnscoutry::AsnScoutryFilterReq none, status;
  ASSERT_TRUE(AsnEncode(none, enc));
  ASSERT_TRUE(AsnDecode(status, enc.data(), static_cast<long>(enc.size())));
  EXPECT_FALSE(status.neName || status.gatewayName || status.gatewayAddress || status.neStatus);
  none.neStatus.GetOrCreate()->Set(1);
  ASSERT_TRUE(AsnEncode(none, enc));
  ASSERT_TRUE(AsnDecode(status, enc.data(), static_cast<long>(enc.size())));
  EXPECT_FALSE(status.neName || status.gatewayName || status.gatewayAddress);
  ASSERT_TRUE(status.neStatus);
  EXPECT_EQ(1, status.neStatus->Value());

  asnscoutry::AsnNeCreateReq create;
  create.missionId.Set(44);
  create.neInfoLst.Append()->serialNo.Set(3);
  create.neInfoLst.Append()->serialNo.Set(9);
  ASSERT_TRUE(AsnEncode(create, enc));
  asnscoutry::AsnNeCreateReq createBack;
  ASSERT_TRUE(AsnDecode(createBack, enc.data(), static_cast<long>(enc.size())));
  ASSERT_EQ(2u, createBack.neInfoLst.Count());
  EXPECT_EQ(9, createBack.neInfoLst.At(1)->serialNo.Value());
  EXPECT_FALSE(createBack.handCreateCfg);
  EXPECT_EQ(44, createBack.missionId.Value());

  asnscoutry::AsnNeDeleteRsp del;
  EXPECT_EQ(0u, del.result->errList.Count());
  EXPECT_FALSE(del.result->result);
}

// The server-side lists name themselves; the client lists keep the generic
// list name and copy as plain lists.
TEST(ScoutryMessages, ListNames) {
  EXPECT_STREQ("QAsnNeReportInfoList", q_scoutry::QAsnNeReportInfoList().typeName());
  EXPECT_STREQ("QAsnAutoCreateNEInfoList", q_scoutry::QAsnAutoCreateNEInfoList().typeName());
  EXPECT_STREQ("QAsnAutoCreateNERstList", q_scoutry::QAsnAutoCreateNERstList().typeName());
  asnscoutry::AsnScoutryInfoLst infos;
  infos.Append()->serialNo.Set(4);
  EXPECT_STREQ("AsnSeqOf<T>", infos.typeName());
  EXPECT_STREQ("AsnSeqOf<T>", asnscoutry::AsnGatewayInfoLst().typeName());
  std::unique_ptr<AsnType> copy(infos.Clone());
  EXPECT_EQ(nullptr, dynamic_cast<asnscoutry::AsnScoutryInfoLst*>(copy.get()));
  std::string a, b;
  ASSERT_TRUE(AsnEncode(infos, a));
  ASSERT_TRUE(AsnEncode(*copy, b));
  EXPECT_EQ(a, b);

  const refl::CClassInfor& req = q_scoutry::QAsnReportNEReq::ReflClassInfor();
  ASSERT_EQ(1u, req.GetAttribCount());
  EXPECT_STREQ("q_scoutry::QAsnNeReportInfoList", req.GetAttrib(0).GetType().GetTypeName());
  const refl::CClassInfor& one = asnscoutry::AsnScoutryInfo::ReflClassInfor();
  EXPECT_STREQ("asnscoutry::AsnGatewayInfoLst", one.GetAttrib(4).GetType().GetTypeName());
  const refl::CClassInfor& rst = q_scoutry::QAsnAutoCreateNERst::ReflClassInfor();
  const char* const names[] = {"result", "neID", "phyID", "objName"};
  ASSERT_EQ(4u, rst.GetAttribCount());
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_STREQ(names[i], rst.GetAttrib(i).GetName());
    EXPECT_EQ(-1, rst.GetAttrib(i).GetIndex()) << names[i];
  }

  q_scoutry::QAsnAutoCreateNEInfo info;
  info.gateWay->gnePhyID.Set(8);
  std::unique_ptr<q_scoutry::QAsnAutoCreateNEInfo> clone(info.Clone());
  EXPECT_NE(&*info.gateWay, &*clone->gateWay);
  clone.reset();
  EXPECT_EQ(8, info.gateWay->gnePhyID.Value());
}

TEST(ScoutryUtil, JoinIdsCutsTheLastSeparator) {
  EXPECT_EQ(JoinIds({}, ","), "");
  EXPECT_EQ(JoinIds({3, 7, 12}, ","), "3,7,12");
  EXPECT_EQ(JoinIds({18446744073709551615ull}, ", "), "18446744073709551615");
  EXPECT_EQ(JoinIds({1, 2}, ", "), "1, 2");
}

TEST(ScoutryUtil, WipeOverwritesTheSecret) {
  std::string s = "secret";
  const char* p = s.data();
  WipeSecret(s);
  EXPECT_TRUE(s.empty());
  for (int i = 1; i < 6; ++i) EXPECT_EQ(static_cast<unsigned char>(p[i]), 0xCC);  // clear() ends it at 0
}

struct Recorder : ScoutryNtfer {
  std::vector<std::string>* log;
  explicit Recorder(std::vector<std::string>* l) : log(l) {}
  int32_t NENew(const TransNERecord& r) override {
    log->push_back("new " + std::to_string(r.mSerial) + " buf " +
                   std::to_string(TENECreateTimerBuf::instance().Size()));
    return 0;
  }
  int32_t NEDel(const std::vector<uint64_t>& s) override {
    log->push_back("del " + JoinIds(s, ","));
    return 0;
  }
  int32_t NEUpdate(const TransNERecord& r) override {
    log->push_back("upd " + std::to_string(r.mSerial));
    return 0;
  }
};

TEST(ScoutryNotify, ClientsHearBeforeTheBufferChanges) {
  std::vector<std::string> log;
  TENECreateTimerBuf::instance().Clear();
  ScoutryNotifyMgr::instance().AddNtfer(std::make_unique<Recorder>(&log));
  TransNERecord gw;
  gw.mSerial = 4;
  gw.mPhyID = gw.mGne.mGneID = 100;
  TransNERecord behind;
  behind.mSerial = 5;
  behind.mPhyID = 101;
  behind.mGne.mGneID = 100;
  ScoutryNotifyMgr::instance().NENew(behind);
  ScoutryNotifyMgr::instance().NENew(gw);
  ScoutryNotifyMgr::instance().NEUpdate(gw);
  EXPECT_EQ(TENECreateTimerBuf::instance().Snapshot(), (L{4, 5}));
  ScoutryNotifyMgr::instance().NEDel({5, 4});
  ScoutryNotifyMgr::instance().ResetNtfers();
  EXPECT_EQ(log, (std::vector<std::string>{"new 5 buf 0", "new 4 buf 1", "upd 4", "del 5,4"}));
  EXPECT_EQ(TENECreateTimerBuf::instance().Size(), 0u);
}

}  // namespace
