// The Qx print settings: TRANS switches from a stand-in management centre,
// the no-print command lists of the NE-manager configuration file, the
// lookups the trace makes on the two tables and the test-mode dump of
// reassembled answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TESensitiveCmdList.h"
#include "ZetoAdapter.h"
#include "ZetoProcess.h"
#include "lyrexadapter_module.h"
#include "lyrexadapterpublic.h"
#include "lyrexadaptertrace.h"
#include "lyrexprotocolmgr.h"
#include "qx5adapter.h"
#include "qx5message.h"
#include "qx5msgassemblemgr.h"
#include "qx5snregistry.h"
#include "qxcommuinfo.h"
#include "qxgnesim.h"
#include "support/QuietLink.h"
#include "support/SettingsEnv.h"
#include "support/TraceCapture.h"
#include "tl1msg.h"
#include "tl1msgadapter.h"
#include "tl1protocolmgr.h"
#include "tl1responsemsg.h"

namespace {

kgtest::SettingsEnv g_settings;

class PrintCfg : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(g_settings.Start()); }
  static void TearDownTestSuite() { g_settings.Stop(); }
  void SetUp() override {
    LyrexAdapter::ResetSettings();
    ZetoSetProcIdentity(3000, 1, 0);
    TELyrexProtocolMgr::Destroy();
    mgr = TELyrexProtocolMgr::Instance();
    Ems("");
    Trans("");
    kgtest::TraceCapture::Clear();
    kgtest::TraceCapture::On();
  }
  void TearDown() override {
    kgtest::TraceCapture::Off();
    TELyrexProtocolMgr::Destroy();
    TESensitiveCmdList::Destroy();
  }
  void Ems(const std::string& text) { g_settings.Write("ems.cfg", text); }
  void Trans(const std::string& items) { g_settings.Trans(items); }
  std::vector<uint16_t> Qx4Codes() {
    std::vector<uint16_t> out;
    for (uint32_t c = 0; c < 65536; ++c)
      if (mgr->IsQx4NoPrintCmd(TELyrexProtocolMgr::TableValue(static_cast<uint16_t>(c))))
        out.push_back(static_cast<uint16_t>(c));
    return out;
  }
  bool Logged(const std::string& text) { return kgtest::TraceCapture::Has(text); }
  TELyrexProtocolMgrImpl_* mgr = nullptr;
};

TEST_F(PrintCfg, DefaultsAndBuiltInCodes) {
  mgr->ZetoCommuInitCfgEnv();
  EXPECT_EQ((std::vector<uint16_t>{0x4001, 0x4004, 0x4006, 0xFDDD}), Qx4Codes());
  size_t qx5 = 0;
  for (uint32_t v = 0; v < 65536; ++v) qx5 += mgr->IsQx5NoPrintCmd(static_cast<uint16_t>(v)) ? 1 : 0;
  EXPECT_EQ(96u, qx5);  // 95 codes and the DCN test
  EXPECT_TRUE(mgr->IsQx5NoPrintCmd(TELyrexProtocolMgr::TableValue(0x6110)));
  EXPECT_TRUE(mgr->IsQx5NoPrintCmd(TELyrexProtocolMgr::TableValue(0xB2CA)));
  EXPECT_FALSE(mgr->IsPrintEQXLog());
  EXPECT_FALSE(mgr->IsPrintPLQPLog());
  EXPECT_FALSE(mgr->IsForceLoopback());
  EXPECT_EQ(5000, mgr->GetRspRptTimeCostToLog());
  EXPECT_EQ(0x0440, TELyrexProtocolMgr::TableValue(0x4004));
}

TEST_F(PrintCfg, TransSwitches) {
  struct Case {
    const char* trans;
    bool eqx, plqp, dcn, loop, force;
    uint32_t ackNe;
    int qx5Flag, timeCost;
  } cases[] = {
      {"IsPrintEQXLog=1;IsPrintPLQPLog=0;bPrintDCNTest=1;bPrintLoopback=2;bForceLoopback=1;PrintNEQxAck=9-12;"
       "Qx5ControlFlag=3;nRsp_Rpt_TimeCostToLog=200",
       true, false, true, true, true, 9u * 65536 + 12, 3, 200},
      {"IsPrintEQXLog=abc;IsPrintPLQPLog=7;PrintNEQxAck=0-12;nRsp_Rpt_TimeCostToLog=-1", false, true, false, false,
       false, 0, 0, 5000},
      {"PrintNEQxAck=9-70000;nRsp_Rpt_TimeCostToLog=0", false, false, false, false, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    TELyrexProtocolMgr::Destroy();
    mgr = TELyrexProtocolMgr::Instance();
    LyrexAdapter::SetQx5CtrlFlag(0);
    Trans(c.trans);
    mgr->ZetoCommuInitCfgEnv();
    EXPECT_EQ(c.eqx, mgr->IsPrintEQXLog()) << c.trans;
    EXPECT_EQ(c.plqp, mgr->IsPrintPLQPLog()) << c.trans;
    EXPECT_EQ(c.dcn, mgr->IsPrintDCNTest()) << c.trans;
    EXPECT_EQ(c.loop, mgr->IsPrintLoopback()) << c.trans;
    EXPECT_EQ(c.force, mgr->IsForceLoopback()) << c.trans;
    EXPECT_EQ(c.ackNe, LyrexGetPrintNEQxAckCfg()) << c.trans;
    EXPECT_EQ(c.qx5Flag, LyrexAdapter::GetQx5CtrlFlag()) << c.trans;
    EXPECT_EQ(c.timeCost, mgr->GetRspRptTimeCostToLog()) << c.trans;
  }
  // The configured NE's serial counter is traced when it has one.
  TEQx5SnRegistry::Instance()->RegisterNeInfo(9u * 65536 + 12);
  Trans("PrintNEQxAck=9-12");
  kgtest::TraceCapture::Clear();
  mgr->ZetoCommuInitCfgEnv();
  EXPECT_TRUE(Logged("NE QxSN, nePhyID:0x9000c(9-12), SN counter:1"));
  const std::string global =
      "Global QxSN, SN counter:" + std::to_string(TEQx5ProtocolAdapter::Instance()->GetCurrentSerialNo());
  EXPECT_TRUE(Logged(global));
  // Without an NE to follow, neither counter is traced.
  Trans("PrintNEQxAck=0-12");
  kgtest::TraceCapture::Clear();
  mgr->ZetoCommuInitCfgEnv();
  EXPECT_FALSE(Logged("Global QxSN"));
  TEQx5SnRegistry::Destroy();
  // With the DCN-test print switch on, the DCN-test codes are printed.
  Trans("bPrintDCNTest=1");
  mgr->ZetoCommuInitCfgEnv();
  EXPECT_EQ((std::vector<uint16_t>{0x4001, 0x4004, 0x4006}), Qx4Codes());
  EXPECT_FALSE(mgr->IsQx5NoPrintCmd(TELyrexProtocolMgr::TableValue(0x6110)));
  // An absent integer switch keeps its value.
  Trans("");
  mgr->ZetoCommuInitCfgEnv();
  EXPECT_TRUE(mgr->IsPrintDCNTest());
}

TEST_F(PrintCfg, ConfiguredLists) {
  Ems("NotPrintQx5CmdList = 1482,,70000\nNotPrintQx4CmdList = 16386\nNotPrintTL1CmdList = RTRV-ALM,RTRV-COND");
  mgr->ZetoCommuInitCfgEnv();
  EXPECT_TRUE(mgr->IsQx5NoPrintCmd(0xCA05));
  EXPECT_TRUE(mgr->IsQx5NoPrintCmd(0x7011));
  EXPECT_TRUE(mgr->IsQx4NoPrintCmd(TELyrexProtocolMgr::TableValue(0x4002)));
  EXPECT_TRUE(Logged("trans_ems Get NotPrintQx5CmdList Succeed 1482,,70000"));
  EXPECT_TRUE(Logged("trans_ems NotPrintQx4CmdList Get Succeed 16386"));
  EXPECT_TRUE(TESensitiveCmdList::Instance()->IsSensitiveTL1Cmd("RTRV-COND-ALL:NE1::1;"));
  // A list removed from the file is gone after the next read.
  Ems("");
  mgr->ZetoCommuInitCfgEnv();
  EXPECT_FALSE(mgr->IsQx5NoPrintCmd(0xCA05));
  EXPECT_FALSE(TESensitiveCmdList::Instance()->IsSensitiveTL1Cmd("RTRV-COND-ALL:NE1::1;"));
}

// The test-mode dump of a reassembled answer: one that carries a no-print
// Qx5 code leaves none of its bytes in the trace; a long ordinary one is cut
// to one record of at most 4096 bytes.
TEST_F(PrintCfg, ReassembledAnswersInTheTestModeDump) {
  Ems("NotPrintQx5CmdList = 1482");  // 0x05CA
  mgr->ZetoCommuInitCfgEnv();
  LyrexAdapter::g_bEnableAdapterLog = true;
  LyrexAdapter::g_bEnableLyrexadapterTest = true;
  constexpr uint32_t kNe = 0x00090002;
  kgtest::QuietLink link;
  TEQxCommuInfo ci(kNe, 0, 0x00090001, link);
  // Feeds the frames of one message, `data` cut into 908-byte frames.
  auto feed = [&](uint16_t no, const std::string& data) {
    const size_t n = (data.size() + 907) / 908;
    int rc = 0;
    TEByteVec out;
    for (size_t i = 0; i < n; ++i) {
      const std::string bytes =
          qxtest::DataPacket(kNe, 0, 0, no, uint8_t(i), uint8_t(n), data.substr(i * 908, 908));
      TEQxPacket p;
      EXPECT_EQ(int(bytes.size()), p.ReadFromStream(TEByteVec(bytes.begin(), bytes.end())));
      rc = ci.HandleQxPacket(5, p, out);
    }
    EXPECT_EQ(data, std::string(out.begin(), out.end()));
    return rc;
  };
  auto dumps = [] {
    std::vector<std::string> out;
    for (const std::string& l : kgtest::TraceCapture::Lines())
      if (l.find("QX_RECV_COMPRESS_DATA") != std::string::npos) out.push_back(l);
    return out;
  };

  // A Qx5 answer with code 0x05CA and a password, in two frames.
  const std::string secret = std::string("\x08\x05\xCA\x00\x00", 5) + std::string(1000, 'p') + "Pw-5e1f";
  kgtest::TraceCapture::Clear();
  EXPECT_EQ(1, feed(1, secret));
  EXPECT_TRUE(dumps().empty());
  for (const std::string& l : kgtest::TraceCapture::Lines()) EXPECT_EQ(std::string::npos, l.find("70 70 70")) << l;

  // An ordinary answer of three frames.
  const std::string plain = "\x08" + std::string(908 * 3 - 1, 'o');
  kgtest::TraceCapture::Clear();
  EXPECT_EQ(1, feed(2, plain));
  const std::vector<std::string> d = dumps();
  ASSERT_EQ(1u, d.size());
  // Dumped whole: 2724 bytes of three hex digits each, a line end after
  // every 16th.
  const std::string head = "QX_RECV_COMPRESS_DATA <<<...\n";
  EXPECT_EQ(0u, d[0].find(head + "08 6f 6f "));
  EXPECT_EQ(head.size() + 2724 * 3 + 2724 / 16, d[0].size());
  EXPECT_EQ(std::string::npos, d[0].find("more data not print"));

  // A short ordinary one is dumped whole.
  kgtest::TraceCapture::Clear();
  EXPECT_EQ(1, feed(3, "\x08short"));
  ASSERT_EQ(1u, dumps().size());
  EXPECT_EQ("QX_RECV_COMPRESS_DATA <<<...\n08 73 68 6f 72 74 ", dumps()[0]);
}

TEST_F(PrintCfg, BufferScans) {
  mgr->ZetoCommuInitCfgEnv();
  struct Case {
    std::string bytes;
    bool has;
  } cases[] = {
      {std::string("\x40\x04\x00\x00", 4), true},  {std::string("\x40\x04\x00\x01", 4), false},
      {std::string("\x40\x04\x00", 3), false},     {std::string("\x11\x22\x33\x40\x04\x00\x00", 7), true},
      {std::string("\x04\x40\x00\x00", 4), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.has, mgr->HasQx4NoPrintCmd(c.bytes.data(), static_cast<long>(c.bytes.size()))) << c.bytes.size();
  const std::string qx5("\x99\x61\x01\x00\x00", 5);
  EXPECT_TRUE(mgr->HasQx5NoPrintCmd(qx5.data(), 5));
  EXPECT_FALSE(mgr->HasQx4NoPrintCmd(qx5.data(), 5));
  EXPECT_FALSE(mgr->HasQx5NoPrintCmd(nullptr, 0));
  const unsigned char ff[2] = {0xFF, 0xFF};
  EXPECT_EQ(0x01FE, mgr->CalcChecksum(ff, 2));
}

// The time-cost threshold also decides which TL1 report deliveries are
// traced with their cost.
TEST_F(PrintCfg, Tl1ReportCostThreshold) {
  struct Reports : ZetoTL1MessageAdapter {
    bool IsVersionSupport(TEAsn1Message*) override { return false; }
    int HandleReport(TEMessage*) override { return 0; }
  } reports;
  ZetoTL1ProtocolAdapter::Instance()->AddMmlMsgAdapter("REPT_ALM", &reports);
  const auto deliver = [] {
    ZetoTL1Msg report;
    report.SetType(TEMessage::REPORT);
    auto* ne = new ZetoTL1ResponseMsg();
    ne->setCmdCode("REPT");
    ne->appendModifier("ALM");
    ne->setSerial(7);
    report.getMsgVect()->push_back(ne);
    kgtest::TraceCapture::Clear();
    EXPECT_EQ(0, report.HandleMessage());
  };
  mgr->ZetoCommuInitCfgEnv();
  deliver();
  EXPECT_FALSE(Logged("HandleReport Cost"));
  Trans("nRsp_Rpt_TimeCostToLog=0");
  mgr->ZetoCommuInitCfgEnv();
  deliver();
  EXPECT_TRUE(Logged("ZetoTL1Msg::HandleReport, HandleReport Cost "));
  EXPECT_TRUE(Logged(", cmd=REPT_ALM, sn=0x7, MsgVectSize=1"));
  // A report of two NE messages and a null NE message are reported.
  {
    ZetoTL1Msg two;
    two.SetType(TEMessage::REPORT);
    for (int i = 0; i < 2; ++i) {
      auto* ne = new ZetoTL1ResponseMsg();
      ne->setCmdCode("REPT");
      two.getMsgVect()->push_back(ne);
    }
    two.getMsgVect()->push_back(nullptr);
    kgtest::TraceCapture::Clear();
    two.HandleMessage();
    EXPECT_TRUE(
        Logged("assertion failed for 'm_vctMsg->size() == 1'.\n REASON: "
               "ZetoTL1Msg::HandleReport()，消息中有多条ZetoTL1NeMsg消息 ."));
  }
  EXPECT_TRUE(Logged("assertion failed for 'pmsg'.\n REASON: 释放ZetoTL1Msg中的ZetoTL1NeMsg时发现有空指针的消息 ."));
  ZetoTL1ProtocolMgr::Destroy();
}

// The time-cost threshold decides which Qx5 answer deliveries are traced
// with their cost, naming the request message.
TEST_F(PrintCfg, Qx5AnswerCostThreshold) {
  TEAdapterManager* am = TEAdapterManager::Instance();
  const auto deliver = [am] {
    TEMessageInfo info;  // a request without a message adapter
    info.m_ulSinkCount = 1;
    EXPECT_TRUE(am->InsertToUnitMap(TEMessageUnit{93, 3, 0}, TEMessageUnit{9393, 1, 0}));
    EXPECT_TRUE(am->InsertToInfoMap(TEMessageUnit{9393, 1, 0}, info));
    TEQx5Message answer(false);
    answer.SetNeId(0x00090002, 1);
    auto* c = new TEQx5Command(0x6301, QX5_NO_SERIAL);
    c->m_ullSerial = 93;
    answer.AddQx5Command(c);
    kgtest::TraceCapture::Clear();
    TEQx5MsgAssembleMgr::Instance()->HandleQx5RspMessage(&answer);
    am->UnRegisterSourceMessage(TEMessageUnit{9393, 1, 0});
  };
  mgr->ZetoCommuInitCfgEnv();
  deliver();
  EXPECT_FALSE(Logged("HandleResponse Cost"));
  Trans("nRsp_Rpt_TimeCostToLog=0");
  mgr->ZetoCommuInitCfgEnv();
  deliver();
  EXPECT_TRUE(Logged("TEQx5MsgAssembleMgr::HandleQx5RspMessage, HandleResponse Cost "));
  EXPECT_TRUE(Logged(" ms, neid=0x90002, SRC:"));
  EXPECT_TRUE(Logged(", cmd=0x6301, sn=0x5d, cmdlistsize=1"));
  TEQx5MsgAssembleMgr::Destroy();
}

}  // namespace
