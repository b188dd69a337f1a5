// Command 10003 with the access and the transport domain deployed exports
// the access domain only. The transport-domain export itself, with a
// deployment file that names the installation's peer and standby server,
// writes a server file for each of them, a copy of the local server file
// with their address, MAC address and host name.
#include <dirent.h>

#include <algorithm>
#include <map>
#include <set>

#include "CCAES.h"
#include "SkellitProcessFixture.h"
#include "SysConfReader.h"

namespace {

const std::string kNamed =
    R"("skellit": { "peer": { "ip": "10.1.1.2", "mac": "0A:1B:2C:3D:4E:5F", "deviceName": "host2" },)"
    R"( "standby": { "ip": "10.1.1.3", "mac": "00-aa-bb-cc-dd-ee", "deviceName": "hostsb" } })";

const char kLocalServer[] = "W_10.1.1.1_ZpvServer_Tolva-T_host1.xml";
const char kLocalClient[] = "W_10.1.1.1.1_ZpvClient_Tolva-T_host1.xml";
const char kPeerServer[] = "W_10.1.1.2_ZpvServer_Tolva-T_host2.xml";
const char kStandbyServer[] = "W_10.1.1.3_ZpvServer_Tolva-T_hostsb.xml";
const std::set<std::string> kAccessFiles = {"W_10.1.1.1_ZpvServer_Zpv-B_host1.xml",
                                            "W_10.1.1.1.1_ZpvClient_Zpv-B_host1.xml"};

using Attrs = std::vector<std::pair<std::string, std::string>>;

// The attributes of every ROW line of a document, in order.
std::vector<Attrs> Rows(const std::string& doc) {
  std::vector<Attrs> rows;
  for (size_t p = doc.find("<ROW "); p != std::string::npos; p = doc.find("<ROW ", p + 1)) {
    const std::string line = doc.substr(p, doc.find("/>", p) - p);
    Attrs attrs;
    for (size_t a = line.find(' '); a != std::string::npos; a = line.find(' ', a)) {
      const size_t eq = line.find("=\"", a);
      const size_t close = line.find('"', eq + 2);
      if (eq == std::string::npos || close == std::string::npos) break;
      attrs.emplace_back(line.substr(a + 1, eq - a - 1), line.substr(eq + 2, close - eq - 2));
      a = close + 1;
    }
    rows.push_back(attrs);
  }
  return rows;
}

// The document without its ROW lines.
std::string Frame(const std::string& doc) {
  std::string out;
  size_t start = 0;
  for (size_t end = doc.find('\n'); end != std::string::npos; end = doc.find('\n', start)) {
    const std::string line = doc.substr(start, end + 1 - start);
    if (line.find("<ROW ") == std::string::npos) out += line;
    start = end + 1;
  }
  return out + doc.substr(start);
}

std::set<std::string> FilesIn(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
    ::closedir(d);
  }
  return names;
}

std::string MaskedMac(std::string mac) {
  for (size_t i = mac.size() - 5; i < mac.size(); ++i)
    if (mac[i] != '-') mac[i] = '*';
  return mac;
}

class SkellitPeers : public SkellitProcessFixture {
 protected:
  static void SetUpTestSuite() { StartAll({"AccessCommonService", "TransNmCommonService"}, kNamed); }
  static void TearDownTestSuite() { StopAll(); }

  // Whether a line of the logs under var/log holds the text.
  static bool Logged(const std::string& text) {
    std::string output;
    return tolva_test::RunToEnd({"grep", "-rqF", "--", text, sktest::Root() + "var/log"}, {}, s_dir->File("grep.out"),
                                30000, output) == 0;
  }
  // Exports into a fresh folder of the export root and waits for `last`, the
  // file written last.
  static void Export(const std::string& folder, const std::string& last) {
    Fresh(folder);
    Send(folder);
    ASSERT_TRUE(WaitFor([&] { return tolva_test::FileExists(Out(folder + "/" + last)); }, 60000)) << Log();
  }
  static void Fresh(const std::string& folder) {
    std::system(("rm -rf '" + Out(folder) + "' && mkdir -p '" + Out(folder) + "'").c_str());
  }
  // The transport-domain export, run here with the deployment file `conf`,
  // into a fresh folder of the export root.
  static void ExportTransport(const std::string& folder, const std::string& conf) {
    Fresh(folder);
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf));
    CCAES().ExportSingleDomainVerdanInfo(kTransportDomain, "client-name.xml", Out(folder), 1);
  }
};

// The command exports the deployed access domain and never the transport
// domain.
TEST_F(SkellitPeers, CommandExportsNoTransportDomain) {
  const std::string lastAccess = "W_10.1.1.1.1_ZpvClient_Zpv-B_host1.xml";
  Export("command", lastAccess);
  // Exports run one at a time: once a second one is done, the first is complete.
  Export("command-again", lastAccess);
  EXPECT_EQ(kAccessFiles, FilesIn(Out("command")));
}

// The peer and standby files are the local server file with their own
// address, MAC address and host name, masked like the local values when
// masking is on (a masked host name equal to the local one keeps its last
// character), plain when it is off; file names carry the plain names.
TEST_F(SkellitPeers, TransportExportWritesPeerAndStandbyServerFiles) {
  const std::string localMac = sktest::RealMac();
  ASSERT_FALSE(localMac.empty());
  struct Case {
    const char* folder;
    const char* settings;
    std::string localMac, localName, peerMac, peerName, standbyMac, standbyName;
  };
  const Case cases[] = {
      {"masked", "", MaskedMac(localMac), "h****", "0a-1b-2c-3d-**-**", "ho***2", "00-aa-bb-cc-**-**", "ho****"},
      {"plain", "DEFAULT_NEED_FUZZY_MAC_DEVICENAME = 0\n", localMac, "host1", "0a-1b-2c-3d-4e-5f", "host2",
       "00-aa-bb-cc-dd-ee", "hostsb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    sktest::WriteSettings(c.settings);
    ExportTransport(c.folder, s_conf);
    EXPECT_EQ((std::set<std::string>{kLocalServer, kLocalClient, kPeerServer, kStandbyServer}), FilesIn(Out(c.folder)));

    const std::string local = tolva_test::ReadFile(Out(std::string(c.folder) + "/" + kLocalServer));
    const std::vector<Attrs> localRows = Rows(local);
    ASSERT_EQ(12u, localRows.size());
    EXPECT_EQ((Attrs{{"DeviceNo", c.localMac},
                     {"DeviceType", "Tolva-T server"},
                     {"DeviceName", c.localName},
                     {"DeviceSPN", ""}}),
              localRows[0]);
    EXPECT_EQ((Attrs{{"ServerIP", "10.1.1.1"}, {"Memo", "Linux Single Server"}}), localRows[10]);

    struct Named {
      const char* file;
      std::string ip, mac, name;
    };
    for (const Named& n : {Named{kPeerServer, "10.1.1.2", c.peerMac, c.peerName},
                           Named{kStandbyServer, "10.1.1.3", c.standbyMac, c.standbyName}}) {
      SCOPED_TRACE(n.file);
      const std::string doc = tolva_test::ReadFile(Out(std::string(c.folder) + "/" + n.file));
      EXPECT_EQ(0, doc.compare(0, 3, "\xEF\xBB\xBF"));
      EXPECT_EQ(Frame(local), Frame(doc));
      std::vector<Attrs> expectedRows = localRows;
      expectedRows[0] = {
          {"DeviceNo", n.mac}, {"DeviceType", "Tolva-T server"}, {"DeviceName", n.name}, {"DeviceSPN", ""}};
      expectedRows[10] = {{"ServerIP", n.ip}, {"Memo", "Linux Single Server"}};
      expectedRows[11][0] = {"DeviceNo", n.mac};
      const std::vector<Attrs> rows = Rows(doc);
      ASSERT_EQ(expectedRows.size(), rows.size());
      for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(expectedRows[i], rows[i]) << "row " << i;
    }
  }
  // The access domain carries no peer or standby file.
  Export("access", "W_10.1.1.1.1_ZpvClient_Zpv-B_host1.xml");
  Export("access-again", "W_10.1.1.1.1_ZpvClient_Zpv-B_host1.xml");
  EXPECT_EQ(kAccessFiles, FilesIn(Out("access")));
}

// A named server whose values cannot be used is refused with an error line
// naming the member, and its file is not written; the other files are.
TEST_F(SkellitPeers, UnusableNamedServersAreRefused) {
  const std::string goodPeer = R"("peer": { "ip": "10.1.1.2", "mac": "0a-1b-2c-3d-4e-5f", "deviceName": "host2" })";
  const std::string goodStandby =
      R"("standby": { "ip": "10.1.1.3", "mac": "00-aa-bb-cc-dd-ee", "deviceName": "hostsb" })";
  struct Case {
    const char* folder;
    std::string section;
    const char* good;  // the named server's file still written
    const char* line;  // the start of the error line
  };
  const Case cases[] = {
      {"updir",
       R"("peer": { "ip": "10.1.1.2", "mac": "0a-1b-2c-3d-4e-5f", "deviceName": "../../../../escaped" }, )" +
           goodStandby,
       kStandbyServer, "skellit.peer.deviceName \"../../../../escaped\" is not a host name"},
      {"slash", goodPeer + R"(, "standby": { "ip": "10.1.1.3", "mac": "00-aa-bb-cc-dd-ee", "deviceName": "a/b" })",
       kPeerServer, "skellit.standby.deviceName \"a/b\" is not a host name"},
      {"badip", R"("peer": { "ip": "../10.1.1.2", "mac": "0a-1b-2c-3d-4e-5f", "deviceName": "host2" }, )" + goodStandby,
       kStandbyServer, "skellit.peer.ip \"../10.1.1.2\" is not an IP address"},
      {"badmac", goodPeer + R"(, "standby": { "ip": "10.1.1.3", "mac": "00-aa-bb-cc-dd", "deviceName": "hostsb" })",
       kPeerServer, "skellit.standby.mac \"00-aa-bb-cc-dd\" is not a MAC address"},
      {"local", goodPeer + R"(, "standby": { "ip": "10.1.1.1", "mac": "00-aa-bb-cc-dd-ee", "deviceName": "host1" })",
       kPeerServer, "skellit.standby has the address and host name of a server already written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string conf = s_dir->File(std::string("deploy-") + c.folder + ".json");
    ASSERT_EQ("", WriteDeployFile(conf, R"("skellit": { )" + c.section + " }"));
    ExportTransport(c.folder, conf);
    // The log is written behind the export.
    EXPECT_TRUE(WaitFor([&] { return Logged(c.line); }, 10000)) << c.line;
    EXPECT_EQ((std::set<std::string>{kLocalServer, kLocalClient, c.good}), FilesIn(Out(c.folder)));
    // The local server file stays the local server's own.
    const std::string local = tolva_test::ReadFile(Out(std::string(c.folder) + "/" + kLocalServer));
    EXPECT_NE(std::string::npos, local.find("DeviceNo=\"" + MaskedMac(sktest::RealMac()) + "\""));
    EXPECT_EQ(std::string::npos, local.find("00-aa-bb-cc"));
  }
  EXPECT_TRUE(FilesIn(sktest::Root() + "escaped").empty());
  EXPECT_FALSE(tolva_test::FileExists(sktest::Root() + "var/escaped.xml"));
  // Back to the suite's deployment file.
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(s_conf));
}

}  // namespace
