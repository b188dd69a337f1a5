// Who the described queries of the query engine's module answer, in a real
// inventory process (tolva-launch stockhost, the sample network loaded) on
// both database back ends: a server process of the install is answered with
// the rows of every NE, a user with the rows of its own NEs; a request
// without a token (nobody) or with a forged one is refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AsnCodec.h"
#include "CmdMSG.h"
#include "NoTokenCall.h"
#include "PlinthCommon.h"
#include "StockhostInstall.h"
#include "SysConfReader.h"
#include "ZetoAnswerSlot.h"
#include "ZetoAppMgr.h"
#include "ZetoKeyStore.h"
#include "ZetoProcess.h"

namespace {

using stockhost_test::Contents;
using stockhost_test::WaitFor;

constexpr long kRefused = 0x42005079;
constexpr uint16_t kInventory = 3023;
constexpr uint8_t kQueryTm = 8;
constexpr uint32_t kNeList = 12700;  // the described query of the NE list

// NEs of the sample network.
constexpr long kArden = 3145729, kBelmont = 3145730;

// The first screen of client window `window` of the NE list.
std::string NeListRequest(int window) {
  Plinth::AsnCommonRequest req;
  req.userID = 0;
  Plinth::AsnTable* t = req.tables.GetOrCreate()->Append();
  t->name.GetOrCreate()->Set("queryCommon");
  Plinth::AsnDataRow* row = t->rows.Append();
  for (const auto& [column, value] :
       std::vector<std::pair<const char*, long>>{{"iWndID", window}, {"iStartRow", -1}, {"iRowCount", 100}}) {
    Plinth::AsnSchemaItem* item = t->schema.GetOrCreate()->Append();
    item->name.Set(column);
    item->type.Set(2);
    row->Append()->iVal.GetOrCreate()->Set(value);
  }
  std::string body;
  EXPECT_NE(0, AsnEncode(req, body, 1 << 20));
  return body;
}

// A page: the answer's code (the message's error code, else the response's
// retCode; -1 without an answer) and the NE of every row.
struct Page {
  long code = -1;
  std::set<long> nes;
};

Page ReadPage(const CmdMSG* a) {
  Page p;
  if (a == nullptr) return p;
  p.code = static_cast<long>(ZetoMsgGetErrorCode(a));
  if (p.code != 0) return p;
  Plinth::AsnCommonResponse rsp;
  if (AsnDecode(rsp, reinterpret_cast<const char*>(a->Body()), static_cast<long>(a->BodyLen())) == 0) {
    p.code = -2;
    return p;
  }
  p.code = static_cast<long>(static_cast<long long>(rsp.retCode));
  if (!rsp.database) return p;
  for (const Plinth::AsnTable& t : *rsp.database.get()) {
    if (!t.name || t.name.get()->str() != "datas") continue;
    for (const Plinth::AsnDataRow& r : t.rows) {
      if (r.begin() == r.end()) continue;
      const Plinth::AsnValue& first = *r.begin();
      if (first.sVal) p.nes.insert(std::atol(first.sVal.get()->str().c_str()));
      if (first.iVal) p.nes.insert(static_cast<long>(static_cast<long long>(*first.iVal.get())));
    }
  }
  return p;
}

class DescribedQueryCallers : public stockhost_test::StockhostInstall {
 protected:
  void TearDown() override { StopPeers(); }

  std::string Out() const { return m_dir.File("stockhost.out"); }

  // This program as a server process of the install: the first answer to
  // the request (null when none came).
  std::unique_ptr<CmdMSG> AskAsServer(uint32_t code, const std::string& body) {
    CmdMSG* msg = ZetoMakeCmdMsg(body.data(), body.size());
    msg->m_ulCmdCode = code;
    msg->m_usDstProcId = kInventory;
    msg->m_usDstHandle = 0;
    msg->m_ucDstTmId = kQueryTm;
    msg->m_usSrcProcId = static_cast<uint16_t>(ZetoGetProcId());
    msg->m_usSrcHandle = ZetoGetProcHandle();
    msg->m_ucKind = ZETO_MSG_SYN_REQ;
    msg->SetTimeoutBE(30);
    msg->m_usSn = ZetoAllocSn();
    ZetoAnswerSlot slot(msg->m_usSn, msg->m_ulCmdCode);
    if (ZetoAppMgr::Instance()->SendMSG(msg) != 0) return nullptr;
    return std::unique_ptr<CmdMSG>(slot.Wait(30000));
  }
};

TEST_P(DescribedQueryCallers, ServerProcessesAndUsersAreAnsweredNobodyIsNot) {
  // This program is of this test's install: the stand-ins it starts take
  // its key file (an earlier back end's run left its own in the key store).
  ZetoKeyStore::Instance().SetPath(KeyFile());
  // The tables and the sample network, the stand-ins and the inventory
  // process, as scripts/run starts them.
  ASSERT_NO_FATAL_FAILURE(StartWithStandIns());
  // A user managing one NE (a name of this process: on PostgreSQL the tests
  // share one database).
  std::string why;
  const std::string userFile =
      UserTokenFile("arden-" + std::to_string(getpid()) + "-" + GetParam(), {}, {std::to_string(kArden)}, why);
  ASSERT_FALSE(userFile.empty()) << why;

  // Nobody: refused by the transport, before the module.
  EXPECT_EQ(kRefused, tolva_test::CallWithoutToken(m_nats->Url(), kInventory, kNeList, NeListRequest(1), kQueryTm));

  // tolva-call of the NE list on client window `window` with a token file.
  auto asUser = [&](const std::string& tokenFile, int window, std::string& out) {
    return Call(tokenFile,
                {"--tm", std::to_string(kQueryTm), std::to_string(kInventory), std::to_string(kNeList),
                 "Plinth::AsnCommonRequest",
                 R"({"userID": 0, "tables": [{"name": "queryCommon", "schema": [{"name": "iWndID", "type": 2},
                     {"name": "iStartRow", "type": 2}, {"name": "iRowCount", "type": 2}],
                     "rows": [[{"iVal": )" +
                     std::to_string(window) + R"(}, {"iVal": -1}, {"iVal": 100}]]}]})",
                 "Plinth::AsnCommonResponse"},
                out);
  };
  // A forged token: refused, no rows.
  std::string out;
  tolva_test::WriteFile(m_dir.File("forged"), "ZT1:forged");
  asUser(m_dir.File("forged"), 4, out);
  EXPECT_EQ(std::string::npos, out.find("\"retCode\" : 0")) << out;
  EXPECT_EQ(std::string::npos, out.find(std::to_string(kArden))) << out;

  // The user: the rows of its NE only.
  ASSERT_EQ(0, asUser(userFile, 2, out)) << out;
  EXPECT_NE(std::string::npos, out.find("\"retCode\" : 0")) << out << Contents(Out());
  EXPECT_NE(std::string::npos, out.find(std::to_string(kArden))) << out;
  EXPECT_EQ(std::string::npos, out.find(std::to_string(kBelmont))) << out;

  // A server process of this install (its deployment and key file):
  // answered, with the rows of every NE.
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(m_conf));
  ASSERT_TRUE(InitProcessEnv(9307, nullptr, false, 0, nullptr, true));
  const Page page = ReadPage(AskAsServer(kNeList, NeListRequest(3)).get());
  EXPECT_EQ(0, page.code) << Contents(Out());
  EXPECT_EQ(1u, page.nes.count(kArden));
  EXPECT_EQ(1u, page.nes.count(kBelmont));
  EXPECT_LT(2u, page.nes.size());
  ZetoAppMgr::Destroy();
}

INSTANTIATE_TEST_SUITE_P(Backends, DescribedQueryCallers, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
