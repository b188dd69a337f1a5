// Records, address texts, FDN positions, the pool manager's record
// completion and range checks, the pool lock on a manual clock, and the JSON
// member reader. No database.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

#include "AddrbrokerTestEnv.h"
#include "CIPOperLockMgr.h"
#include "CIpPoolMgr.h"
#include "HostLogCatch.h"
#include "InvGetJsonValue.h"
#include "IpAllocNumbers.h"
#include "IpAllocUtil.h"
#include "ZetoClock.h"
#include "ZetoTask.h"
#include "asnkolnacommon.h"
#include "qcommon.h"
#include "qconcordmgripalloc.h"

namespace {

// Collects the lines the module writes through its line observer, so that a test can ask what was
// logged. The mutex is needed because the pool lock test creates guards on other threads, whose
// lines may arrive while the test thread is searching or clearing the vector.
class Lines : public ::testing::Test {
 protected:
  void SetUp() override {
    // The observer holds a pointer to this fixture, so TearDown has to take it away before the
    // fixture is destroyed; a line written later would otherwise reach a dead object.
    SetIpAllocLineObserver([this](const std::string& l) {
      std::lock_guard<std::mutex> g(m_mutex);
      m_lines.push_back(l);
    });
  }
  void TearDown() override { SetIpAllocLineObserver(nullptr); }
  // Matches a part of a line, among everything collected since the test began or since the last
  // Clear. A check that something was not logged therefore depends on what ran before it.
  bool Logged(const std::string& text) {
    std::lock_guard<std::mutex> g(m_mutex);
    for (const auto& l : m_lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  void Clear() {
    std::lock_guard<std::mutex> g(m_mutex);
    m_lines.clear();
  }
  std::mutex m_mutex;
  std::vector<std::string> m_lines;
};

using Records = Lines;

TEST_F(Records, DottedTextConversion) {
  struct Case {
    const char* text;
    uint32_t value;
    bool logged;
  } cases[] = {
      {"10.0.0.1", 0x0A000001, false},
      {"255.255.255.255", 0xFFFFFFFF, false},
      {"10.0.0", 0, true},
      {"10.0.0.1.5", 0, true},
      {"10.0.0.256", 0x0A000100, false},
      {"a.b.c.d", 0, false},
      {"", 0, true},
      {"0.0.0.1", 1, false},
  };
  for (const Case& c : cases) {
    // Without this the empty text would prove nothing: its expected line is just the fixed prefix,
    // which the lines of the earlier cases also contain.
    Clear();
    EXPECT_EQ(c.value, CIpPoolMgr::converIPToUINT(c.text)) << c.text;
    EXPECT_EQ(c.logged, Logged(std::string("[CIpPoolMgr::converIPToUINT]Invalid ip string:") + c.text)) << c.text;
  }
  EXPECT_EQ("10.0.0.1", converUINTToIP(0x0A000001));
  EXPECT_EQ("255.255.255.255", converUINTToIP(0xFFFFFFFF));
}

TEST_F(Records, RangeMessagesSubnetsAndBlocks) {
  asnkolnacommon::AsnIPRangeDtlInfo m;
  m.rangeName.Set("r1");
  qconcordmgripalloc::SetIpv4(m.ipRangeInfo->startIP, 0xC0A80001);
  qconcordmgripalloc::SetIpv4(m.ipRangeInfo->endIP, 0xC0A800FE);
  qconcordmgripalloc::SetIpv4(m.ipRangeInfo->netmask, 0xFFFFFF00);
  m.isAutoAlloc.Set(4);
  // The repeated s1 shows the two forms the record keeps: the joined text has every entry in
  // order, each closed by a semicolon, while the set holds s1 once.
  for (const char* s : {"s1", "s2", "s1"}) m.subnetList.GetOrCreate()->Append()->Set(s);
  CIPRangeDtlInfo r(m);
  EXPECT_EQ(0, r.m_iRangeID);
  EXPECT_EQ(-1, r.m_lResult);
  EXPECT_EQ(0xC0A80001u, r.m_dwInitIP) << "addresses above 127.x travel negative and come back whole";
  EXPECT_EQ(0xFFFFFF00u, r.m_dwNetmask);
  EXPECT_EQ("s1;s2;s1;", r.m_subnet);
  EXPECT_EQ((std::set<std::string>{"s1", "s2"}), r.m_setSubnet);

  // The list form appends to what the caller already has. Empty pieces between semicolons are
  // skipped, and of " s2 x" only the first word is taken, so the leading blank and the x are both
  // dropped.
  CIPRangeDtlInfo t;
  t.m_subnet = "s1;; s2 x;;";
  std::list<std::string> out{"kept"};
  t.GetSubnetList(out);
  EXPECT_EQ((std::list<std::string>{"kept", "s1", "s2"}), out);

  // Both ends belong to a block: 5 to 5 is 5 - 5 + 1 = 1 address, and 6 to 5 comes out as 0, not
  // as a huge unsigned number.
  EXPECT_EQ(1u, (CIPBlockRange{5, 5}).Count());
  EXPECT_EQ(0u, (CIPBlockRange{6, 5}).Count());

  qcommon::QAsnUniResID id;
  id.strFDN.Set("NE=1,PP=1|1|1|GE1");
  id.neID.Set(1);
  // A port record made from a resource ID has no address yet, which is shown by all bits set, and
  // starts with the mask of a four-address block.
  CPortIPInfo port(id);
  EXPECT_EQ(0xFFFFFFFFu, port.m_dwIP);
  EXPECT_EQ(0xFFFFFFFCu, port.m_dwNetmask);
}

TEST_F(Records, PositionsAndNamesFromTheFdn) {
  std::vector<CIPResDispInfo> recs(6);
  recs[0].m_strResFDN = "NE=1,S=5,CP=3,PP=1|2|7|GE0/0/7";
  recs[1].m_strResFDN = "NE=1,S=5,PP=1|2|8|GE0/0/8";
  recs[2].m_strResFDN = "NE=1,FR=2,SC=4,LP=1|2|9|Eth9";
  recs[3].m_strResFDN = "NE=1,S=5,PP=1|2|7|GE0/0/7,SUBIF=20";
  recs[4].m_strResFDN = "NE=12";
  recs[5].m_strResFDN = "";
  // Fills the records in place from their FDN. CP goes before S as the slot (3, not 5, in the
  // first record), and the port is the third field between the bars, 7 in 1|2|7|GE0/0/7. The third
  // record has neither CP nor S, so its slot stays -1, while FR and SC give the frame and the
  // sub-slot.
  GetResIDByPortFDN(recs);
  EXPECT_EQ(3, recs[0].m_iSlot);
  EXPECT_EQ(7, recs[0].m_iPort);
  EXPECT_TRUE(recs[0].m_bParsed);
  EXPECT_EQ(5, recs[1].m_iSlot);
  EXPECT_EQ(-1, recs[2].m_iSlot);
  EXPECT_EQ(2, recs[2].m_iFrame);
  EXPECT_EQ(4, recs[2].m_iSubSlot);
  EXPECT_EQ(9, recs[2].m_iPort);
  EXPECT_EQ("SUBIF", recs[3].m_strMOC);
  // The name is built from two parts of the FDN: the port's own name GE0/0/7, a dot and the SUBIF
  // number 20.
  EXPECT_EQ("GE0/0/7.20", recs[3].m_strPortName);
  EXPECT_FALSE(recs[3].m_bParsed) << "a sub-interface needs no NE manager";
  EXPECT_EQ("NE", recs[4].m_strMOC);
  EXPECT_EQ(-1, recs[4].m_iPort);
  EXPECT_FALSE(recs[4].m_bParsed);
  EXPECT_FALSE(recs[5].m_bParsed);
  EXPECT_TRUE(Logged("[GetResIDByPortFDN]It is a ne, DevID:-1, FDN:NE=12"));
}

TEST_F(Records, UsageRangeFillAndLinkBlocks) {
  CIpPoolMgr* mgr = CIpPoolMgr::Instance();
  struct U {
    int type;
    unsigned expect;
    bool logged;
  } uses[] = {{1, 1, false}, {2, 3, false}, {3, 2, false}, {0, 9, false}, {4, 9, true}};
  for (const U& u : uses) {
    Clear();
    // 9 is no usage the function gives, so finding it afterwards proves that the value was left
    // alone. That happens for type 0 and type 4, but only type 4 is logged; types 2 and 3 map
    // crosswise to usages 3 and 2.
    unsigned usage = 9;
    mgr->GetUsageByType(u.type, usage);
    EXPECT_EQ(u.expect, usage) << u.type;
    EXPECT_EQ(u.logged, Logged("[GetUsageByType]the type is out of range")) << u.type;
  }

  CIPRangeDtlInfo link, both;
  link.m_iRangeID = 1;
  link.m_dwInitIP = 0x0A000000;
  link.m_dwEndIP = 0x0A0000FF;
  link.m_dwNetmask = 0xFFFFFFFC;
  link.m_isAutoAlloc = 1;
  both.m_iRangeID = 2;
  both.m_dwInitIP = 0x0B000000;
  both.m_dwEndIP = 0x0B0000FF;
  both.m_dwNetmask = 0xFFFFFF00;
  both.m_isAutoAlloc = 4;
  std::vector<CIPRangeDtlInfo> ranges{link, both};
  // One record for each outcome: the first address lies in the link range, the second in the range
  // of kind 4, the third in neither.
  std::vector<CAllocIPInfo> recs(3);
  recs[0].m_dwIP = 0x0A000005;
  recs[1].m_dwIP = 0x0B000005;
  recs[1].m_strResFDN = "NE=3";
  recs[2].m_dwIP = 0x0C000001;
  recs[2].m_strResFDN = "NE=9";
  ASSERT_TRUE(mgr->VerifyAndFillByRange(ranges, recs));
  // Three records again, but not the same three: the one outside both ranges was dropped and the
  // one in the kind 4 range became two, 3 - 1 + 1 = 3. A caller must not rely on the old positions
  // after this call.
  ASSERT_EQ(3u, recs.size());
  EXPECT_EQ(1, recs[0].m_iRangeID);
  EXPECT_EQ(1, recs[0].m_iUsage);
  EXPECT_EQ(2, recs[0].m_iIPConf);
  EXPECT_EQ(0xFFFFFFFCu, recs[0].m_dwNetmask);
  EXPECT_NE(0, recs[0].m_lUpdateTime);
  EXPECT_EQ(2, recs[1].m_iUsage) << "kind 4 gives an LSR-ID row";
  EXPECT_EQ(3, recs[1].m_iIPConf);
  EXPECT_EQ(3, recs[2].m_iUsage) << "and an NE-address row, appended";
  EXPECT_EQ(3, recs[2].m_iIPConf);
  EXPECT_EQ(0x0B000005u, recs[2].m_dwIP);
  // The address is printed as a decimal number: 201326593 is 0x0C000001.
  EXPECT_TRUE(Logged("[VerifyAndFillByRange]IP is not in range.IP is: 201326593,fdn is: NE=9"));
  std::vector<CAllocIPInfo> none(1);
  none[0].m_dwIP = 1;
  // The result is true as long as some record lies in a range, as above; it is false here because
  // none does.
  EXPECT_FALSE(mgr->VerifyAndFillByRange(ranges, none));

  // What separates the cases is whether the range holds both middle addresses of one aligned block
  // of four. 1 to 2 does. 2 to 5 is four addresses long but has only 2 from the first block and 4
  // and 5 from the next, so it is refused.
  struct R {
    uint32_t start, end;
    uint32_t result;
  } checks[] = {{0x0A000001, 0x0A000002, 0},
                {0x0A000002, 0x0A000005, 0x4200503E},
                {0x0A000002, 0x0A000003, 0x4200503E},  // the window would count -1
                {0x0A000000, 0x0A0000FF, 0}};
  for (const R& c : checks) {
    CIPRangeDtlInfo r;
    r.m_dwInitIP = c.start;
    r.m_dwEndIP = c.end;
    EXPECT_EQ(c.result, mgr->AnalysisUserIP(r)) << std::hex << c.start << "-" << c.end;
  }
}

TEST_F(Records, PoolLockWaitsTwentySecondsAndIsNotReentrant) {
  // With this clock the twenty seconds of waiting pass when the test says so. It lives on the
  // stack, so the guards are confined to the inner block and the clock is unset after they are
  // gone.
  zeto::ManualClock clock;
  zeto::SetClock(&clock);
  {
    Clear();
    // Held by pointer so that the test can release the lock in the middle of the block, while
    // another thread is waiting for it.
    auto first = std::make_unique<CIPOperLockMgr>(1);
    ASSERT_TRUE(first->IsLocked());
    EXPECT_TRUE(Logged("ERROR: '[CIPOperLockMgr::Init] IP pool is locked.', errCode(1)"));
    std::atomic<bool> done{false};
    bool secondLocked = true;
    // The constructor itself blocks while the lock is taken, so the second guard needs its own
    // thread; on this one nobody would be left to advance the clock.
    std::thread second([&] {
      CIPOperLockMgr g(2);
      secondLocked = g.IsLocked();
      done = true;
    });
    // The clock may only move once the thread is really waiting. Advanced earlier, the 19 seconds
    // would not count towards its wait, and the later step to 20 would not end it.
    EXPECT_TRUE(tolva_test::WaitFor([] { return CIPOperLockMgr::WaitingCount() == 1; }, 20000, 5));
    clock.Advance(std::chrono::seconds(19));
    // Real time, not clock time: it gives the woken thread a chance to finish wrongly before done
    // is looked at.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(done) << "still waiting at 19 s";
    clock.Advance(std::chrono::seconds(1));
    // The join also makes the plain bool secondLocked readable here, since its writer has ended.
    second.join();
    EXPECT_FALSE(secondLocked);

    // The unlocked guard released nothing: a third one still waits for the
    // first, and gets the lock once the first goes.
    std::atomic<bool> third{false};
    std::thread waiter([&] {
      CIPOperLockMgr g(0);
      third = g.IsLocked();
    });
    EXPECT_TRUE(tolva_test::WaitFor([] { return CIPOperLockMgr::WaitingCount() == 1; }, 20000, 5));
    // Well inside the twenty seconds, so this waiter is still entitled to the lock when the first
    // guard goes.
    clock.Advance(std::chrono::seconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(third);
    first.reset();
    waiter.join();
    EXPECT_TRUE(third);
    EXPECT_TRUE(Logged("[CIPOperLockMgr::~CIPOperLockMgr] The lock of IP pool is released."));
  }
  zeto::SetClock(nullptr);
}

TEST_F(Records, JsonMembersStrictAndLenient) {
  Json::Value obj(Json::objectValue);
  obj["name"] = "p";
  obj["n"] = 7;
  obj["text7"] = "7";
  obj["half"] = 2.5;
  obj["flag"] = true;
  // 2 to the power of 32, the first value that a 32-bit conversion would lose.
  obj["wide"] = Json::Int64(4294967296LL);
  std::string s = "old";
  int32_t n = -1;
  // Two separate sinks are watched in this test: this object catches the inventory logger, Logged
  // sees the module's own lines.
  tolva_test::HostLogCatch inv;
  EXPECT_EQ(0u, InvGetJsonValue(obj, "name", s));
  EXPECT_EQ("p", s);
  EXPECT_EQ(0u, InvGetJsonValue(obj, "n", n));
  EXPECT_EQ(7, n);
  bool flag = false;
  EXPECT_EQ(0u, InvGetJsonValue(obj, "flag", flag));
  EXPECT_TRUE(flag);
  int64_t wide = 0;
  EXPECT_EQ(0u, InvGetJsonValue(obj, "wide", wide));
  EXPECT_EQ(4294967296LL, wide);
  // The strict and Json::Value forms write through the inventory logger.
  EXPECT_EQ(3u, InvGetJsonValue(obj, "missing", s));
  EXPECT_EQ(1u, inv.LinesWith("[InvGetJsonValue] Json is not object or has no member: missing"));
  // Has to stay ahead of the lenient calls below, which write this same text to the module's
  // lines.
  EXPECT_FALSE(Logged("[InvGetJsonValue] Json is not object or has no member: missing"));
  // The conversion is the JSON utility library's: a decimal text is a number.
  EXPECT_EQ(0u, InvGetJsonValue(obj, "text7", n));
  EXPECT_EQ(7, n);
  EXPECT_NE(0u, InvGetJsonValue(obj, "half", n));
  EXPECT_EQ(1u, inv.LinesWith("[InvGetJsonValue] JsonUtils::ToObject error"));
  Json::Value array(Json::arrayValue);
  array.append(1);
  EXPECT_EQ(3u, InvGetJsonValue(array, "n", n));
  Json::Value v;
  EXPECT_EQ(3u, InvGetJsonValue(array, "n", v));
  // The count is 1 although the array was asked twice: the Json::Value form writes no blank after
  // the bracket, and the form for int32_t does.
  EXPECT_EQ(1u, inv.LinesWith("[InvGetJsonValue]Json is not object or has no member: n"));

  s = "kept";
  n = 5;
  // The lenient form returns 0 even when the member is missing or does not convert, and leaves the
  // variable as it was. The caller must put the default in first and cannot learn of the failure
  // from the result.
  EXPECT_EQ(0u, InvGetJsonValueLenient(obj, "missing", s));
  EXPECT_EQ("kept", s);
  EXPECT_TRUE(Logged("[InvGetJsonValue] Json is not object or has no member: missing"));
  EXPECT_EQ(0u, InvGetJsonValueLenient(obj, "half", n));
  EXPECT_EQ(5, n);
  EXPECT_TRUE(Logged("[InvGetJsonValue] JsonUtils::ToObject error: -3"));
  EXPECT_EQ(0u, InvGetJsonValueLenient(obj, "n", n));
  EXPECT_EQ(7, n);
}

TEST_F(Records, OperationLogNeedsATaskAndReportsAFailedWrite) {
  IpAllocLogInput in;
  in.m_ulUserID = 3;
  in.m_lResult = 0x42008125;
  in.m_strDesc = "add range r1";
  LinkWriteLog(in, nullptr);
  EXPECT_FALSE(Logged("LinkWriteLog")) << "without a task nothing is written";
  // A task without a command of the command table: the writer refuses the
  // record and the module says so.
  ZetoGnlTask task(nullptr, "t");
  LinkWriteLog(in, &task);
  EXPECT_TRUE(Logged("ERROR: 'LinkWriteLog, Call Plinth::WriteOperationLog failed!'"));
  // The debug print formats like printf and its result reaches the same observer as the other
  // lines.
  IpAllocDbgPrint("[x]%s=%d", "y", 4);
  EXPECT_TRUE(Logged("[x]y=4"));
}

TEST_F(Records, TextsThatDoNotFitTheirBuffersAreCutAndTraced) {
  // The debug line's buffer holds 4095 characters, the description 4095.
  const struct {
    size_t length;
    bool traced;
  } cases[] = {{4094, false}, {4095, false}, {4096, true}, {6000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    Clear();
    // Made anew in each pass, like the Clear above it, so that the counts below belong to one
    // length only.
    tolva_test::HostLogCatch host;
    IpAllocDbgPrint("%s", std::string(c.length, 'p').c_str());
    // This finds a part of a line, so for the long texts it shows that the first 4095 characters
    // arrived; that the rest was cut is shown by the two trace lines checked next.
    EXPECT_TRUE(Logged(std::string(std::min<size_t>(c.length, 4095), 'p')));
    EXPECT_EQ(c.traced ? 1u : 0u, host.LinesWith("vsprintf_s failed at line 87"));
    EXPECT_EQ(c.traced ? 1u : 0u,
              host.LinesWith("ASSERT: file ipalloc_util, line 88 assertion failed for 'nBuf >= 0'."));
    IpAllocLogInput in;
    in.m_ulUserID = 3;
    in.m_strDesc = std::string(c.length, 'd');
    ZetoGnlTask task(nullptr, "t");
    LinkWriteLog(in, &task);
    // The trace names the place of the formatting, which tells the cut description, 132, from the
    // other text at 131, which fits at every length.
    EXPECT_EQ(c.traced ? 1u : 0u, host.LinesWith("sprintf_s failed at line 132"));
    EXPECT_EQ(0u, host.LinesWith("sprintf_s failed at line 131"));
  }
}

}  // namespace

namespace {

// Builds a range of two addresses, last - 1 and last, since the choice tests only need the last
// address for sorting. Subnets go straight into the set, and the joined text is not filled.
CIPRangeDtlInfo R(const std::string& name, int kind, uint32_t last, std::set<std::string> subnets, int cross = 0) {
  CIPRangeDtlInfo r;
  r.m_strName = name;
  r.m_isAutoAlloc = kind;
  r.m_dwInitIP = last - 1;
  r.m_dwEndIP = last;
  r.m_setSubnet = std::move(subnets);
  r.m_isOnlyCrossSubnet = cross;
  return r;
}

std::string Names(const std::vector<CIPRangeDtlInfo>& v) {
  std::string out;
  for (const CIPRangeDtlInfo& r : v) out += r.m_strName + " ";
  return out;
}

}  // namespace

TEST(RangeChoice, RootRangesComeLastByLastAddressAndSharedSubnetsStayTogether) {
  // The highest root range stands first on purpose, so that the expected order cannot come from
  // the input order. The range named none holds only s9, which is not asked for, and must be
  // missing from the result.
  const std::vector<CIPRangeDtlInfo> ranges = {R("rootHigh", 2, 900, {"S102"}), R("a", 2, 10, {"s1", "s2"}),
                                               R("b", 2, 20, {"s3"}),           R("rootLow", 2, 100, {"S102", "s1"}),
                                               R("c", 2, 30, {"s2"}),           R("none", 2, 40, {"s9"})};
  std::vector<CIPRangeDtlInfo> out;
  CIpPoolMgr::GetRangesBySubnets(out, ranges, {"s1", "s2", "s3", "S102"});
  // a and c share s2: c is brought forward to a's place; the root ranges go
  // last, lower last address first; a range holding the NE twice comes once.
  EXPECT_EQ("c b a rootLow rootHigh ", Names(out));

  std::vector<CIPRangeDtlInfo> one = {R("x", 2, 5, {"S102"})};
  CIpPoolMgr::SortRangesBySubnet(one);
  EXPECT_EQ("x ", Names(one));

  out.clear();
  // A link range must hold a subnet from each list. a has s1 and s2; rootLow has s1 but neither s2
  // nor s3, and c has s2 but not s1.
  CIpPoolMgr::GetLinkRangesBySubnets(out, ranges, {"s1"}, {"s2", "s3"});
  EXPECT_EQ("a ", Names(out));  // only a holds a subnet of each side
  out.clear();
  CIpPoolMgr::GetLinkRangesBySubnets(out, ranges, {"S102"}, {"S102"});
  EXPECT_EQ("rootLow rootHigh ", Names(out));
}

TEST(RangeChoice, IndexFiltersForLsrIdsAndLinks) {
  // Each entry pairs a range with the NEs found under each of its subnets. Kind 2 entries serve
  // the LSR-ID choice and kind 1 entries the link choice; the last argument of R marks a range for
  // links between different subnets only.
  std::vector<CIpPoolMgr::RangeSubnets> index(5);
  index[0].range = R("lsrRoot", 2, 1, {});
  index[0].neBySubnet = {{"S102", {}}};
  index[1].range = R("lsrS1", 2, 2, {});
  index[1].neBySubnet = {{"s1", {5, 6}}, {"s2", {5}}};
  index[2].range = R("linkTogether", 1, 3, {});
  index[2].neBySubnet = {{"s1", {5, 6}}};
  index[3].range = R("linkCross", 1, 4, {}, 1);
  index[3].neBySubnet = {{"s1", {5}}, {"s2", {5, 6}}, {"s3", {6}}};
  index[4].range = R("linkApart", 1, 5, {}, 1);
  index[4].neBySubnet = {{"s1", {5}}, {"s3", {6}}};
  std::vector<CIPRangeDtlInfo> out;
  CPortIPInfo lsr;
  lsr.m_dwNeID = 5;
  // The three link ranges also list NE 5 but are passed over because of their kind.
  CIpPoolMgr::GetLsrRangesByIndex(out, lsr, index, false);
  EXPECT_EQ("lsrRoot lsrS1 ", Names(out));  // two subnets with the NE: taken once
  out.clear();
  // NE 9 is in no list at all. The range of the root subnet S102 is still offered, although its
  // own list is empty, so the root needs no entry for the NE.
  lsr.m_dwNeID = 9;
  CIpPoolMgr::GetLsrRangesByIndex(out, lsr, index, false);
  EXPECT_EQ("lsrRoot ", Names(out));

  CLinkAllocIPInfo link;
  link.m_oSrcPort.m_dwNeID = 5;
  link.m_oDstPort.m_dwNeID = 6;
  out.clear();
  // linkTogether qualifies because s1 holds both 5 and 6. linkApart, for crossing links only,
  // qualifies because 5 is found under s1 and 6 under s3, with no subnet holding both.
  CIpPoolMgr::GetLinkRangesByIndex(out, link, index, false);
  // linkCross is refused: s2 holds both, although s1 and s3 hold them apart.
  EXPECT_EQ("linkTogether linkApart ", Names(out));
}
