// One request chain across two processes over NATS: this test process asks
// process A (4731) for 0x7301, A's task asks process B (4732) for 0x7302.
// With service tracing on, both processes write the same chain to their
// "TaskLog": A's origin, A's process, one serial number.
#include <gtest/gtest.h>

#include "LogDiagnosis.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include "CmdMSG.h"
#include "LogTrace.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"

namespace {

// One launched peer process with its own directory tree. A handle of 0 means it has not reported
// in. Since proc is declared after root, it is destroyed first.
struct Peer {
  tolva_test::TempDir root;
  tolva_test::ChildProcess proc;
  unsigned handle = 0;

  // Returns true only when the directories could be made, the launcher started and the peer wrote
  // a nonzero handle to its ready file. Chains() and the addressing of requests rely on that.
  bool Start(const std::string& conf, int number) {
    const std::string cfgDir = root.Path() + "/rtsp/DIVUdavu/zod/frame/conf";
    if (std::system(("mkdir -p '" + cfgDir + "' '" + root.Path() + "/log'").c_str()) != 0) return false;
    // Must be on disk before the launch below, since the tracing switch is handed over through
    // this file.
    tolva_test::WriteFile(cfgDir + "/logconfig.cfg", "ServiceTrace=1\nDisableLogThread=1\nLogBufferSize=0\n");
    const std::string ready = root.File("ready");
    if (!proc.Start({tolva_test::BinaryPath("tolva-launch"), "--name", "trackpeer" + std::to_string(number),
                     "trackpeer"},
                    {"APP_CONF_FILE=" + conf, "TRACKPEER_PROC=" + std::to_string(number), "TRACKPEER_READY=" + ready,
                     "APP_ROOT=" + root.Path(), "_APP_LOG_DIR=" + root.Path() + "/log",
                     "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()},
                    root.File("out.log")))
      return false;
    // Polls for about 10 s at most (1000 times 10 ms).
    for (int i = 0; i < 1000 && !tolva_test::FileExists(ready); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // atoi gives 0 for text that does not begin with a number, so such a ready file counts as a
    // failed start.
    handle = static_cast<unsigned>(std::atoi(tolva_test::ReadFile(ready).c_str()));
    return handle != 0;
  }

  // The "[TrackInfo=...]" texts of the process's TaskLog files.
  std::vector<std::string> Chains() {
    tolva_test::TempDir out;
    tolva_test::ChildProcess cat;
    // With no matching file, find does not run cat at all. The result is then an empty list, which
    // the caller takes as "not logged yet".
    cat.Start({"sh", "-c", "find '" + root.Path() + "/log' -name 'TaskLog_*' -type f -exec cat {} +"}, {},
              out.File("cat"));
    cat.Wait(10000);
    std::vector<std::string> found;
    std::string text = tolva_test::ReadFile(out.File("cat"));
    // The group leaves out the brackets: "[TrackInfo=1127b|7301|7301|dc000001]" yields
    // "1127b|7301|7301|dc000001". Only lower-case hex digits match. The iterator refers to both
    // text and re, so they have to be named objects that outlive the loop.
    std::regex re("\\[TrackInfo=([0-9a-f|]*)\\]");
    for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it) found.push_back((*it)[1]);
    return found;
  }
};

TEST(RequestChain, OneChainInTheLogsOfBothProcesses) {
  tolva_test::TempDir dir;
  tolva_test::NatsServer nats(dir.Path());
  ASSERT_TRUE(nats.Start());
  const std::string conf = nats.WriteDeployFile();
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf));
  ASSERT_TRUE(InitProcessEnv(4730, nullptr, false, 0, nullptr, true));
  Peer a, b;
  ASSERT_TRUE(a.Start(conf, 4731)) << tolva_test::ReadFile(a.root.File("out.log"));
  ASSERT_TRUE(b.Start(conf, 4732)) << tolva_test::ReadFile(b.root.File("out.log"));

  // Tells A where its own request goes, for example "4732/5" for handle 5. B's handle is known
  // only after b.Start(), so both peers have to be up first.
  const std::string body = "4732/" + std::to_string(b.handle);
  CmdMSG* m = ZetoMakeCmdMsg(body.data(), body.size());
  m->m_ulCmdCode = 0x7301;
  m->m_usDstProcId = 4731;
  m->m_usDstHandle = static_cast<uint16_t>(a.handle);
  m->m_ucDstTmId = 8;
  m->m_ucKind = ZETO_MSG_SYN_REQ;
  CmdMSG* answer = nullptr;
  ASSERT_TRUE(ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(m, answer, 10)) << ZetoMsgGetErrorCode(answer);
  // The body is compared by its length, not as a terminated string. EXPECT lets a mismatch still
  // reach the delete below.
  EXPECT_EQ("ok:next", std::string(reinterpret_cast<const char*>(answer->Body()), answer->BodyLen()))
      << "the trailer is not part of the body the handler sees";
  delete answer;

  std::vector<std::string> inA, inB;
  // The answer can arrive before the log lines do, so both logs are polled. Each round reads the
  // files anew and replaces the lists, so no chain is counted twice.
  for (int i = 0; i < 500 && (inA.empty() || inB.empty()); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    inA = a.Chains();
    inB = b.Chains();
  }
  ASSERT_EQ(1u, inA.size());
  ASSERT_EQ(1u, inB.size());
  std::ostringstream proc;
  // Process number in the low 16 bits, handle above it: 4731 is 0x127b, so handle 1 gives "1127b".
  proc << std::hex << (4731u | (a.handle << 16));
  std::smatch ma, mb;
  // Origin process, origin command, current command, serial number. The match results point into
  // inA[0] and inB[0], so those lists must stay unchanged while ma and mb are read.
  const std::regex field("([0-9a-f]+)\\|([0-9a-f]+)\\|([0-9a-f]+)\\|(dc[0-9a-f]{6})");
  ASSERT_TRUE(std::regex_match(inA[0], ma, field)) << inA[0];
  ASSERT_TRUE(std::regex_match(inB[0], mb, field)) << inB[0];
  EXPECT_EQ(proc.str(), ma[1].str()) << "the chain starts in A";
  EXPECT_EQ("7301", ma[2].str());
  EXPECT_EQ("7301", ma[3].str());
  EXPECT_EQ(ma[1].str(), mb[1].str()) << "B carries A's chain on";
  EXPECT_EQ("7301", mb[2].str()) << "origin command";
  EXPECT_EQ("7302", mb[3].str()) << "B's own command";
  EXPECT_EQ(ma[4].str(), mb[4].str()) << "one serial number";

  for (Peer* p : {&a, &b}) {
    p->proc.Signal(SIGTERM);
    EXPECT_EQ(0, p->proc.Wait(10000));
  }
  ZetoAppMgr::Destroy();
}

}  // namespace

namespace {

// The trailer sits between body and token; the body handlers see, the token
// and a wire round trip are unchanged by it; a body that merely ends in
// trailer-like bytes starts a new chain.
TEST(RequestChain, TrailerBesideBodyAndToken) {
  CmdMSG* m = ZetoMakeCmdMsg("abc", 3);
  m->m_ulCmdCode = 0x7302;
  m->m_ucKind = ZETO_MSG_SYN_REQ;
  // The token is set before the track, so ZetoMsgSetTrack has to place the trailer in front of a
  // token that is already there.
  ASSERT_EQ(0, ZetoMsgSetToken(m, "tok"));
  ZetoTrack t;
  t.procInfo = 0x10bb8;
  t.originCmd = 0x10;
  // Differs from the message's command 0x7302 on purpose, to show below which of the two TrackInfo
  // reports.
  t.currentCmd = 0x20;
  t.validId = 0xdc000001;
  ASSERT_EQ(0, ZetoMsgSetTrack(m, t));
  EXPECT_EQ(3u, m->BodyLen());
  EXPECT_EQ(0, std::memcmp(m->Body(), "abc", 3));
  std::string token;
  EXPECT_EQ(1, ZetoMsgGetToken(token, m));
  EXPECT_EQ("tok", token);
  CmdMSG* copy = ZetoParseCmdMsg(m->Bytes(), m->WireLen());
  ASSERT_NE(nullptr, copy);
  // With self-diagnosis on, each field read from the trailer is shown.
  LogDiagnosis::setEnabled(true);
  testing::internal::CaptureStdout();
  // The third field is the message's own command, 7302, although the trailer holds 0x20; the other
  // three come from the trailer.
  EXPECT_EQ("10bb8|10|7302|dc000001", TrackInfo(copy).toString());
  const std::string shown = testing::internal::GetCapturedStdout();
  LogDiagnosis::setEnabled(false);
  EXPECT_EQ(
      "LogDiagnosis: debug ValidID: DC000001\n"
      "LogDiagnosis: debug m_nCurrentCmd: 0x0000000000000020\n"
      "LogDiagnosis: debug m_nOriginCmd: 0x0000000000000010\n"
      "LogDiagnosis: debug m_nProcInfo: 0x00010BB8\n",
      shown);
  t.validId = 0xdc000002;
  ASSERT_EQ(0, ZetoMsgSetTrack(copy, t));  // replaced in place
  // Equal lengths show that the second call added no further trailer: m still carries the first
  // one.
  EXPECT_EQ(m->WireLen(), copy->WireLen());
  EXPECT_EQ("10bb8|10|7302|dc000002", TrackInfo(copy).toString());
  delete copy;
  delete m;

  // 34 body bytes ending like a tagged trailer, without the flag.
  std::string body(34, '\0');
  // Bytes 30 to 33, the last four, become DC 00 00 00, the tag that serial numbers start with.
  body[30] = static_cast<char>(0xDC);
  body[4] = 0x11;
  CmdMSG* plain = ZetoMakeCmdMsg(body.data(), body.size());
  plain->m_ulCmdCode = 0x7303;
  TrackInfo fresh(plain);
  // The origin equals the message's own command, so nothing was taken from the body.
  EXPECT_EQ(0x7303u, fresh.m_nOriginCmd) << "a new chain";
  delete plain;
}

}  // namespace
