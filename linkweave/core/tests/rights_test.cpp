// User rights on fibre id lists: the administrator keeps everything, other
// users keep the fibres whose two end keys they manage (users and managed NEs
// in the management-centre tables of a security store); the domain filter
// leaves end keys up to 0x2FFFFF unchecked (the end sets of the managed-NE
// checks do not); an empty managed set is asked for four times.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "FiberCaller.h"
#include "FiberEndKey.h"
#include "FiberRights.h"
#include "SDHDataManager.h"
#include "UtilTestLog.h"
#include "UtilTestSecurity.h"
#include "asnglobal.h"

namespace {

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

TELinkweave Fiber(int id, long srcOne, long srcNe, long snkOne, long snkNe) {
  TELinkweave f;
  f.m_iFiberID = id;
  f.m_strName = "f" + std::to_string(id);
  f.m_strUniqueID = "u" + std::to_string(id);
  f.SetSrcPort(TNCPPortIndex(static_cast<unsigned long>(srcOne), static_cast<unsigned long>(srcNe), -1, 1, -1,
                             static_cast<unsigned long>(id)));
  f.SetSnkPort(TNCPPortIndex(static_cast<unsigned long>(snkOne), static_cast<unsigned long>(snkNe), -1, 1, -1,
                             static_cast<unsigned long>(id)));
  return f;
}

class FiberRights : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_sec.Ok());
    m_sec.User("admin", m_admin);
    m_sec.User("bob", m_bob);
    m_sec.User("nobody", m_nobody);  // manages nothing
    for (uint32_t ne : {0x300001u, 0x300002u, 0x3E0001u}) ASSERT_EQ(0, m_sec.Store().AddDevice(m_bob, ne));
    ASSERT_EQ(0u, pSDHDataManager->LoadRecords(
                      {
                          Fiber(1, 0, 0x300001, 0, 0x300002),         // both managed
                          Fiber(2, 0, 0x300001, 0, 0x300009),         // sink unmanaged
                          Fiber(3, 0x3E0001, 0x300101, 0, 0x300002),  // the ONE id is the end key
                          Fiber(4, 0x3E0002, 0x300001, 0, 0x300002),  // ONE not managed, its NE is
                          Fiber(5, 0, 0x100005, 0, 0x300001),         // end below 0x300000
                          Fiber(6, 0, 0x2FFFFF, 0, 0x300000),         // limits of the unchecked keys
                      },
                      {}));
  }
  void TearDown() override { pSDHDataManager->LoadRecords({}, {}); }

  utiltest::SecurityFixture m_sec;
  uint32_t m_admin = 0, m_bob = 0, m_nobody = 0;
};

TEST_F(FiberRights, ManagedNEsOfAUser) {
  std::set<uint64_t> managed{42};
  GetUserManagedNEs(managed, m_bob);
  EXPECT_EQ((std::set<uint64_t>{0x300001, 0x300002, 0x3E0001}), managed);
  std::list<uint32_t> asked{0x300002, 0x300007};
  GetUserManagedNEs(managed, m_bob, &asked);
  EXPECT_EQ((std::set<uint64_t>{0x300002}), managed);
  // Nothing managed: four attempts, the set stays empty.
  managed = {42};
  const size_t before = utiltest::Mark();
  GetUserManagedNEs(managed, m_nobody);
  EXPECT_TRUE(managed.empty());
  int attempts = 0;
  for (const std::string& l : utiltest::Since(before))
    if (l.find("fiber userSecurityMgr nesize:0 ,userID:" + std::to_string(m_nobody)) != std::string::npos) ++attempts;
  EXPECT_EQ(4, attempts);
}

TEST_F(FiberRights, FilterByUserRight) {
  struct Case {
    const char* who;
    uint32_t user;
    std::vector<int> in, out;
  };
  for (const Case& c : std::vector<Case>{
           // The administrator keeps every id, also of fibres that do not exist.
           {"admin", m_admin, {6, 99, 1, 2}, {6, 99, 1, 2}},
           // Both end keys managed; the ONE id counts, not its NE; ids not
           // cached are dropped; the order of the input stays.
           {"bob", m_bob, {3, 2, 99, 1, 4, 5}, {3, 1}},
           {"nobody", m_nobody, {1, 2, 3}, {}},
       }) {
    std::vector<int> ids = c.in;
    FilterFiberByUserRight(c.user, ids);
    EXPECT_EQ(c.out, ids) << c.who;
  }
}

TEST_F(FiberRights, FilterByDomain) {
  struct Case {
    const char* who;
    uint32_t user;
    std::vector<int> in, out;
  };
  for (const Case& c : std::vector<Case>{
           {"bob", m_bob, {1, 2, 3, 4, 5, 99}, {1, 3, 5}},
           // Fibre 6: 0x2FFFFF passes unchecked, 0x300000 does not.
           {"nobody", m_nobody, {6, 5}, {}},
           // The administrator is not treated apart here.
           {"admin", m_admin, {1}, {}},
       }) {
    AsnIntList out;
    FilterFiberIdsByDomain(c.user, c.in, &out);
    std::vector<int> got;
    for (const AsnInt& v : out) got.push_back(static_cast<int>(v.Value()));
    EXPECT_EQ(c.out, got) << c.who;
  }
  // Both keys of fibre 6 unchecked once 0x300000 is managed.
  ASSERT_EQ(0, m_sec.Store().AddDevice(m_nobody, 0x300000));
  AsnIntList out;
  FilterFiberIdsByDomain(m_nobody, {6, 5}, &out);
  ASSERT_EQ(1u, out.Count());
  EXPECT_EQ(6, out.At(0)->Value());
  FilterFiberIdsByDomain(m_bob, {1}, nullptr);  // no out list: nothing happens
}

// The end keys a managed-NE check asks about: per end its ONE id when not 0,
// else its NE id, whatever the id range.
TEST(FiberEndKeys, EveryEndCountsWhateverItsIdRange) {
  struct Case {
    const char* what;
    TELinkweave fiber;
    std::set<uint64_t> keys;
  };
  for (const Case& c : std::vector<Case>{
           {"NE ids", Fiber(1, 0, 0x300001, 0, 0x300002), {0x300001, 0x300002}},
           {"a low-range sink NE", Fiber(2, 0, 0x300001, 0, 0x200001), {0x300001, 0x200001}},
           {"both ends low", Fiber(3, 0, 0x100001, 0, 0x2FFFFF), {0x100001, 0x2FFFFF}},
           {"ONE ids first", Fiber(4, 0x3E0001, 0x100002, 0, 0x300002), {0x3E0001, 0x300002}},
           {"both on one NE", Fiber(5, 0, 0x200001, 0, 0x200001), {0x200001}},
       }) {
    std::set<uint64_t> keys;
    VUDO_fiber::CollectFiberEndNeIDs(keys, c.fiber);
    EXPECT_EQ(c.keys, keys) << c.what;
    EXPECT_EQ(c.keys, lwcaller::EndsOf(std::vector<TELinkweave>{c.fiber})) << c.what;
    std::set<uint64_t> byIds;
    lwcaller::AddEnd(c.fiber.m_llSrcOneID, c.fiber.m_llSrcNeID, byIds);
    lwcaller::AddEnd(c.fiber.m_llSnkOneID, c.fiber.m_llSnkNeID, byIds);
    EXPECT_EQ(c.keys, byIds) << c.what;
  }
}

}  // namespace
