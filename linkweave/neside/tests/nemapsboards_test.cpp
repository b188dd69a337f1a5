// The boards of ONEs from the inventory service (answered from the test
// network's tables, both back ends) while the host module
// "tn_invtdatalayer" is loaded, and the ONE of a
// board found in that list.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "AdapterTestEnv.h"
#include "FiberDBAccess.h"
#include "FiberOneBoards.h"
#include "ModuleMgr.h"
#include "UtilMibIds.h"

namespace {

using namespace adaptertest;

using OneBoards = AdapterTest;

constexpr unsigned long ONE_NORTH = 4063233, ONE_SOUTH = 4063234;
constexpr unsigned long NORTH_3 = 3145985, NORTH_4 = 3145986, SOUTH_1 = 3145987;

// A process without the data layer reads no boards and answers 0; the
// inventory service is not asked. (The test program links the module; it is
// taken out of the module manager for the test.)
TEST(OneBoardsWithoutDataLayer, NothingIsReadAndTheAnswerIs0) {
  ModuleObject* layer = ModuleMgr::Instance()->FindModule("tn_invtdatalayer");
  if (layer != nullptr) ModuleMgr::Instance()->UnregisterModule(layer);
  struct Back {
    ModuleObject* m;
    ~Back() {
      if (m != nullptr) ModuleMgr::Instance()->RegisterModule(m);
      NeDBaccess::SetOneBoardSource(FiberOneBoardSource());
    }
  } back{layer};
  ASSERT_EQ(nullptr, ModuleMgr::Instance()->FindModule("tn_invtdatalayer"));
  int asked = 0;
  NeDBaccess::SetOneBoardSource([&](const std::list<uint64_t>&, std::vector<FiberOneBoardIndex>& out) {
    ++asked;
    out.emplace_back();
    return 0u;
  });
  std::list<ns_utilmib::TNOneCPKey> boards;
  EXPECT_EQ(0u, NeDBaccess::GetOneShelfSlot(boards, 0, 0));
  EXPECT_EQ(0u, NeDBaccess::GetOneShelfSlot(boards, ONE_SOUTH, 0));
  EXPECT_EQ(0u, NeDBaccess::GetOneShelfSlot(boards));
  EXPECT_TRUE(boards.empty());
  EXPECT_EQ(0, asked);
}

void LoadDataLayer() {
  static bool loaded = ModuleMgr::Instance()->LoadModuleByName("tn_invtdatalayer", 0) != nullptr;
  ASSERT_TRUE(loaded);
}

TEST_P(OneBoards, BoardsOfOnesAndTheOneOfABoard) {
  LoadDataLayer();
  // Every ONE: slot 5 of each of the three shelves, appended after what the
  // list held.
  std::list<ns_utilmib::TNOneCPKey> boards(1);
  ASSERT_EQ(0u, NeDBaccess::GetOneShelfSlot(boards, 0, 0));
  ASSERT_EQ(4u, boards.size());
  std::set<std::pair<unsigned long, unsigned long>> got;
  for (auto it = std::next(boards.begin()); it != boards.end(); ++it) got.emplace(it->m_ulOneID, it->m_ulNeID);
  EXPECT_EQ((std::set<std::pair<unsigned long, unsigned long>>{
                {ONE_NORTH, NORTH_3}, {ONE_NORTH, NORTH_4}, {ONE_SOUTH, SOUTH_1}}),
            got);
  // The one-argument form starts from an empty list; one ONE alone.
  ASSERT_EQ(0u, NeDBaccess::GetOneShelfSlot(boards));
  EXPECT_EQ(3u, boards.size());
  std::list<ns_utilmib::TNOneCPKey> south;
  ASSERT_EQ(0u, NeDBaccess::GetOneShelfSlot(south, ONE_SOUTH, 0));
  ASSERT_EQ(1u, south.size());
  EXPECT_EQ(SOUTH_1, south.front().m_ulNeID);
  // A ONE the inventory service does not answer adds nothing.
  std::list<ns_utilmib::TNOneCPKey> none;
  EXPECT_EQ(0u, NeDBaccess::GetOneShelfSlot(none, 4063299, 0));
  EXPECT_TRUE(none.empty());
  // The service is asked for the given ONE, or for every ONE (an empty
  // list) with ONE id 0; a failed query's code is answered with the boards
  // it read appended.
  std::vector<std::list<uint64_t>> asked;
  NeDBaccess::SetOneBoardSource([&](const std::list<uint64_t>& ones, std::vector<FiberOneBoardIndex>& out) {
    asked.push_back(ones);
    FiberOneBoardIndex b;
    b.oneID = ONE_SOUTH;
    b.neID = SOUTH_1;
    b.shelf = 1;
    b.bigSlot = ns_utilmib::GetBigSlotByShelfSlot(1, 5);
    b.subSlot = 2;
    out.push_back(b);
    return 0x42008125u;
  });
  std::list<ns_utilmib::TNOneCPKey> partial(1);
  EXPECT_EQ(0x42008125u, NeDBaccess::GetOneShelfSlot(partial, ONE_SOUTH, NORTH_3));
  EXPECT_EQ(0x42008125u, NeDBaccess::GetOneShelfSlot(partial, 0, 0));
  EXPECT_EQ((std::vector<std::list<uint64_t>>{{ONE_SOUTH}, {}}), asked);
  ASSERT_EQ(3u, partial.size());
  const ns_utilmib::TNOneCPKey& last = partial.back();
  EXPECT_EQ(ONE_SOUTH, last.m_ulOneID);
  EXPECT_EQ(SOUTH_1, last.m_ulNeID);
  EXPECT_EQ(1, last.m_iShelfID);
  EXPECT_EQ(ns_utilmib::GetBigSlotByShelfSlot(1, 5), last.m_ulBigSlotID);
  EXPECT_EQ(2, last.m_iSubSlotID);
  // Without a source the query fails and nothing is added.
  NeDBaccess::SetOneBoardSource(FiberOneBoardSource());
  std::list<ns_utilmib::TNOneCPKey> unread;
  EXPECT_NE(0u, NeDBaccess::GetOneShelfSlot(unread));
  EXPECT_TRUE(unread.empty());

  // The ONE of a board, by its shelf and slot or by the combined slot; none
  // for a board of another NE or slot.
  const ns_utilmib::TNOneCPKey& n3 =
      *std::find_if(boards.begin(), boards.end(), [](const auto& k) { return k.m_ulNeID == NORTH_3; });
  int shelf = -1;
  unsigned long slot = 0;
  ns_utilmib::SplitBigSlot(n3.m_ulBigSlotID, shelf, slot);
  EXPECT_EQ(5u, slot);
  EXPECT_EQ(ONE_NORTH, FindOneByShelfSlot(boards, NORTH_3, shelf, slot));
  EXPECT_EQ(ONE_NORTH, FindOneByShelfSlot(boards, NORTH_3, -1, n3.m_ulBigSlotID));
  EXPECT_EQ(0u, FindOneByShelfSlot(boards, NORTH_3, shelf, 6));
  EXPECT_EQ(0u, FindOneByShelfSlot(boards, NE_A, -1, 1));

  // The ONE whose board list holds the NE's board at shelf 0 and the slot:
  // a board of the same slot on another shelf does not count.
  auto key = [](unsigned long ne, int shelf, unsigned long slot) {
    ns_utilmib::TNOneCPKey k;
    k.m_ulNeID = ne;
    k.m_iShelfID = shelf;
    k.m_ulBigSlotID = ns_utilmib::GetBigSlotByShelfSlot(shelf, slot);
    return k;
  };
  const std::list<FiberOneBoards> ones = {{ONE_SOUTH, {key(NORTH_3, 1, 5)}}, {ONE_NORTH, {key(NORTH_3, 0, 5)}}};
  EXPECT_EQ(ONE_NORTH, FindOneOfBoard(ones, NORTH_3, 5));
  EXPECT_EQ(0u, FindOneOfBoard(ones, NORTH_3, 6));
  EXPECT_EQ(0u, FindOneOfBoard(ones, NE_A, 5));
  EXPECT_EQ(0u, FindOneOfBoard({}, NORTH_3, 5));
}

ADAPTER_BOTH_BACKENDS(OneBoards);

}  // namespace
