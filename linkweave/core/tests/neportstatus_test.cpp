// Port status and microwave links of NEs, sent to this process: port states,
// addresses and descriptions from the host inventory through the inventory
// access module ("--" left out, missing states 0 and 0, the poll state from
// the alarm module, the NE's address), and the microwave links that end on
// given NEs, once each, never links of other types (both back ends).
#include <gtest/gtest.h>

#include "AlarmCommonIF.h"
#include "AsnCodec.h"
#include "AsnFiberNeSide.h"
#include "AsnFiberRecord.h"
#include "FiberDBAccess.h"
#include "HostInvStore.h"
#include "LinkweaveDbEnv.h"
#include "LinkweaveTestEnv.h"
#include "ModuleMgr.h"
#include "SDHDataManager.h"
#include "SysConfReader.h"
#include "TNFiberAdapter.h"
#include "TestDatabase.h"
#include "asnglobal.h"
#include "qcommon.h"
#include "qinventoryfiber.h"

namespace {

using lwtest::Exec;

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

constexpr unsigned long kPortStatus = 11534860, kWaveLinks = 11536427;

template <class Rsp>
uint32_t Call(unsigned long code, const AsnType& req, Rsp& rsp) {
  std::string body;
  AsnEncode(req, body);
  CmdMSG* answer = lwtest::Send(code, body);
  if (answer == nullptr) return 0xFFFFFFFF;
  const uint32_t err = ZetoMsgGetErrorCode(answer);
  if (err == 0) AsnDecode(rsp, std::string(reinterpret_cast<const char*>(answer->Body()), answer->BodyLen()));
  delete answer;
  return err;
}

class NePortStatus : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    lwtest::StartProcess();
    if (lwtest::LoadBackend(GetParam()) == nullptr) return;
    ASSERT_EQ(0, ns_hostinv::EnsureTables());
    lwtest::ClearTables({"tbl_HostNE", "tbl_HostBoard", "tbl_HostPort"});
    static bool loaded = ModuleMgr::Instance()->LoadModuleByName("invcore", 0) != nullptr &&
                         ModuleMgr::Instance()->LoadModuleByName("FiberInventAccess", 0) != nullptr;
    ASSERT_TRUE(loaded);
    ns_hostinv::HostNE ne;
    ne.info.m_ulNeID = 0x300001;
    ne.info.m_strName = "A";
    ne.ipAddr = "10.9.8.7";
    ASSERT_EQ(0, ns_hostinv::PutNE(ne));
    TNCPInfo board;
    board.m_ulNeID = 0x300001;
    board.m_ulSlotID = 1;
    ASSERT_EQ(0, ns_hostinv::PutBoard(board));
    ns_hostinv::HostPort up;
    up.port.m_index = TNCPPortIndex(0, 0x300001, -1, 1, -1, 1);
    up.status.m_uiState1 = 1;
    up.status.m_uiState2 = 7;
    up.ip.m_strIpAddr = "192.168.1.1";
    up.ip.m_strDesc = "uplink";
    ASSERT_EQ(0, ns_hostinv::PutPort(up));
    ns_hostinv::HostPort bare;  // address and description "--"
    bare.port.m_index = TNCPPortIndex(0, 0x300001, -1, 1, -1, 2);
    bare.status.m_uiState1 = 2;
    ASSERT_EQ(0, ns_hostinv::PutPort(bare));
    TNFiberAdapter::Init();
  }
  void TearDown() override {
    TNFiberAdapter::Release();
    pSDHDataManager->LoadRecords({}, {});
  }
  static void AddPort(asnfiber::AsnGetPortStatusReq& req, unsigned long ne, long slot, long port) {
    asnfiber::AsnFiberPortInfo* p = req.portIndexList.Append();
    p->oneID = 0;
    p->neId = static_cast<long long>(ne);
    p->slotId = slot;
    p->portId = port;
  }
};

template <class Opt>
std::string Text(const Opt& o) {
  return o.get() != nullptr ? o.get()->str() : "<absent>";
}
template <class Opt>
long Num(const Opt& o) {
  return o.get() != nullptr ? static_cast<long>(*o.get()) : -99;
}

TEST_P(NePortStatus, StatesAddressesAndPollStateInRequestOrder) {
  AlarmCommonIF* alarm = nullptr;
  {
    uint64_t v = ALARMCOMMON_IF_VERSION;
    alarm = dynamic_cast<AlarmCommonIF*>(ModuleMgr::Instance()->GetModuleInterface("invcore", "AlarmCommonIF", &v));
    ASSERT_NE(nullptr, alarm);
  }
  asnfiber::AsnGetPortStatusReq req;
  AddPort(req, 0x300001, 1, 2);
  AddPort(req, 0x300001, 1, 1);
  AddPort(req, 0x300001, 1, 9);  // no such port
  asnfiber::AsnGetPortStatusRsp rsp;
  ASSERT_EQ(0u, Call(kPortStatus, req, rsp));
  EXPECT_TRUE(rsp.result->isSuccess.Value());
  ASSERT_EQ(3u, rsp.portInfoList.Count());
  struct Want {
    long pid, admin, oper;
    std::string ip, desc;
  };
  const Want want[] = {
      {2, 2, 0, "<absent>", "<absent>"}, {1, 1, 7, "192.168.1.1", "uplink"}, {9, 0, 0, "<absent>", "<absent>"}};
  for (size_t i = 0; i < 3; ++i) {
    const asnfiber::AsnPhyFiberPort& p = *rsp.portInfoList.At(i);
    EXPECT_EQ(want[i].pid, p.pid.Value());
    EXPECT_EQ(1, p.bid.Value());
    EXPECT_EQ(-1, Num(p.shelf));  // set also when -1
    EXPECT_EQ("", Text(p.cliName));
    EXPECT_EQ(want[i].admin, Num(p.adminStatus)) << i;
    EXPECT_EQ(want[i].oper, Num(p.opeateStatus)) << i;
    const int poll = alarm->GetPollState(static_cast<unsigned>(want[i].admin), static_cast<unsigned>(want[i].oper));
    EXPECT_EQ(poll == -1 ? -99 : poll, Num(p.pollState)) << i;
    EXPECT_EQ(want[i].ip, Text(p.ipAddress)) << i;
    EXPECT_EQ(want[i].desc, Text(p.description)) << i;
    EXPECT_EQ("10.9.8.7", Text(p.neipAddress)) << i;
  }
  // A port of an NE the inventory does not know: its NE's read fails and
  // that last code is the answer.
  asnfiber::AsnGetPortStatusReq unknown;
  AddPort(unknown, 0x300001, 1, 1);
  AddPort(unknown, 0x3000FF, 1, 1);
  asnfiber::AsnGetPortStatusRsp unknownRsp;
  ASSERT_EQ(0u, Call(kPortStatus, unknown, unknownRsp));
  EXPECT_FALSE(unknownRsp.result->isSuccess.Value());
  ASSERT_EQ(2u, unknownRsp.portInfoList.Count());
  EXPECT_EQ("", Text(unknownRsp.portInfoList.At(1)->neipAddress));
}

TEST_P(NePortStatus, MicrowaveLinksOfNEs) {
  auto fiber = [](int id, unsigned short type, unsigned long src, unsigned long snk) {
    TELinkweave f;
    f.m_iFiberID = id;
    f.m_strName = "L" + std::to_string(id);
    f.m_strUniqueID = "u" + std::to_string(id);
    f.m_usType = type;
    f.SetSrcPort(TNCPPortIndex(0, src, -1, 1, -1, id));
    f.SetSnkPort(TNCPPortIndex(0, snk, 2, 3, -1, id, "cli"));
    f.m_strSrcFDN = "NE=" + std::to_string(src) + ",S=1,PP=||" + std::to_string(id);
    f.m_dLength = 12.5;
    f.m_fWane = 0.25f;
    f.m_strMemo = "m" + std::to_string(id);
    f.m_strRatio = "1:1";
    return f;
  };
  ASSERT_EQ(0u, pSDHDataManager->LoadRecords({fiber(1, 313, 0x300001, 0x300002), fiber(2, 310, 0x300001, 0x300002),
                                              fiber(3, 313, 0x300003, 0x300001), fiber(4, 313, 0x300003, 0x300004),
                                              fiber(5, 311, 0x300001, 0x300001), fiber(6, 312, 0x300002, 0x300001)},
                                             {}));
  struct Case {
    std::vector<long> nes;
    std::vector<long> ids;
  };
  for (const Case& c : std::vector<Case>{{{0x300001, 0x300002}, {1, 3}}, {{0x300004}, {4}}, {{}, {}}}) {
    qinventoryfiber::QAsnQueryFiberForNEReq req;
    req.userID = 1;
    for (long ne : c.nes) *req.neIDList.Append() = ne;
    qinventoryfiber::QAsnGetFiberLinkInfoRsp rsp;
    ASSERT_EQ(0u, Call(kWaveLinks, req, rsp));
    EXPECT_EQ(0, static_cast<long long>(rsp.result->result));
    std::vector<long> ids;
    for (const qinventoryfiber::QAsnFiberInfo& q : rsp.fiberInfoList)
      ids.push_back(static_cast<long>(q.fiberPhyID.Value()));
    EXPECT_EQ(c.ids, ids);
  }
  qinventoryfiber::QAsnQueryFiberForNEReq one;
  one.userID = 1;
  *one.neIDList.Append() = 0x300004;
  qinventoryfiber::QAsnGetFiberLinkInfoRsp rsp;
  ASSERT_EQ(0u, Call(kWaveLinks, one, rsp));
  ASSERT_EQ(1u, rsp.fiberInfoList.Count());
  const qinventoryfiber::QAsnFiberInfo& q = *rsp.fiberInfoList.At(0);
  EXPECT_EQ("12.5000", Text(q.length));
  EXPECT_EQ("0.2500", Text(q.wane));
  EXPECT_EQ(nullptr, q.srcPort->shelfID.get());
  EXPECT_EQ(2, Num(q.snkPort->shelfID));
  EXPECT_EQ("cli", Text(q.snkPort->cliname));
  EXPECT_EQ(nullptr, q.srcPort->cliname.get());
  ASSERT_NE(nullptr, q.poSrcPortFDN.get());
  EXPECT_EQ("NE=3145731,S=1,PP=||4", q.poSrcPortFDN.get()->strFDN.str());
  ASSERT_NE(nullptr, q.exAttribList.get());
  std::vector<std::string> names;
  for (const qcommon::QAsnNameAndValueString& nv : *q.exAttribList.get()) names.push_back(nv.name.str());
  EXPECT_EQ((std::vector<std::string>{"Memo", "BuildTime", "Ratio"}), names);
  EXPECT_EQ("m4", q.exAttribList.get()->At(0)->value.str());
}

INSTANTIATE_TEST_SUITE_P(Backends, NePortStatus, ::testing::ValuesIn(tolva_test::DbBackendNames()));

}  // namespace
