// Server facts from the fixture commands: masking and its switch, hexadecimal
// MAC bytes, the memory column, disk lines, the installation kind, the
// server address, and the deployed domains without a service monitor.
#include <gtest/gtest.h>

#include <fstream>

#include "CCAES.h"
#include "SkellitTestEnv.h"

namespace {

class Facts : public ::testing::Test {
 protected:
  void SetUp() override {
    sktest::Root();
    sktest::WriteSettings("");
    for (const char* s : {"no-ip", "dual", "free.txt", "uname.txt", "free-late", "free.count"})
      sktest::SetSwitch(s, nullptr);
  }
  CCAES c;
};

TEST_F(Facts, MaskingTable) {
  struct Case {
    std::string in;
    bool full;
    std::string out;
  } cases[] = {
      {"abcdefg", true, "abc****"}, {"abcdefg", false, "abcd***g"}, {"ab", true, "a*"}, {"ab", false, "ab"},
      {"abc", false, "a*c"},        {"abc", true, "a**"},           {"a", true, "a"},   {"", true, ""},
      {"abcd", false, "a**d"},      {"abcde", true, "a****"},
  };
  for (const Case& k : cases) {
    std::string t = k.in;
    c.MakeFuzzyDeviceName(t, k.full);
    EXPECT_EQ(k.out, t) << k.in << " full=" << k.full;
  }
  std::string mac = "00-11-22-33-44-55";
  c.MakeFuzzyMacAddress(mac);
  EXPECT_EQ("00-11-22-33-**-**", mac);
  mac = "0011223344:5566";
  c.MakeFuzzyMacAddress(mac);
  EXPECT_EQ("0011223344:****", mac);
  mac = "abcd";
  c.MakeFuzzyMacAddress(mac);
  EXPECT_EQ("abcd", mac);
}

TEST_F(Facts, MaskingSwitch) {
  struct Case {
    std::string settings;
    bool need;
  } cases[] = {{"", true},
               {"DEFAULT_NEED_FUZZY_MAC_DEVICENAME = 1\n", true},
               {"DEFAULT_NEED_FUZZY_MAC_DEVICENAME = 0\n", false},
               {"DEFAULT_NEED_FUZZY_MAC_DEVICENAME = 2\n", false},
               {"DEFAULT_NEED_FUZZY_MAC_DEVICENAME = x\n", true}};
  for (const Case& k : cases) {
    sktest::WriteSettings(k.settings);
    EXPECT_EQ(k.need, c.getNeedFuzzy()) << k.settings;
    StructNMInfo info;
    info.DeviceNo = "00-11-22-33-44-55";
    info.DeviceName = "host1234";
    c.MakeFuzzyVerdanInfo(info);
    EXPECT_EQ(k.need ? "00-11-22-33-**-**" : "00-11-22-33-44-55", info.DeviceNo);
    EXPECT_EQ(k.need ? "host****" : "host1234", info.DeviceName);
  }
}

TEST_F(Facts, NumbersAndColumns) {
  EXPECT_EQ("0a", c.number2Hex(10));
  EXPECT_EQ("00", c.number2Hex(0));
  EXPECT_EQ("ff", c.number2Hex(255));
  EXPECT_EQ("-12", c.itoa(-12));
  struct Case {
    std::string line;
    unsigned column;
    std::string out;
  } cases[] = {{"Mem:    15885   1024", 2, "15885"},
               {"Mem:\t15885\t\t1024", 2, "15885"},
               {"Mem: 1 2", 9, "Mem:,1,2"},
               {" lead x", 1, ""},
               {"a b", 0, "a,b"}};
  for (const Case& k : cases) {
    std::string t = k.line;
    getColumnText(t, k.column);
    EXPECT_EQ(k.out, t) << k.line;
  }
}

TEST_F(Facts, CommandFacts) {
  std::string v;
  EXPECT_TRUE(c.getMemoryMB(v));
  EXPECT_EQ("15885MB", v);
  std::list<std::string> disks;
  EXPECT_TRUE(c.getDiskArrayInfo(disks));
  EXPECT_EQ((std::list<std::string>{"[0:0:0:0]    disk    ATA      SSD 860  RVT0  /dev/sda ",
                                    "[1:0:0:0]    cd/dvd  QEMU     DVD-ROM  2.5+  /dev/sr0 "}),
            disks);
  // The two system tools are run from /usr/sbin, as this machine has them:
  // a product line found starts with its label; none leaves the text.
  v = "unchanged";
  if (c.getServerTypeInfo(v))
    EXPECT_EQ(0u, v.find("Product Name")) << v;
  else
    EXPECT_EQ("unchanged", v);
  EXPECT_TRUE(c.getCpuType(v));
  EXPECT_EQ("Intel(R) Xeon(R) Gold 6230", v);
  EXPECT_TRUE(c.getCpuConfigure(v));
  EXPECT_EQ("2.10GHz", v);
  // "grep -c" prints a count even when the tool is missing.
  EXPECT_TRUE(c.getCpuCount(v));
  EXPECT_FALSE(v.empty());
  EXPECT_EQ(std::string::npos, v.find_first_not_of("0123456789")) << v;
  EXPECT_TRUE(c.getOSVersion(v));
  EXPECT_EQ("Linux host1 6.1.0-9-amd64 #1 SMP Debian 6.1.27-1 x86_64 GNU/Linux", v);

  EXPECT_TRUE(c.getMemo(v));
  EXPECT_EQ("Linux Single Server", v);
  EXPECT_TRUE(c.getDeployType(v));
  EXPECT_EQ("SINGLE system Active Server", v);
  v = "unchanged";
  EXPECT_TRUE(c.getVeritasVersion(v));
  EXPECT_EQ("unchanged", v);
  sktest::SetSwitch("dual", "");
  EXPECT_TRUE(c.getMemo(v));
  EXPECT_EQ("Linux Dual Server", v);
  EXPECT_TRUE(c.getDeployType(v));
  EXPECT_EQ("HA system Active Server", v);
  EXPECT_TRUE(c.getVeritasVersion(v));
  EXPECT_EQ("VRTSvcs-7.4.2.0000-RHEL8.x86_64", v);
  // The work file of the listing never stays behind.
  EXPECT_FALSE(std::ifstream(sktest::Root() + "VRTSvcsOutput.txt").good());
}

TEST_F(Facts, ServerAddress) {
  std::string ip = "keep";
  EXPECT_FALSE(c.getServerIP(ip, true));
  EXPECT_EQ("keep", ip);
  EXPECT_TRUE(c.GetNmsServerIP(ip));
  EXPECT_EQ("10.1.1.1", ip);
  sktest::SetSwitch("no-ip", "");
  ip = "keep";
  EXPECT_FALSE(c.GetNmsServerIP(ip));
  EXPECT_EQ("keep", ip);
}

TEST_F(Facts, MacAddressIsAppended) {
  const std::string real = sktest::RealMac();
  if (real.empty()) GTEST_SKIP() << "no network interface with a hardware address";
  std::string mac = "x:";
  ASSERT_TRUE(c.getMacAddress(mac));
  EXPECT_EQ("x:" + real, mac);
}

TEST_F(Facts, PatchList) {
  std::list<std::string> patches;
  EXPECT_TRUE(c.getPatchVersionlst(patches));
  EXPECT_TRUE(patches.empty());
  std::ofstream(sktest::Root() + "patch/SPC100.cfg").put('x');
  std::ofstream(sktest::Root() + "patch/readme.txt").put('x');
  EXPECT_TRUE(c.getPatchVersionlst(patches));
  EXPECT_EQ(std::list<std::string>{"SPC100"}, patches);
  std::remove((sktest::Root() + "patch/SPC100.cfg").c_str());
  std::remove((sktest::Root() + "patch/readme.txt").c_str());
}

TEST_F(Facts, NoServiceMonitorMeansNothingDeployed) {
  struDomainNum d;
  d.iAccessTag = 7;
  EXPECT_TRUE(c.GetDeployDomainNum(d));
  EXPECT_EQ(0, d.iAccessTag + d.iAccessNum + d.iIPTag + d.iIPNum + d.iTransTag + d.iTransNum);
}

}  // namespace
