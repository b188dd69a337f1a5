// Who serves a command code: this process (9101) and two test peers of
// different numbers (9102, 9103, each serving 0x7001) over a private NATS
// server answer GetProcTypeListByCmd from the codes they registered.
#include <gtest/gtest.h>

#include "GetProcTypeListByCmd.h"
#include "PeerHarness.h"
#include "SysConfReader.h"
#include "ZetoAppMgr.h"
#include "ZetoErrorCode.h"
#include "ZetoTaskCreator.h"
#include "ZetoTransport.h"

using peer_harness::Nats;
using peer_harness::Peer;

namespace {

int OwnHandler(CmdMSG*, std::string& answer, ZetoGnlTask*) {
  answer = "own";
  return 0;
}

std::vector<uint16_t> Servers(uint32_t code) {
  std::vector<uint16_t> types{1};
  EXPECT_EQ(ZETO_SUCCESS, GetProcTypeListByCmd(types, code));
  return types;
}

TEST(ProcTypeList, AnsweredByEveryProcessThatRegisteredTheCode) {
  // Before the process registers there is nobody to ask.
  std::vector<uint16_t> none;
  EXPECT_EQ(ZETO_ERR_NOT_INIT, GetProcTypeListByCmd(none, 0x7001));

  tolva_test::TempDir dir;
  Nats nats;
  ASSERT_TRUE(nats.Start(dir));
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(nats.confFile));
  ASSERT_TRUE(InitProcessEnv(9101, nullptr, false, 0, nullptr, true));
  ZetoTaskCreator::Instance()->RegisterRawCmd(0x7201, 5, nullptr, &OwnHandler);
  auto a = std::make_unique<Peer>();
  auto b = std::make_unique<Peer>();
  ASSERT_TRUE(b->Start(dir, nats, 9103, "peer9103")) << tolva_test::ReadFile(b->log);
  ASSERT_TRUE(a->Start(dir, nats, 9102, "peer9102")) << tolva_test::ReadFile(a->log);

  // Ascending whatever order the answers come in; the own process too; a
  // code nobody registered gives an empty list with success.
  EXPECT_EQ((std::vector<uint16_t>{9102, 9103}), Servers(0x7001));
  EXPECT_EQ((std::vector<uint16_t>{9101}), Servers(0x7201));
  EXPECT_TRUE(Servers(0x7999).empty());

  // A code withdrawn and a process gone are no longer named.
  ZetoTaskCreator::Instance()->UnregisterCmd(0x7201);
  EXPECT_TRUE(Servers(0x7201).empty());
  a->proc.Kill();
  EXPECT_EQ((std::vector<uint16_t>{9103}), Servers(0x7001));
  b.reset();
  ZetoAppMgr::Destroy();
}

}  // namespace
