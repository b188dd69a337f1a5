// The fibre cache: id sequences, whole reads within a maximum, the port-use
// map (states, shared ports kept while another fibre holds them, virtual
// fibres kept out), lookups by id, unique id, native id, port and NE, the NE
// index rebuilt on the 101st removal, and all of it from several threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <thread>
#include <vector>

#include "FiberErrors.h"
#include "PlinthMemory.h"
#include "SDHDataManager.h"
#include "UtilTestLog.h"
#include "asnglobal.h"

namespace {

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

TNCPPortIndex Port(long ne, long port) { return TNCPPortIndex(0, ne, -1, 1, -1, port); }

TELinkweave Fiber(int id, long srcNe, long srcPort, long snkNe, long snkPort, unsigned char dir = 1,
                  unsigned short type = 310) {
  TELinkweave f;
  f.m_iFiberID = id;
  f.m_strName = "f" + std::to_string(id);
  f.m_strUniqueID = "u" + std::to_string(id);
  f.m_ucDirection = dir;
  f.m_usType = type;
  f.SetSrcPort(Port(srcNe, srcPort));
  f.SetSnkPort(Port(snkNe, snkPort));
  return f;
}

struct Use {
  uint8_t state;
  int out, in;
};
Use UseOf(SDHDataManager& c, const TNCPPortIndex& p) {
  TELinkweave out, in;
  c.GetFiberInfoByPortIndex(p, out, in);
  int o = -1, i = -1;
  c.GetFiberIDByPortIndex(p, o, i);
  EXPECT_EQ(o == -1 ? -1 : out.m_iFiberID, o);
  EXPECT_EQ(i == -1 ? -1 : in.m_iFiberID, i);
  return {c.GetPortUseState(p), o, i};
}
bool SamePair(const SDHDataManager::PortPair& a, const SDHDataManager::PortPair& b) {
  return a.first == b.first && a.second == b.second;
}
bool operator==(const Use& a, const Use& b) { return a.state == b.state && a.out == b.out && a.in == b.in; }
std::ostream& operator<<(std::ostream& os, const Use& u) {
  return os << "{" << int(u.state) << "," << u.out << "," << u.in << "}";
}

// Records made in the frame memory pool are destroyed and their vector
// emptied to no storage.
TEST(FibreCache, FreeingAVectorOfRecords) {
  std::vector<TELinkweave*> fibers;
  for (int id : {4, 5}) fibers.push_back(new (Plinth::Malloc(sizeof(TELinkweave))) TELinkweave(Fiber(id, 1, 1, 2, id)));
  fibers.push_back(nullptr);
  FreeFiberPtrVector(fibers);
  EXPECT_TRUE(fibers.empty());
  EXPECT_EQ(0u, fibers.capacity());
  FreeFiberPtrVector(fibers);  // an empty vector: nothing to do
}

// The process's cache: made at load; after Destroy, first callers on several
// threads at once all get one new instance.
TEST(FibreCache, OneInstanceForConcurrentFirstCallers) {
  ASSERT_NE(nullptr, pSDHDataManager);
  EXPECT_EQ(pSDHDataManager, SDHDataManager::Instance());
  SDHDataManager::Destroy();
  EXPECT_EQ(nullptr, pSDHDataManager);
  constexpr int kCallers = 8;
  std::vector<SDHDataManager*> got(kCallers, nullptr);
  std::atomic<int> ready{0};
  std::vector<std::thread> callers;
  for (int i = 0; i < kCallers; ++i)
    callers.emplace_back([&, i] {
      ++ready;
      while (ready.load() < kCallers) std::this_thread::yield();
      got[i] = SDHDataManager::Instance();
    });
  for (auto& t : callers) t.join();
  ASSERT_NE(nullptr, got[0]);
  for (SDHDataManager* p : got) EXPECT_EQ(got[0], p);
  pSDHDataManager = got[0];
}

TEST(FibreCache, IdSequences) {
  SDHDataManager c;
  EXPECT_EQ(1u, c.AllocateID(1));
  EXPECT_EQ(2u, c.AllocateID(1));
  EXPECT_EQ(1u, c.AllocateID(2));
  const size_t mark = utiltest::Mark();
  EXPECT_EQ(0u, c.AllocateID(3));
  EXPECT_TRUE(utiltest::Has(utiltest::Since(mark), "SDHDataManager::AllocateID cType fail to default case"));
  std::list<int> ids{9};
  EXPECT_EQ(0u, c.AllocateID(1, 0, ids));
  EXPECT_TRUE(ids.empty());
  EXPECT_EQ(5u, c.AllocateID(1, 5, ids));
  EXPECT_EQ((std::list<int>{3, 4, 5, 6, 7}), ids);
  EXPECT_EQ(0u, c.AllocateID(7, 2, ids));
  EXPECT_TRUE(ids.empty());

  c.JumperIdSequence().Set(10);
  ASSERT_EQ(0u, c.LoadRecords({Fiber(57, 1, 1, 2, 1), Fiber(3, 1, 2, 2, 2)}, {}));
  EXPECT_EQ(58u, c.AllocateID(1));
  EXPECT_EQ(10u, c.AllocateID(2));  // a reload without jumpers leaves the jumper sequence
  TEJumper j;
  j.m_iJumperID = 40;
  ASSERT_EQ(0u, c.LoadRecords({}, {j}));
  EXPECT_EQ(1u, c.AllocateID(1));
  EXPECT_EQ(41u, c.AllocateID(2));
}

TEST(FibreCache, ALoadWaitsForIdsDrawnAndDrawsWaitForTheLoad) {
  SDHDataManager c;
  IdDraws& draws = c.FiberIdDraws();
  auto drawn = std::make_unique<IdDraws::Draw>(draws);
  std::atomic<bool> loading{false}, loaded{false}, drawing{false}, end{false};
  std::thread load([&] {
    IdDraws::Load l(draws);
    loading = true;
    while (!end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    loaded = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(loading.load());
  drawn->End();
  for (int i = 0; i < 5000 && !loading; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(loading.load());
  std::thread late([&] {
    IdDraws::Draw d(draws);
    drawing = true;
    EXPECT_TRUE(loaded.load());
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(drawing.load());
  end = true;
  load.join();
  late.join();
  EXPECT_TRUE(drawing.load());
}

// Back-to-back loads do not starve a creation: a draw that waits behind one
// load goes before the load that came after it.
TEST(FibreCache, DrawsAndLoadsTakeTurnsInTheOrderTheyCame) {
  SDHDataManager c;
  IdDraws& draws = c.FiberIdDraws();
  const auto waitFor = [](const std::function<bool()>& done) {
    for (int i = 0; i < 5000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
  };
  auto first = std::make_unique<IdDraws::Load>(draws);
  std::atomic<bool> drawing{false}, endDraw{false}, secondLoaded{false};
  std::thread draw([&] {
    IdDraws::Draw d(draws);
    drawing = true;
    while (!endDraw) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  // Failures go on to the end, so that the threads are joined.
  EXPECT_TRUE(waitFor([&] { return draws.DrawsWaiting() == 1; }));
  std::thread second([&] {
    IdDraws::Load l(draws);
    secondLoaded = true;
  });
  EXPECT_TRUE(waitFor([&] { return draws.LoadsWaiting() == 1; }));
  first.reset();
  EXPECT_TRUE(waitFor([&] { return drawing.load(); })) << "the draw waits for the load that came after it";
  EXPECT_FALSE(secondLoaded.load());
  EXPECT_EQ(1, draws.LoadsWaiting());
  endDraw = true;
  draw.join();
  second.join();
  EXPECT_TRUE(secondLoaded.load());
}

TEST(FibreCache, WholeReadsWithinAMaximum) {
  SDHDataManager c;
  ASSERT_EQ(0u, c.LoadRecords({Fiber(2, 1, 1, 2, 1), Fiber(1, 1, 2, 2, 2), Fiber(3, 1, 3, 2, 3, 1, 311)}, {}));
  std::list<TELinkweave> all;
  EXPECT_EQ(0u, c.GetAllFiber(all, 3));
  ASSERT_EQ(3u, all.size());
  EXPECT_EQ(1, all.front().m_iFiberID);  // id order
  const size_t mark = utiltest::Mark();
  EXPECT_EQ(static_cast<uint32_t>(-1), c.GetAllFiber(all, 2));
  EXPECT_TRUE(all.empty());
  EXPECT_TRUE(utiltest::Has(utiltest::Since(mark), "Max Count Size is 2, Current Size is 3"));
  EXPECT_EQ(0u, c.GetAllVirtualFiber(all));
  ASSERT_EQ(1u, all.size());
  EXPECT_EQ(3, all.front().m_iFiberID);
}

TEST(FibreCache, PortUseScenarios) {
  const TNCPPortIndex P = Port(1, 1), Q = Port(2, 1), R = Port(3, 1), S = Port(4, 1);
  struct Step {
    char op;  // 'a' add, 'r' remove
    TELinkweave fiber;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::pair<TNCPPortIndex, Use>> expect;
  };
  const TELinkweave biPQ = Fiber(1, 1, 1, 2, 1), biPS = Fiber(2, 1, 1, 4, 1);
  const TELinkweave uniPQ = Fiber(1, 1, 1, 2, 1, 2), uniQR = Fiber(2, 2, 1, 3, 1, 2), uniPS = Fiber(2, 1, 1, 4, 1, 2);
  const TELinkweave vPQ = Fiber(3, 1, 1, 2, 1, 1, 311);
  for (const Case& c : std::vector<Case>{
           {"bidirectional P-Q", {{'a', biPQ}}, {{P, {1, 1, 1}}, {Q, {1, 1, 1}}}},
           {"P taken keeps its value", {{'a', biPS}, {'a', biPQ}}, {{P, {1, 2, 2}}, {Q, {1, 1, 1}}, {S, {1, 2, 2}}}},
           {"unidirectional P>Q", {{'a', uniPQ}}, {{P, {2, 1, -1}}, {Q, {3, -1, 1}}}},
           {"then Q>R", {{'a', uniPQ}, {'a', uniQR}}, {{Q, {1, 2, 1}}, {R, {3, -1, 2}}}},
           {"Q>R removed", {{'a', uniPQ}, {'a', uniQR}, {'r', uniQR}}, {{Q, {3, -1, 1}}, {R, {0, -1, -1}}}},
           {"P>Q removed", {{'a', uniPQ}, {'a', uniQR}, {'r', uniPQ}}, {{P, {0, -1, -1}}, {Q, {2, 2, -1}}}},
           // A port another fibre still holds stays occupied.
           {"shared P, first removed",
            {{'a', biPQ}, {'a', biPS}, {'r', biPQ}},
            {{P, {1, 2, 2}}, {Q, {0, -1, -1}}, {S, {1, 2, 2}}}},
           {"shared P, second removed",
            {{'a', biPQ}, {'a', biPS}, {'r', biPS}},
            {{P, {1, 1, 1}}, {Q, {1, 1, 1}}, {S, {0, -1, -1}}}},
           {"two leaving P, last removed", {{'a', uniPQ}, {'a', uniPS}, {'r', uniPS}}, {{P, {2, 1, -1}}}},
           {"all removed", {{'a', biPQ}, {'a', biPS}, {'r', biPQ}, {'r', biPS}}, {{P, {0, -1, -1}}, {S, {0, -1, -1}}}},
           // Virtual fibres stay out.
           {"virtual", {{'a', vPQ}}, {{P, {0, -1, -1}}, {Q, {0, -1, -1}}}},
           {"virtual beside a fibre", {{'a', biPQ}, {'a', vPQ}, {'r', vPQ}}, {{P, {1, 1, 1}}}},
       }) {
    SDHDataManager cache;
    ASSERT_EQ(0u, cache.LoadRecords({}, {}));
    for (const Step& s : c.steps) {
      if (s.op == 'a') {
        ASSERT_EQ(0u, cache.AddFiber(s.fiber)) << c.name;
      } else {
        cache.RemoveNode(s.fiber.m_iFiberID, 1);
      }
    }
    for (const auto& [port, use] : c.expect) EXPECT_EQ(use, UseOf(cache, port)) << c.name << " " << port.toString();
  }
}

TEST(FibreCache, PortPairsAndPortLookups) {
  const TNCPPortIndex P = Port(1, 1), Q = Port(2, 1), R = Port(3, 1);
  SDHDataManager c;
  ASSERT_EQ(0u, c.LoadRecords({Fiber(1, 1, 1, 2, 1, 2), Fiber(2, 2, 1, 3, 1, 2), Fiber(3, 3, 1, 1, 1, 1, 311)}, {}));
  std::vector<int> ids;
  std::list<SDHDataManager::PortPair> notFound;
  c.GetFiberIDByPortIndex({{P, Q}, {Q, R}, {R, P}, {Q, P}}, ids, notFound);
  EXPECT_EQ((std::vector<int>{1, 2}), ids);
  ASSERT_EQ(2u, notFound.size());  // the virtual pair, and Q>P: Q has an incoming fibre only toward P
  EXPECT_TRUE(SamePair(notFound.front(), {R, P}));

  TELinkweave out = Fiber(99, 9, 9, 9, 9), in = out;
  EXPECT_EQ(0u, c.GetFiberInfoByPortIndex(Port(8, 8), out, in));
  EXPECT_EQ(-1, out.m_iFiberID);
  EXPECT_EQ(-1, in.m_iFiberID);
  EXPECT_EQ("f99", out.m_strName);  // nothing else changed

  c.GetFiberIDByPort(P, ids);
  EXPECT_EQ((std::vector<int>{1, 3}), ids);  // virtual fibres included here
  std::list<TNCPPortIndex> ports;
  c.GetAllPortIndex(ports);
  EXPECT_EQ(3u, ports.size());
}

TEST(FibreCache, LookupsByIdUniqueIdNativeIdAndNE) {
  SDHDataManager c;
  TELinkweave a = Fiber(4, 1, 1, 1, 2), b = Fiber(9, 1, 3, 2, 1), d = Fiber(12, 2, 2, 3, 2);
  b.m_strUniqueID = "same";
  d.m_strUniqueID = "same";
  d.m_strDN = "LINK=12";
  ASSERT_EQ(0u, c.LoadRecords({a, b, d}, {}));
  TELinkweave f;
  EXPECT_EQ(FIBER_ERR_NOT_CACHED, c.GetFiberbyID(5, f));
  EXPECT_EQ(0u, c.GetFiberbyID(9, f));
  EXPECT_EQ("f9", f.m_strName);
  std::list<TELinkweave> list;
  c.GetFiberbyID(std::vector<int>{12, 5, 4, 12}, list);
  ASSERT_EQ(3u, list.size());
  EXPECT_EQ(12, list.front().m_iFiberID);
  c.GetFiberbyID(std::list<int>{4}, list);
  EXPECT_EQ(1u, list.size());

  TELinkweave none = Fiber(77, 7, 7, 7, 7);
  EXPECT_EQ(0u, c.GetFiberbyUniqueID("nothing", none));
  EXPECT_EQ(77, none.m_iFiberID);
  EXPECT_EQ(0u, c.GetFiberbyUniqueID("same", f));
  EXPECT_EQ(12, f.m_iFiberID);  // the highest id of the matches
  std::map<std::string, uint64_t> errors;
  list.clear();
  c.GetFiberbyUniqueID({"same", "u4", "gone"}, list, errors);
  EXPECT_EQ(3u, list.size());
  EXPECT_EQ((std::map<std::string, uint64_t>{{"gone", FIBER_ERR_NO_NATIVE_ID}}), errors);

  int id = 0;
  EXPECT_EQ(0u, c.GetFiberIdByNativeID("LINK=12", id));
  EXPECT_EQ(12, id);
  EXPECT_EQ(0u, c.GetFiberbyNativeID(a.GetNativeID(), f));
  EXPECT_EQ(4, f.m_iFiberID);
  EXPECT_EQ(FIBER_ERR_NO_NATIVE_ID, c.GetFiberbyNativeID("LINK=5", f));
  c.RemoveNode(12, 1);
  EXPECT_EQ(FIBER_ERR_NO_NATIVE_ID, c.GetFiberIdByNativeID("LINK=12", id));

  std::map<uint64_t, int> counts;
  c.GetFiberCountOfNE({1, 5}, counts);
  EXPECT_EQ((std::map<uint64_t, int>{{1, 3}, {5, 0}}), counts);  // fibre 4 runs from NE 1 to NE 1
  std::vector<int> ids;
  c.GetFiberIDByNE(1, ids);
  EXPECT_EQ((std::vector<int>{4, 9}), ids);
  std::list<std::string> uids;
  c.GetUniqueIDByNE({1}, uids);
  EXPECT_EQ((std::list<std::string>{"u4"}), uids);
}

// The list, unsigned-vector and ASN-list forms walk the cached fibres in
// order: one copy per asked id in the asked order (twice for an id asked
// twice), ids not cached skipped, the output emptied first.
TEST(FibreCache, InOrderLookupsByIdListUnsignedAndAsnList) {
  SDHDataManager c;
  ASSERT_EQ(0u, c.LoadRecords({Fiber(3, 1, 1, 2, 1), Fiber(8, 1, 2, 2, 2), Fiber(15, 1, 3, 2, 3)}, {}));
  struct Case {
    std::vector<int> asked;
    std::vector<int> want;
  };
  const Case cases[] = {
      {{15, 3, 8}, {15, 3, 8}},
      {{8, 8, 99, 3}, {8, 8, 3}},
      {{0, -1, 16}, {}},
      {{}, {}},
  };
  const auto idsOf = [](const std::list<TELinkweave>& fibres) {
    std::vector<int> ids;
    for (const TELinkweave& f : fibres) ids.push_back(f.m_iFiberID);
    return ids;
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::PrintToString(k.asked));
    std::list<TELinkweave> out{Fiber(77, 7, 7, 7, 7)};
    EXPECT_EQ(0u, c.GetFiberbyID(std::list<int>(k.asked.begin(), k.asked.end()), out));
    EXPECT_EQ(k.want, idsOf(out));
    out = {Fiber(77, 7, 7, 7, 7)};
    EXPECT_EQ(0u, c.GetFiberbyID(std::vector<unsigned int>(k.asked.begin(), k.asked.end()), out));
    EXPECT_EQ(k.want, idsOf(out));
    AsnIntList asn;
    for (int id : k.asked) *asn.Append() = id;
    out = {Fiber(77, 7, 7, 7, 7)};
    EXPECT_EQ(0u, c.GetFiberbyID(asn, out));
    EXPECT_EQ(k.want, idsOf(out));
    if (!k.want.empty()) {
      EXPECT_EQ("f" + std::to_string(k.want.front()), out.front().m_strName);
    }
  }
}

TEST(FibreCache, RemovalsAndTheNEIndexRebuild) {
  s_neIndexChangeCount = 0;  // the count is the process's, shared by every cache
  SDHDataManager c;
  std::vector<TELinkweave> fibers;
  for (int i = 1; i <= 102; ++i) fibers.push_back(Fiber(i, 5, i, 6, i));
  ASSERT_EQ(0u, c.LoadRecords(fibers, {}));
  EXPECT_EQ(102u, c.GetNEIndexSize(5));
  for (int i = 1; i <= 99; ++i) c.RemoveNode(i, 1);
  // The same id twice: logged as not cached, still counted.
  const size_t mark = utiltest::Mark();
  c.RemoveNode(99, 1);
  EXPECT_TRUE(
      utiltest::Has(utiltest::Since(mark), "[SDHDataManager::RemoveNode]Delete Fiber ID is 99,ret=1107329331."));
  EXPECT_EQ(102u, c.GetNEIndexSize(5));  // 100 removals: the index still lists them
  std::vector<int> ids;
  c.GetFiberIDByNE(5, ids);
  EXPECT_EQ((std::vector<int>{100, 101, 102}), ids);  // readers skip them
  c.RemoveNode(100, 1);                               // the 101st rebuilds it
  EXPECT_EQ(2u, c.GetNEIndexSize(5));
  EXPECT_EQ(2u, c.GetFiberCount());

  TEJumper j;
  j.m_iJumperID = 3;
  j.m_strName = "j";
  ASSERT_EQ(0u, c.AddJumper(j));
  j.m_strMemo = "changed";
  c.UpdateJumper(j);
  TEJumper got;
  ASSERT_EQ(0u, c.GetJumperbyID(3, got));
  EXPECT_EQ("changed", got.m_strMemo);
  c.RemoveNode(3, 2);
  EXPECT_EQ(FIBER_ERR_NOT_CACHED, c.GetJumperbyID(3, got));
  const size_t mark2 = utiltest::Mark();
  c.RemoveNode(3, 9);
  EXPECT_TRUE(utiltest::Has(utiltest::Since(mark2), "SDHDataManager::RemoveNode cType fail to default case"));
}

// Removing a fibre, virtual or not, drops its native id; an entry that
// belongs to another fibre of the same native id stays.
TEST(FibreCache, RemovingAFibreDropsOnlyItsOwnNativeId) {
  for (const unsigned short type : {311, 310}) {
    SCOPED_TRACE(type);
    SDHDataManager c;
    TELinkweave e3 = Fiber(3, 1, 1, 2, 1, 1, type), a4 = Fiber(4, 1, 2, 2, 2), e8 = Fiber(8, 1, 3, 2, 3, 1, type);
    e3.m_strDN = "LINK=shared";
    a4.m_strDN = "LINK=shared";
    e8.m_strDN = "LINK=e8";
    ASSERT_EQ(0u, c.LoadRecords({e3, a4, e8}, {}));
    int id = 0;
    ASSERT_EQ(0u, c.GetFiberIdByNativeID("LINK=shared", id));
    ASSERT_EQ(4, id);  // the later of the two
    c.RemoveNode(3, 1);
    TELinkweave f;
    EXPECT_EQ(FIBER_ERR_NOT_CACHED, c.GetFiberbyID(3, f));
    ASSERT_EQ(0u, c.GetFiberIdByNativeID("LINK=shared", id));
    EXPECT_EQ(4, id);
    EXPECT_EQ(0u, c.GetFiberbyNativeID("LINK=shared", f));
    EXPECT_EQ(4, f.m_iFiberID);
    c.RemoveNode(8, 1);
    EXPECT_EQ(FIBER_ERR_NOT_CACHED, c.GetFiberbyID(8, f));
    EXPECT_EQ(FIBER_ERR_NO_NATIVE_ID, c.GetFiberIdByNativeID("LINK=e8", id));
    EXPECT_EQ(FIBER_ERR_NO_NATIVE_ID, c.GetFiberbyNativeID("LINK=e8", f));
    EXPECT_EQ(1u, c.GetFiberCount());
  }
}

// An open batch of the id index: added records join in id order when it
// closes (a record added twice in it once, the later); erased entries stay
// found until it closes and are then gone, other records kept.
TEST(FibreCache, IdIndexBatches) {
  SDHDataManager c;
  ASSERT_EQ(0u, c.LoadRecords({Fiber(2, 5, 2, 6, 2), Fiber(5, 5, 5, 6, 5)}, {}));
  TELinkweave got;
  c.OpenIdBatch(SDHDataManager::IdBatchMode::kInsert);
  for (int id : {7, 1, 4}) ASSERT_EQ(0u, c.AddFiber(Fiber(id, 5, id, 6, id)));
  TELinkweave again = Fiber(4, 5, 4, 6, 4);
  again.m_strName = "again";
  ASSERT_EQ(0u, c.AddFiber(again));
  EXPECT_EQ(FIBER_ERR_NOT_CACHED, c.GetFiberbyID(4, got));
  EXPECT_EQ(2u, c.GetFiberCount());
  c.CloseIdBatch();
  std::list<TELinkweave> all;
  ASSERT_EQ(0u, c.GetAllFiber(all, 100));
  std::vector<int> ids;
  for (const TELinkweave& f : all) ids.push_back(f.m_iFiberID);
  EXPECT_EQ((std::vector<int>{1, 2, 4, 5, 7}), ids);
  ASSERT_EQ(0u, c.GetFiberbyID(4, got));
  EXPECT_EQ("again", got.m_strName);
  got = TELinkweave();
  c.GetFiberbyUniqueID("u7", got);
  EXPECT_EQ(7, got.m_iFiberID);

  // Virtual fibres leave through the erase path.
  ASSERT_EQ(0u, c.AddFiber(Fiber(9, 5, 9, 6, 9, 1, 311)));
  c.OpenIdBatch(SDHDataManager::IdBatchMode::kErase);
  c.EraseFiber(2);
  c.EraseFiber(2);
  c.RemoveNode(9, 1);
  c.EraseFiber(42);  // not cached: nothing
  EXPECT_EQ(0u, c.GetFiberbyID(2, got));
  EXPECT_EQ(6u, c.GetFiberCount());
  c.CloseIdBatch();
  EXPECT_EQ(FIBER_ERR_NOT_CACHED, c.GetFiberbyID(2, got));
  EXPECT_EQ(FIBER_ERR_NOT_CACHED, c.GetFiberbyID(9, got));
  EXPECT_EQ(4u, c.GetFiberCount());
  // Without a batch an erasure is at once.
  c.EraseFiber(5);
  EXPECT_EQ(FIBER_ERR_NOT_CACHED, c.GetFiberbyID(5, got));
}

TEST(FibreCache, ThreadsAddReadAndRemove) {
  SDHDataManager c;
  ASSERT_EQ(0u, c.LoadRecords({}, {}));
  constexpr int kThreads = 4, kEach = 400;
  std::atomic<bool> stop{false};
  std::atomic<long> reads{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 2; ++r)
    readers.emplace_back([&] {
      TELinkweave f, in;
      std::vector<int> ids;
      std::list<TELinkweave> all;
      while (!stop) {
        for (int id = 1; id < kThreads * kEach; id += 97) c.GetFiberbyID(id, f);
        // Whole reads come also from callers that hold no fibre root lock.
        c.GetAllFiber(all, UINT64_MAX);
        c.GetAllVirtualFiber(all);
        c.GetFiberInfoByPortIndex(Port(1, 5), f, in);
        c.GetFiberIDByNE(1, ids);
        ++reads;
      }
    });
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        const int id = static_cast<int>(c.AllocateID(1));
        // Every fibre shares its source port with the fibres of the other threads.
        EXPECT_EQ(0u, c.AddFiber(Fiber(id, 1, i, 2 + t, i, 1 + (i % 2))));
      }
    });
  for (auto& w : writers) w.join();
  EXPECT_EQ(static_cast<size_t>(kThreads * kEach), c.GetFiberCount());
  EXPECT_EQ(static_cast<uint32_t>(kThreads * kEach + 1), c.FiberIdSequence().Peek());
  for (int i = 0; i < kEach; ++i) EXPECT_NE(0, c.GetPortUseState(Port(1, i))) << i;
  writers.clear();
  s_neIndexChangeCount = 0;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([&, t] {
      for (int id = 1 + t; id <= kThreads * kEach; id += kThreads) c.RemoveNode(id, 1);
    });
  for (auto& w : writers) w.join();
  // Every removal counted once and each 100 of them taken back by a rebuild:
  // 1600 removals leave 100 (the 1601st would rebuild).
  EXPECT_EQ(static_cast<uint32_t>((kThreads * kEach - 1) % 100 + 1), s_neIndexChangeCount.load());
  stop = true;
  for (auto& r : readers) r.join();
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(0u, c.GetFiberCount());
  std::list<TNCPPortIndex> ports;
  c.GetAllPortIndex(ports);
  EXPECT_TRUE(ports.empty());
}

}  // namespace
