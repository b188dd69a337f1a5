// Command 10003 in a process of its own beside the real service monitor, with
// the access and the IP domain deployed and the transport domain not.
#include "SkellitProcessFixture.h"

namespace {

class SkellitProcess : public SkellitProcessFixture {
 protected:
  static void SetUpTestSuite() { StartAll({"AccessCommonService", "NmlSdnService", "Other"}, ""); }
  static void TearDownTestSuite() { StopAll(); }
};

const char* kFiles[] = {"W_10.1.1.1_ZpvServer_Zpv-B_host1.xml", "W_10.1.1.1.1_ZpvClient_Zpv-B_host1.xml",
                        "W_10.1.1.1_ZpvServer_Tolva-IP_host1.xml", "W_10.1.1.1.1_ZpvClient_Tolva-IP_host1.xml"};

TEST_F(SkellitProcess, RegistersOnceWithTheDispatcher) {
  ASSERT_TRUE(WaitFor([] { return !Frames().empty(); }, 15000)) << Log();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  auto frames = Frames();
  ASSERT_EQ(1u, frames.size());
  EXPECT_EQ(std::string(
                "\x01\x00\x33\x00\x00\x00\x00\x00\x30\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x13\x27\x00\x00", 24),
            frames[0]);
}

TEST_F(SkellitProcess, ExportsAccessAndIPDomains) {
  for (const std::vector<int>& ids : {std::vector<int>{}, std::vector<int>{7, 8}}) {
    const std::string sub = ids.empty() ? "empty" : "ids";
    std::system(("mkdir -p '" + Out(sub) + "'").c_str());
    Send(sub, ids);
    ASSERT_TRUE(WaitFor(
        [&] {
          for (const char* f : kFiles)
            if (!tolva_test::FileExists(Out(sub + "/" + f))) return false;
          return true;
        },
        60000))
        << Log();
    // Access first: its server file is older than the IP domain's.
    struct stat a, ip;
    ASSERT_EQ(0, ::stat(Out(sub + "/" + kFiles[1]).c_str(), &a));
    ASSERT_EQ(0, ::stat(Out(sub + "/" + kFiles[2]).c_str(), &ip));
    EXPECT_LE(std::chrono::seconds(a.st_mtim.tv_sec) + std::chrono::nanoseconds(a.st_mtim.tv_nsec),
              std::chrono::seconds(ip.st_mtim.tv_sec) + std::chrono::nanoseconds(ip.st_mtim.tv_nsec));
    EXPECT_FALSE(tolva_test::FileExists(Out(sub + "/W_10.1.1.1_ZpvServer_Tolva-T_host1.xml")));
    EXPECT_FALSE(tolva_test::FileExists(Out(sub + "/client-name.xml")));
  }
  for (const char* f : kFiles)
    EXPECT_EQ(tolva_test::ReadFile(Out("empty/") + f), tolva_test::ReadFile(Out("ids/") + f));
}

TEST_F(SkellitProcess, TwoCommandsGiveTwoCompleteExports) {
  std::system(("mkdir -p '" + Out("one") + "' '" + Out("two") + "'").c_str());
  Send("one");
  Send("two");
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const char* d : {"one/", "two/"})
          for (const char* f : kFiles)
            if (!tolva_test::FileExists(Out(d) + f)) return false;
        return true;
      },
      90000))
      << Log();
  for (const char* f : kFiles) EXPECT_EQ(tolva_test::ReadFile(Out("one/") + f), tolva_test::ReadFile(Out("two/") + f));
}

TEST_F(SkellitProcess, FoldersOutsideTheExportRootGetNothing) {
  const std::string outside = sktest::Root() + "var/outside";
  std::system(("mkdir -p '" + outside + "' '" + Out("after") + "'").c_str());
  ::unlink(Out("link").c_str());
  ASSERT_EQ(0, ::symlink(outside.c_str(), Out("link").c_str()));
  Send("../outside");
  Send(outside);
  Send("link");
  Send("missing");
  // A good command sent after them: once it is done, the refused ones are too.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  Send("after");
  ASSERT_TRUE(WaitFor([&] { return tolva_test::FileExists(Out("after/") + kFiles[3]); }, 60000)) << Log();
  for (const char* f : kFiles) EXPECT_FALSE(tolva_test::FileExists(outside + "/" + f)) << f;
  EXPECT_FALSE(tolva_test::FileExists(Out("missing")));
}

// Nobody, a client token that does not verify, a user without the right to
// 10003, and a user with the right who does not manage the NE named write
// nothing; the user with the right and the NE exports.
TEST_F(SkellitProcess, ClientTokensRightsAndNEsAreCheckedFirst) {
  for (const char* d : {"forged", "noright", "farhand", "granted"})
    std::system(("mkdir -p '" + Out(d) + "'").c_str());
  AsnTopoExportProjdocOSSReq nobody;
  nobody.strFileName.Set("client-name.xml");
  nobody.strPath.Set("forged");
  std::string bytes;
  ASSERT_NE(0, AsnEncode(nobody, bytes, 1 << 20));
  EXPECT_EQ(0x42005079, tolva_test::CallWithoutToken(s_nats->Url(), 3023, 10003, bytes, 1));
  SendWithToken("forged", "ZT1:forged", {7});
  SendWithToken("noright", Issue("noright"), {7});
  SendWithToken("farhand", Issue("farhand"), {7});
  std::this_thread::sleep_for(std::chrono::seconds(1));
  SendWithToken("granted", Issue("exporter"), {7});
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const char* f : kFiles)
          if (!tolva_test::FileExists(Out("granted/") + f)) return false;
        return true;
      },
      60000))
      << Log();
  for (const char* d : {"forged/", "noright/", "farhand/"})
    for (const char* f : kFiles) EXPECT_FALSE(tolva_test::FileExists(Out(d) + f)) << d << f;
}

}  // namespace
