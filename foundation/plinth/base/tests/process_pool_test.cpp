#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "OwnAddress.h"
#include "PlinthLog.h"
#include "PlinthMemory.h"
#include "PlinthProcess.h"
#include "PlinthText.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "PlinthTrace.h"

namespace {

class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : m_name(name) {
    if (const char* old = std::getenv(name)) {
      m_had = true;
      m_old = old;
    }
    if (value) setenv(name, value, 1); else unsetenv(name);
  }
  ~EnvVar() {
    if (m_had) setenv(m_name.c_str(), m_old.c_str(), 1); else unsetenv(m_name.c_str());
  }

 private:
  std::string m_name, m_old;
  bool m_had = false;
};

TEST(PlinthProcess, ScaleGivesTheFrameThreadCounts) {
  struct {
    const char* env;
    unsigned int scale;
    unsigned int other;
    unsigned int big;
  } cases[] = {
      {nullptr, 80000, 20, 60},   {"150000", 150000, 30, 70}, {"300000", 300000, 50, 100},
      {"abc", 2000, 10, 10},      {"79999", 79999, 10, 10},   {"1999", 2000, 10, 10},
      {"299999", 299999, 30, 70}, {"149999", 149999, 20, 60}, {"-5", 2000, 10, 10},
      {"-4294967295", 2000, 10, 10}, {"4294967295", 2147483647, 50, 100},
  };
  for (const auto& c : cases) {
    EnvVar e("MGMTSIZE", c.env);
    const char* name = c.env ? c.env : "(unset)";
    EXPECT_EQ(Plinth::GetMGMTSize(), c.scale) << name;
    EXPECT_EQ(Plinth::GetFrameTaskMgrMaxThreadNum(3023), c.other) << name;
    EXPECT_EQ(Plinth::GetFrameTaskMgrMaxThreadNum(3001), c.big) << name;
    EXPECT_EQ(Plinth::GetFrameTaskMgrMaxThreadNum(3006), c.big) << name;
  }
}

TEST(PlinthProcess, ScaleAndThreadCountAreTraced) {
  std::mutex lock;
  std::vector<std::string> lines;
  Plinth::SetLogTap([&](int, unsigned int, const std::string& text) {
    std::lock_guard<std::mutex> l(lock);
    lines.push_back(text);
  });
  auto has = [&](const std::string& part) {
    std::lock_guard<std::mutex> l(lock);
    for (const auto& t : lines)
      if (t.find(part) != std::string::npos) return true;
    return false;
  };
  {
    EnvVar e("MGMTSIZE", nullptr);
    Plinth::GetFrameTaskMgrMaxThreadNum(3001);
    EXPECT_TRUE(has("get MGMTSIZE faild, return defualt value"));
    EXPECT_TRUE(has("get MGMTSIZE: 80000"));
    EXPECT_TRUE(has("get max thread num: 60"));
  }
  {
    EnvVar e("MGMTSIZE", "-5");
    Plinth::GetMGMTSize();
    EXPECT_TRUE(has("MGMTSIZE is too small, return min value"));
    EXPECT_TRUE(has("get MGMTSIZE: 2000"));
  }
  Plinth::SetLogTap(nullptr);
}

using plinth_test::OwnAddress;

TEST(PlinthProcess, LocalAddressesCountIPv4WithoutLoopback) {
  const std::string own = OwnAddress();
  if (!own.empty()) {
    EXPECT_TRUE(Plinth::IsLocalIP(own));
  }
  for (const char* ip : {"127.0.0.1", "192.0.2.10", "", "::1"}) EXPECT_FALSE(Plinth::IsLocalIP(ip)) << ip;
}

TEST(PlinthProcess, ExecutablePathNameAndSubsystem) {
  char buf[4096] = {0};
  ASSERT_GT(readlink("/proc/self/exe", buf, sizeof buf - 1), 0);
  std::string path = "unchanged";
  EXPECT_EQ(0, Plinth::GetFullProcessName(path));
  EXPECT_EQ(std::string(buf), path);
  std::string name;
  EXPECT_EQ(0, Plinth::GetProcessName(name));
  EXPECT_EQ("test_plinth_base", name);

  tolva_test::TempDir dir;
  auto deploy = [&](const std::string& settings) {
    tolva_test::WriteFile(dir.File("deploy.json"), R"({"settings": {"zeto": {"sac": {"services": )" + settings + "}}}}");
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(dir.File("deploy.json")));
  };
  deploy(R"({"a": {"msgProcess": {"executableFile": "other"}, "svctag": "OTHER"},
             "b": {"svctag": "NOEXE"},
             "c": {"msgProcess": {"executableFile": "test_plinth_base"}, "svctag": "FRAMETEST"},
             "d": {"msgProcess": {"executableFile": "notag"}}})");
  std::string text = "other";
  EXPECT_EQ(0, Plinth::GetSubSysName(text));
  EXPECT_EQ("OTHER", text);
  text = "notag";
  EXPECT_NE(0, Plinth::GetSubSysName(text));
  text = "nobody";
  EXPECT_EQ(0x45312D16, Plinth::GetSubSysName(text));
  // The running process: looked up once, then answered from memory.
  text.clear();
  EXPECT_EQ(0, Plinth::GetSubSysName(text));
  EXPECT_EQ("FRAMETEST", text);
  deploy(R"({"c": {"msgProcess": {"executableFile": "test_plinth_base"}, "svctag": "CHANGED"}})");
  text.clear();
  EXPECT_EQ(0, Plinth::GetSubSysName(text));
  EXPECT_EQ("FRAMETEST", text);
  ZETOcommon::SysConfReader::Instance()->LoadDefaults();
  text = "other";
  EXPECT_NE(0, Plinth::GetSubSysName(text)) << "no settings group";
}

TEST(PlinthProcess, NeRangesAndValueHelpers) {
  struct {
    unsigned long id;
    bool optic, normal;
  } ids[] = {{0x3E0000, true, false},  {0x3F7FFF, true, false},   {0x3F8000, false, false},
             {0xE000000, true, false}, {0xEFFFFF0, true, false},  {0xEFFFFF1, false, false},
             {0x300000, false, true},  {0x39FFFF, false, true},   {0x3A0000, false, false},
             {0xA000000, false, true}, {0xCFFFFFF, false, true},  {0xD000000, false, false}};
  for (const auto& c : ids) {
    EXPECT_EQ(Plinth::isOpticNE(c.id), c.optic) << std::hex << c.id;
    EXPECT_EQ(Plinth::isNormalNE(c.id), c.normal) << std::hex << c.id;
  }

  EXPECT_EQ(Plinth::GetPubKeyFromOPenSSH("ssh-rsa \t  AAAAB3Nza  \tuser@host"), "AAAAB3Nza");
  EXPECT_EQ(Plinth::GetPubKeyFromOPenSSH("  ssh-ed25519"), "");
  EXPECT_EQ(Plinth::EscapeQuotation("it''s"), "it''''s");
  EXPECT_EQ(Plinth::EscapeQuotation("a'b"), "a''b");

  std::string pw = "secret12";
  Plinth::ClearPasswd(pw);
  EXPECT_EQ(pw, std::string(8, '\0'));
  char buf[4] = {'a', 'b', 'c', 'd'};
  Plinth::ClearPasswd(buf, 3);
  EXPECT_EQ(std::string(buf, 4), std::string("\0\0\0d", 4));

  char ones[16];
  std::memset(ones, 0x11, sizeof ones);
  EXPECT_EQ(Plinth::GetGUIDBy16Bytes(ones), std::string(32, '1'));
  EXPECT_EQ(Plinth::GetGUIDBy16Bytes(nullptr), "0000000000000000");
  // Leading zero bytes keep their digits, so the text round-trips.
  char bytes[16] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 9, 10, 11, 12, 13, 14, 15};
  std::string text = Plinth::GetGUIDBy16Bytes(bytes);
  EXPECT_EQ(text, "000102030405060700090a0b0c0d0e0f");
  char back[16];
  Plinth::ConvertTo16BytesByGUID(text, back);
  EXPECT_EQ(std::memcmp(back, bytes, 16), 0);

  Plinth::SystemHttpParam p;
  p.strUrl = "x";
  p.iTimeout = 5;
  EXPECT_EQ(p.Init(), 1);
  EXPECT_TRUE(p.strUrl.empty());
  EXPECT_EQ(p.iTimeout, -1);
  EXPECT_EQ(p.iRetry, 1);

  std::list<std::string> ips;
  size_t n = Plinth::GetAllIPEx(ips);
  EXPECT_EQ(n, ips.size());
  for (const auto& ip : ips) {
    EXPECT_NE(ip, "127.0.0.1");
    EXPECT_NE(ip.find('.'), std::string::npos);
  }
}

TEST(PlinthProcess, CloudBaseUrlIsTheIRBaseFollowedByRest) {
  // Without an application configuration the IR base is empty and the
  // integration base is the bare "/rest"; callers append their resource.
  EnvVar conf("APP_CONF_FILE", "/nonexistent/app.json");
  ASSERT_EQ("", Plinth::GetIRReqHeadByAppVerJson());
  EXPECT_EQ("/rest", Plinth::GetHttpReqHeadByIsInfoCfg());
}

TEST(PlinthMemory, SizeClassesAndHeapBlocks) {
  struct {
    unsigned long size;
    int index;
    unsigned long block;
    size_t next;
  } cases[] = {{0, 0, 4, 1024},  {4, 0, 4, 1024},  {5, 1, 8, 512},    {12, 2, 12, 320},
               {40, 9, 40, 96},  {64, 15, 64, 64}, {68, 16, 68, 32},  {125, 31, 128, 32},
               {128, 31, 128, 32}};
  for (const auto& c : cases) {
    Plinth::PoolStats st = Plinth::GetPoolStats(c.size);
    EXPECT_EQ(st.classIndex, c.index) << c.size;
    EXPECT_EQ(st.blockSize, c.block) << c.size;
    EXPECT_EQ(st.nextSize, c.next) << c.size;
  }
  EXPECT_EQ(Plinth::GetPoolStats(129).classIndex, -1);

  void* zero = Plinth::Malloc(0);
  ASSERT_NE(zero, nullptr);
  std::memset(zero, 0xAB, 8);  // a block of the 4-byte class holds 8 bytes
  EXPECT_EQ(Plinth::GetPoolStats(4).inUse, 1);
  Plinth::Free(zero, 0);
  EXPECT_EQ(Plinth::GetPoolStats(4).inUse, 0);

  void* big = Plinth::Malloc(1048);
  ASSERT_NE(big, nullptr);
  std::memset(big, 1, 1048);
  Plinth::Free(big, 1048);
}

TEST(PlinthMemory, LastFreedBlockPurgesTheClass) {
  const unsigned long size = 20;  // a class no other test touches: 192 blocks a first chunk
  std::vector<void*> blocks;
  for (int i = 0; i < 193; ++i) {
    void* p = Plinth::Malloc(size);
    ASSERT_NE(p, nullptr);
    std::memset(p, i & 0xFF, size);
    blocks.push_back(p);
  }
  Plinth::PoolStats st = Plinth::GetPoolStats(size);
  EXPECT_EQ(st.inUse, 193);
  EXPECT_EQ(st.chunks, 2u);  // 192 blocks, then 384
  EXPECT_EQ(st.nextSize, 768u);
  // Freeing while others are out keeps the chunks.
  for (size_t i = 1; i < blocks.size(); ++i) Plinth::Free(blocks[i], size);
  st = Plinth::GetPoolStats(size);
  EXPECT_EQ(st.inUse, 1);
  EXPECT_EQ(st.chunks, 2u);
  // A freed block is handed out again.
  void* again = Plinth::Malloc(size);
  EXPECT_EQ(Plinth::GetPoolStats(size).chunks, 2u);
  Plinth::Free(again, size);
  // The last one gives every chunk back and resets the next size.
  Plinth::Free(blocks[0], size);
  st = Plinth::GetPoolStats(size);
  EXPECT_EQ(st.inUse, 0);
  EXPECT_EQ(st.chunks, 0u);
  EXPECT_EQ(st.nextSize, 192u);
  void* fresh = Plinth::Malloc(size);
  EXPECT_EQ(Plinth::GetPoolStats(size).chunks, 1u);
  Plinth::Free(fresh, size);
}

TEST(PlinthMemory, FourByteClassNeedsTwoChunksFor1025Blocks) {
  const unsigned long size = 3;
  std::vector<void*> blocks;
  for (int i = 0; i < 1025; ++i) blocks.push_back(Plinth::Malloc(size));
  EXPECT_EQ(Plinth::GetPoolStats(size).chunks, 2u);
  for (void* p : blocks) Plinth::Free(p, size);
  EXPECT_EQ(Plinth::GetPoolStats(size).chunks, 0u);
  EXPECT_EQ(Plinth::GetPoolStats(size).nextSize, 1024u);
}

}  // namespace
