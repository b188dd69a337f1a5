// The plug-and-play broadcast. This test process is a client (3003), so the
// broadcast reaches its own handler of command 4193191.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <thread>

#include "CAsnCmd.h"
#include "PnpBroadcast.h"
#include "TetherlyTestEnv.h"

using namespace NEC;

namespace {

std::mutex g_mutex;
std::condition_variable g_cv;
std::vector<AsnClientGetPnpRsp> g_received;

AsnType* NewRsp() { return new AsnClientGetPnpRsp(); }

void OnPnp(AsnType* req, AsnType*, ZetoGnlTask*) {
  std::lock_guard<std::mutex> l(g_mutex);
  g_received.push_back(*static_cast<AsnClientGetPnpRsp*>(req));
  g_cv.notify_all();
}

CRegisterAsnCmd_WhenLoadModule g_pnpCmd(PNP_BROADCAST_CMD, &NewRsp, nullptr, 14, nullptr, &OnPnp, false);

class PnpTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(tetherly_test::StartProcess(PNP_CLIENT_PROC)); }
  static void TearDownTestSuite() { tetherly_test::StopProcess(); }
  void SetUp() override {
    std::lock_guard<std::mutex> l(g_mutex);
    g_received.clear();
  }
  static bool WaitReceived(size_t n) {
    std::unique_lock<std::mutex> l(g_mutex);
    return g_cv.wait_for(l, std::chrono::seconds(20), [&] { return g_received.size() >= n; });
  }
  static size_t ReceivedNow() {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::lock_guard<std::mutex> l(g_mutex);
    return g_received.size();
  }
  static void Add(AsnPnpFileList& list, const std::string& path) { list.Append()->fileName.Set(path); }
  static std::string Text(const AsnOcts& o) { return std::string(o.c_str(), o.Len()); }
  tolva_test::TempDir m_dir;
};

TEST_F(PnpTest, FilesGoOutUnderTheirPnpNamesAMissingOneMarked) {
  tolva_test::ChildProcess mk;
  ASSERT_TRUE(mk.Start({"mkdir", "-p", m_dir.File("srv/pnp/ne")}));
  mk.Wait(10000);
  const std::string script = m_dir.File("srv/pnp/ne/script.txt");
  const std::string exact = m_dir.File("exact.bin");
  tolva_test::WriteFile(script, std::string("line1\nline2\0binary", 18));
  tolva_test::WriteFile(exact, std::string(1048576, 'e'));
  AsnPnpFileList files;
  Add(files, script);
  Add(files, m_dir.File("srv/pnp/missing.xml"));
  Add(files, exact);
  ASSERT_EQ(0, BoardcastPnpData(ResourceID(), files));
  ASSERT_TRUE(WaitReceived(1));
  std::lock_guard<std::mutex> l(g_mutex);
  ASSERT_EQ(1u, g_received.size());
  const AsnClientGetPnpRsp& rsp = g_received[0];
  EXPECT_EQ(0, rsp.iResult);
  EXPECT_EQ(1, rsp.packageSum);
  ASSERT_EQ(3u, rsp.pnpFileList.size());
  const AsnPnpFile* first = rsp.pnpFileList[0];
  EXPECT_EQ("pnp/ne/script.txt", Text(first->fileName));
  EXPECT_EQ(18, first->fileLen);
  ASSERT_TRUE(first->fileContent);
  EXPECT_EQ(std::string("line1\nline2\0binary", 18), Text(*first->fileContent.get()));
  const AsnPnpFile* missing = rsp.pnpFileList[1];
  EXPECT_EQ("pnp/missing.xml.error", Text(missing->fileName));
  EXPECT_EQ(0, missing->fileLen);
  EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CppOpenFailed></CppOpenFailed>\n",
            Text(*missing->fileContent.get()));
  const AsnPnpFile* big = rsp.pnpFileList[2];
  EXPECT_EQ(exact, Text(big->fileName)) << "no \"pnp\" in the path: the full path";
  EXPECT_EQ(1048576, big->fileLen);
  // The caller's list is left as it was.
  EXPECT_EQ(script, Text(files[0]->fileName));
  EXPECT_FALSE(files[0]->fileContent);
}

TEST_F(PnpTest, OversizedOrEmptyFilesStopTheBroadcast) {
  const std::string ok = m_dir.File("ok.txt");
  const std::string tooBig = m_dir.File("big.bin");
  const std::string empty = m_dir.File("empty.txt");
  tolva_test::WriteFile(ok, "fine");
  tolva_test::WriteFile(tooBig, std::string(1048577, 'b'));
  tolva_test::WriteFile(empty, "");
  for (auto [path, code] : std::vector<std::pair<std::string, int>>{{tooBig, static_cast<int>(PNP_ERR_TOO_LARGE)},
                                                                    {empty, static_cast<int>(PNP_ERR_SIZE)}}) {
    AsnPnpFileList files;
    Add(files, ok);
    Add(files, path);
    EXPECT_EQ(code, BoardcastPnpData(ResourceID(), files)) << path;
  }
  EXPECT_EQ(0u, ReceivedNow()) << "nothing was sent, not even the earlier files";

  AsnPnpFileList none;
  ASSERT_EQ(0, BoardcastPnpData(ResourceID(), none));
  ASSERT_TRUE(WaitReceived(1));
  std::lock_guard<std::mutex> l(g_mutex);
  EXPECT_TRUE(g_received[0].pnpFileList.IsEmpty());
}

TEST(PnpResource, EqualWhenAllFiveMembersAre) {
  ResourceID a{"t", "n", 1, "ne", "x"};
  ResourceID b = a;
  EXPECT_TRUE(a == b);
  b.iId = 2;
  EXPECT_FALSE(a == b);
  b = a;
  b.strExtra = "y";
  EXPECT_FALSE(a == b);
}

}  // namespace
