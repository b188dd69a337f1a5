// Data-packet files of one domain export against golden files, xmllint on
// every file, escaping of hostile values, the export root, retries.
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "CCAES.h"
#include "CInfoObjImp.h"
#include "SkellitTestEnv.h"
#include "TestSupport.h"
#include "cstr_util.h"
#include "ZetoOS.h"

namespace {

std::string Golden(const std::string& name, const std::string& mac) {
  std::string text = tolva_test::ReadFile(std::string(SKELLIT_TEST_DIR) + "/golden/" + name);
  // Golden files hold CR LF line ends; git may hand them over with LF only.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  // The server type and processor count come from this machine's system
  // tools; the export retries them when they give nothing.
  std::string serverType, cpuCount;
  CCAES facts;
  for (int i = 0; i < 11 && serverType.empty(); ++i) facts.getServerTypeInfo(serverType);
  for (int i = 0; i < 11 && cpuCount.empty(); ++i) facts.getCpuCount(cpuCount);
  const std::pair<const char*, std::string> values[] = {
      {"{MAC}", mac}, {"{SERVERTYPE}", XmlEscape(serverType)}, {"{CPUCOUNT}", cpuCount}};
  for (const auto& v : values)
    for (size_t p = out.find(v.first); p != std::string::npos; p = out.find(v.first))
      out.replace(p, std::strlen(v.first), v.second);
  return "\xEF\xBB\xBF" + out;
}

bool XmlLintAccepts(const std::string& path) {
  return std::system(("xmllint --noout '" + path + "' 2>/dev/null").c_str()) == 0;
}

class Packet : public ::testing::Test {
 protected:
  void SetUp() override {
    sktest::Root();
    sktest::WriteSettings("");
    for (const char* s : {"no-ip", "dual", "free.txt", "uname.txt", "free-late", "free.count"})
      sktest::SetSwitch(s, nullptr);
    if (!sktest::HostNameIsHost1()) GTEST_SKIP() << "the node name cannot be set here";
    m_mac = sktest::RealMac();
    if (m_mac.empty()) GTEST_SKIP() << "no network interface with a hardware address";
    m_masked = m_mac;
    CCAES().MakeFuzzyMacAddress(m_masked);
  }
  tolva_test::TempDir m_out;
  std::string m_mac, m_masked;
};

// Empty lists are written as "--", an empty deploy type as nothing; a list
// of two entries as the two joined by one blank.
TEST(PacketRows, EmptyListsAndValues) {
  StructNMInfo empty;
  const std::string doc = BuildDataPacket(empty);
  for (const char* row : {"<ROW PatchVerInfo=\"--\"/>", "<ROW DiskArrayInfo=\"--\"/>", "<ROW DeployType=\"\"/>",
                          "<ROW VeritasVersion=\"--\"/>"})
    EXPECT_NE(std::string::npos, doc.find(std::string(16, ' ') + row + "\r\n")) << row;
  StructNMInfo two;
  two.PatchVerInfo = {"SPH1", "SPH2"};
  EXPECT_NE(std::string::npos, BuildDataPacket(two).find("<ROW PatchVerInfo=\"SPH1 SPH2\"/>"));
}

// The database version comes escaped from the export; its entities are
// written once, while any other ampersand is still escaped.
TEST(PacketRows, DatabaseVersionEscapedOnce) {
  StructNMInfo r;
  r.DBVersion = "A<B> & x";
  ReplaceAllFirstPos(r.DBVersion, "<", "&lt;");
  ReplaceAllFirstPos(r.DBVersion, ">", "&gt;");
  EXPECT_NE(std::string::npos, BuildDataPacket(r).find("<ROW DBVersion=\"A&lt;B&gt; &amp; x\"/>"));
}

TEST_F(Packet, ServerAndClientFilesMatchGolden) {
  for (int clients : {0, 3}) {
    tolva_test::TempDir out;
    CCAES().ExportSingleDomainVerdanInfo("Zpv-B", "ignored.xml", out.Path(), clients);
    const std::string server = out.File("W_10.1.1.1_ZpvServer_Zpv-B_host1.xml");
    ASSERT_TRUE(tolva_test::FileExists(server)) << clients;
    if (const char* g = std::getenv("SKELLIT_WRITE_GOLDEN")) {
      std::string text = tolva_test::ReadFile(server).substr(3);
      for (size_t p = text.find(m_masked); p != std::string::npos; p = text.find(m_masked))
        text.replace(p, m_masked.size(), "{MAC}");
      tolva_test::WriteFile(std::string(g) + "/server.xml", text);
      std::string client = tolva_test::ReadFile(out.File("W_10.1.1.1.1_ZpvClient_Zpv-B_host1.xml"));
      if (!client.empty()) {
        client = client.substr(3);
        for (size_t p = client.find(m_masked); p != std::string::npos; p = client.find(m_masked))
          client.replace(p, m_masked.size(), "{MAC}");
        tolva_test::WriteFile(std::string(g) + "/client.xml", client);
      }
    }
    EXPECT_EQ(Golden("server.xml", m_masked), tolva_test::ReadFile(server));
    EXPECT_TRUE(XmlLintAccepts(server));
    for (int n = 1; n <= 4; ++n) {
      const std::string client = out.File("W_10.1.1.1." + std::to_string(n) + "_ZpvClient_Zpv-B_host1.xml");
      ASSERT_EQ(n <= clients, tolva_test::FileExists(client)) << client;
      if (n > clients) continue;
      EXPECT_EQ(Golden("client.xml", m_masked), tolva_test::ReadFile(client));
      EXPECT_TRUE(XmlLintAccepts(client));
    }
    EXPECT_FALSE(tolva_test::FileExists(out.File("ignored.xml")));
  }
}

TEST_F(Packet, MaskingOffShowsTheRealValues) {
  sktest::WriteSettings("DEFAULT_NEED_FUZZY_MAC_DEVICENAME = 0\n");
  CCAES().ExportSingleDomainVerdanInfo("Tolva-IP", "", m_out.Path(), 0);
  std::string doc = tolva_test::ReadFile(m_out.File("W_10.1.1.1_ZpvServer_Tolva-IP_host1.xml"));
  EXPECT_NE(std::string::npos, doc.find("<ROW DeviceNo=\"" + m_mac +
                                        "\" DeviceType=\"Tolva-IP server\" DeviceName=\"host1\" DeviceSPN=\"\"/>"))
      << doc;
}

TEST_F(Packet, HostileValuesAreEscaped) {
  sktest::SetSwitch("uname.txt", "Linux h<1> \"q\" & 'a'\n");
  CCAES().ExportSingleDomainVerdanInfo("Zpv-B", "", m_out.Path(), 1);
  const std::string file = m_out.File("W_10.1.1.1_ZpvServer_Zpv-B_host1.xml");
  std::string doc = tolva_test::ReadFile(file);
  EXPECT_NE(std::string::npos, doc.find("<ROW OSVersion=\"Linux h&lt;1&gt; &quot;q&quot; &amp; &apos;a&apos;\"/>"));
  EXPECT_TRUE(XmlLintAccepts(file));
  EXPECT_TRUE(XmlLintAccepts(m_out.File("W_10.1.1.1.1_ZpvClient_Zpv-B_host1.xml")));
}

TEST_F(Packet, LateMemorySizeIsRetried) {
  // "free" prints nothing twice, then its line: the first call fails, one
  // retry fails, the second retry fills the field.
  sktest::SetSwitch("free-late", "");
  CCAES().ExportSingleDomainVerdanInfo("Zpv-B", "", m_out.Path(), 0);
  std::string doc = tolva_test::ReadFile(m_out.File("W_10.1.1.1_ZpvServer_Zpv-B_host1.xml"));
  EXPECT_NE(std::string::npos, doc.find("MemorySize=\"15885MB\"/>")) << doc;
  EXPECT_EQ("3\n", tolva_test::ReadFile(sktest::FixtureDir() + "/free.count"));
}

TEST_F(Packet, UnwritableFolderWritesNothing) {
  CCAES().ExportSingleDomainVerdanInfo("Zpv-B", "", m_out.Path() + "/missing", 2);
  EXPECT_FALSE(tolva_test::FileExists(m_out.Path() + "/missing"));
}

TEST(ExportRoot, FoldersOutsideTheRootAreRefused) {
  sktest::Root();
  sktest::WriteSettings("");
  const std::string root = sktest::Root() + "var/export";
  std::system(("mkdir -p '" + root + "/a' '" + root + "/../outside'").c_str());
  ::unlink((root + "/link").c_str());
  ASSERT_EQ(0, ::symlink("/tmp", (root + "/link").c_str()));
  char real[PATH_MAX];
  ASSERT_NE(nullptr, ::realpath(root.c_str(), real));
  struct Case {
    std::string requested;
    bool ok;
    std::string resolved;
  } cases[] = {{"", true, real},
               {"a", true, std::string(real) + "/a"},
               {root + "/a", true, std::string(real) + "/a"},
               {"a/../a", true, std::string(real) + "/a"},
               {"../outside", false, ""},
               {"a/../../outside", false, ""},
               {"/tmp", false, ""},
               {"link", false, ""},
               {"nothere", false, ""}};
  for (const Case& k : cases) {
    std::string resolved = "unchanged", why;
    EXPECT_EQ(k.ok, ResolveExportDir(k.requested, resolved, why)) << k.requested << ": " << why;
    EXPECT_EQ(k.ok ? k.resolved : "unchanged", resolved) << k.requested;
  }
  sktest::WriteSettings("EXPORT_ROOT_PATH = var/export/a\n");
  std::string resolved, why;
  EXPECT_FALSE(ResolveExportDir(root, resolved, why));
  EXPECT_TRUE(ResolveExportDir(std::string(real) + "/a", resolved, why)) << why;
  sktest::WriteSettings("");
}

}  // namespace

namespace {

TEST(InfoObj, PreconditionsAndNoDeployedDomain) {
  sktest::Root();
  sktest::SetSwitch("no-ip", nullptr);
  tolva_test::TempDir out;
  CInfoObjImp imp;
  EXPECT_EQ(1, imp.ExportVerdanInfo({}, {"only-one"}));
  EXPECT_EQ(1, imp.ExportVerdanInfo({}, {"a", out.Path(), "c"}));
  // No service monitor answers: nothing is deployed, nothing written, success.
  EXPECT_EQ(0, imp.ExportVerdanInfo({1, 2}, {"f.xml", out.Path()}));
  sktest::SetSwitch("no-ip", "");
  EXPECT_EQ(1, imp.ExportVerdanInfo({}, {"f.xml", out.Path()}));
  sktest::SetSwitch("no-ip", nullptr);
  std::vector<ZETO_OS::DirEntry> entries;
  ASSERT_TRUE(ZETO_OS::ListDir(out.Path(), entries));
  EXPECT_TRUE(entries.empty());
}

}  // namespace
