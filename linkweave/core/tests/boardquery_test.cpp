// The board query to the NE manager (command 0x2122ff): the NE's owner from
// the management-centre stand-in (sim/mc), the NE manager played by a
// command handler of this process over a private NATS server. The exact
// board, the board marked as main board, the main board of the fixed NE
// types, refused and failing answers; and the choice among collected boards.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <mutex>
#include <thread>

#include "AsnCodec.h"
#include "CmdMSG.h"
#include "FiberDBAccess.h"
#include "FiberErrors.h"
#include "LinkweavePeers.h"
#include "NeManagerSuite.h"
#include "SysConfReader.h"
#include "TNFiberAdapter.h"
#include "TestSupport.h"
#include "UtilTestLog.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"
#include "qcommon.h"
#include "qinventorycp.h"
#include "qinventoryne.h"

namespace {

constexpr uint16_t kSelf = 9483;
constexpr unsigned long NE_PLAIN = 0x300001;   // answers its boards
constexpr unsigned long NE_MARK = 0x300002;    // one board marked "mainboard"
constexpr unsigned long NE_REFUSE = 0x300003;  // answers an error result
constexpr unsigned long NE_UNOWNED = 0x300009;

std::mutex g_mutex;
std::vector<std::string> g_asked;  // "<ne>:<shelf or ->:<slot>:<port name>"

void AddBoard(qinventorycp::QAsnGetCPDomainInfoRsp& rsp, long ne, long shelf, long slot, const char* name,
              long subSlot = -2, bool mainBoard = false) {
  qinventorycp::QAsnCPDomainInfo* d = rsp.cpDomainInfoList.Append();
  d->cpIndex->neID = ne;
  if (shelf != -1) d->cpIndex->shelfID.GetOrCreate()->Set(shelf);
  d->cpIndex->slotID = slot;
  if (subSlot != -2) d->cpIndex->subSlotID.GetOrCreate()->Set(subSlot);
  d->cpType = 100 + slot;
  d->cpName = name;
  d->cpTypeName = std::string("type-") + name;
  *d->domainList.Append() = 1;
  if (mainBoard) {
    qcommon::QAsnNameAndValueString* nv = d->poExAttrList.GetOrCreate()->Append();
    nv->name = "NoCheckCPType";
    nv->value = "mainboard";
  }
}

int NeManager(CmdMSG* req, std::string& answer, ZetoGnlTask*) {
  qinventorycp::QAsnGetCPDomainInfoReq q;
  AsnDecode(q, std::string(reinterpret_cast<const char*>(req->Body()), req->BodyLen()));
  const qcommon::QAsnCPIndex& i = *q.cpIndexList.At(0);
  const long ne = i.neID.Value();
  {
    std::lock_guard<std::mutex> l(g_mutex);
    g_asked.push_back(std::to_string(ne) + ":" +
                      (i.shelfID.get() ? std::to_string(i.shelfID.get()->Value()) : std::string("-")) + ":" +
                      std::to_string(i.slotID.Value()) + ":" +
                      (i.strPortName.get() ? i.strPortName.get()->str() : std::string()));
  }
  qinventorycp::QAsnGetCPDomainInfoRsp rsp;
  rsp.result = 0;
  if (ne == static_cast<long>(NE_PLAIN)) {
    AddBoard(rsp, ne, -1, 2, "SUB", 1);  // a sub-board: dropped
    AddBoard(rsp, ne, -1, 4, "B4");
    AddBoard(rsp, ne, -1, 5, "B5");
  } else if (ne == static_cast<long>(NE_MARK)) {
    AddBoard(rsp, ne, -1, 7, "EXACT");
    AddBoard(rsp, ne, -1, 9, "MAIN", -2, true);
  } else {
    rsp.result = 17;
  }
  AsnEncode(rsp, answer);
  return 0;
}

// The NE types the NE manager answers (command 0x280012); an NE without one
// gets an answer without NE.
std::map<unsigned long, unsigned short> g_neTypes;

int NeTypeManager(CmdMSG* req, std::string& answer, ZetoGnlTask*) {
  qinventoryne::QAsnGetNEInfoReq q;
  AsnDecode(q, std::string(reinterpret_cast<const char*>(req->Body()), req->BodyLen()));
  qinventoryne::QAsnGetNEInfoRsp rsp;
  const unsigned long ne = q.neList.IsEmpty() ? 0 : static_cast<unsigned long>(static_cast<long long>(*q.neList.At(0)));
  {
    std::lock_guard<std::mutex> l(g_mutex);
    auto it = g_neTypes.find(ne);
    if (it != g_neTypes.end()) {
      qinventoryne::QAsnNEInfo* info = rsp.neInfoList.Append();
      info->neID = static_cast<long>(ne);
      info->neType = it->second;
    }
  }
  AsnEncode(rsp, answer);
  return 0;
}

class BoardQuery : public lwtest::NeManagerSuite<> {
 protected:
  static void SetUpTestSuite() {
    StartSuite(kSelf);
    ZetoTaskCreator::Instance()->RegisterRawCmd(FIBER_CMD_GET_CP_DOMAIN_INFO, 8, nullptr, &NeManager);
    ZetoTaskCreator::Instance()->RegisterRawCmd(0x280012, 8, nullptr, &NeTypeManager);
    ManageNes(kSelf, {3145729, 3145730, 3145731});
  }
  void SetUp() override {
    std::lock_guard<std::mutex> l(g_mutex);
    g_asked.clear();
  }
  // The NE type the NE manager answers for an NE (the choice rules' type).
  static void SeedNe(unsigned long ne, unsigned short type) {
    std::lock_guard<std::mutex> l(g_mutex);
    g_neTypes[ne] = type;
  }
};

TEST_F(BoardQuery, AnswersOfTheNeManager) {
  TNAdapterGuard guard;
  SeedNe(NE_PLAIN, 21);
  std::map<unsigned long, int> unused;
  TNCPInfo b;
  ASSERT_EQ(0u, TNFiberAdapter::GetCPInfo_Enhance(NE_PLAIN, -1, 5, "PORT-1", b, unused));
  EXPECT_EQ("B5", b.m_strName);
  EXPECT_EQ(105, b.m_iBoardType);
  EXPECT_EQ("type-B5", b.m_SlotTypeName);
  EXPECT_EQ((std::list<unsigned long>{1}), b.m_lstDomain);
  // No such slot and an NE type without main-board rule: not found.
  EXPECT_EQ(FIBER_ERR_BOARD_NOT_FOUND, TNFiberAdapter::GetCPInfo_Enhance(NE_PLAIN, 3, 6, "", b, unused));
  {
    std::lock_guard<std::mutex> l(g_mutex);
    // The shelf only when it is not -1, the port name only when given.
    EXPECT_EQ((std::vector<std::string>{"3145729:-:5:PORT-1", "3145729:3:6:"}), g_asked);
  }

  // The board marked as main board wins at once, with slot 0, even though
  // another board matches exactly.
  SeedNe(NE_MARK, 21);
  ASSERT_EQ(0u, TNFiberAdapter::GetCPInfo_Enhance(NE_MARK, -1, 7, "", b, unused));
  EXPECT_EQ("MAIN", b.m_strName);
  EXPECT_EQ(0u, b.m_ulSlotID);

  // On a fixed main-board NE type the first board is taken with slot 0.
  SeedNe(NE_PLAIN, 1351);
  ASSERT_EQ(0u, TNFiberAdapter::GetCPInfo_Enhance(NE_PLAIN, -1, 8, "", b, unused));
  EXPECT_EQ("B4", b.m_strName);
  EXPECT_EQ(0u, b.m_ulSlotID);

  // An error answer and an NE without owner leave nothing to choose from.
  EXPECT_EQ(FIBER_ERR_BOARD_NOT_FOUND, TNFiberAdapter::GetCPInfo_Enhance(NE_REFUSE, -1, 1, "", b, unused));
  EXPECT_EQ(FIBER_ERR_BOARD_NOT_FOUND, TNFiberAdapter::GetCPInfo_Enhance(NE_UNOWNED, -1, 1, "", b, unused));
}

TEST_F(BoardQuery, EveryLookupAsksTheNeManager) {
  TNAdapterGuard guard;
  SeedNe(NE_PLAIN, 21);
  SeedNe(NE_MARK, 21);
  std::map<unsigned long, int> unused;
  struct Ask {
    unsigned long ne;
    unsigned int slot;
    const char* port;
    unsigned int rc;
    const char* name;
  };
  // Several ports of the same slots, other slots and NEs in between, and
  // answers that fail.
  const Ask asks[] = {
      {NE_PLAIN, 5, "P1", 0, "B5"},
      {NE_MARK, 7, "P1", 0, "MAIN"},
      {NE_PLAIN, 5, "P3", 0, "B5"},
      {NE_REFUSE, 1, "P1", FIBER_ERR_BOARD_NOT_FOUND, "untouched"},
      {NE_MARK, 7, "P9", 0, "MAIN"},
      {NE_PLAIN, 6, "P4", FIBER_ERR_BOARD_NOT_FOUND, "untouched"},
      {NE_REFUSE, 1, "P2", FIBER_ERR_BOARD_NOT_FOUND, "untouched"},
      {NE_PLAIN, 5, "P5", 0, "B5"},
  };
  std::vector<std::string> expected;
  for (const Ask& a : asks) expected.push_back(std::to_string(a.ne) + ":-:" + std::to_string(a.slot) + ":" + a.port);
  for (int round = 0; round < 2; ++round) {
    // A second round is told nothing by the first.
    for (const Ask& a : asks) {
      TNCPInfo b;
      b.m_strName = "untouched";
      EXPECT_EQ(a.rc, TNFiberAdapter::GetCPInfo_Enhance(a.ne, -1, a.slot, a.port, b, unused)) << a.ne << ":" << a.slot;
      EXPECT_EQ(a.name, b.m_strName) << a.ne << ":" << a.slot;
    }
    std::lock_guard<std::mutex> l(g_mutex);
    EXPECT_EQ(expected, g_asked) << "each lookup asks with its own port name";
    g_asked.clear();
  }
}

TEST_F(BoardQuery, NeTypeOfAnNeWithoutManagerStaysAsPreset) {
  const size_t mark = utiltest::Mark();
  int type = 1234;
  GetNeTypeByID(NE_UNOWNED, type);
  EXPECT_EQ(1234, type);
  EXPECT_TRUE(utiltest::Has(utiltest::Since(mark), "FIBER_TRACE: '[GetNeTypeByID] asncmd send failed!,errCode[%d]'"))
      << utiltest::LogText().substr(mark);
}

TEST_F(BoardQuery, ChoiceAmongBoards) {
  TNAdapterGuard guard;
  TNCPInfo a, c;
  a.m_ulNeID = NE_PLAIN;
  a.m_iShelfID = 2;
  a.m_ulSlotID = 3;
  a.m_strName = "A";
  c = a;
  c.m_iShelfID = -1;
  c.m_ulSlotID = 4;
  c.m_strName = "C";
  SeedNe(NE_PLAIN, 21);
  TNCPInfo out;
  EXPECT_TRUE(TNFiberAdapter::GetCPInfo_DataQuery(NE_PLAIN, 2, 3, out, {c, a}));  // exact
  EXPECT_EQ("A", out.m_strName);
  EXPECT_FALSE(TNFiberAdapter::GetCPInfo_DataQuery(NE_PLAIN, -1, 9, out, {c, a}));
  EXPECT_FALSE(TNFiberAdapter::GetCPInfo_DataQuery(NE_PLAIN, 5, 4, out, {c, a}));  // no shelf-capable type
  SeedNe(NE_PLAIN, 1382);
  out = TNCPInfo();
  EXPECT_TRUE(TNFiberAdapter::GetCPInfo_DataQuery(NE_PLAIN, -1, 9, out, {c, a}));
  EXPECT_EQ("C", out.m_strName);
  EXPECT_EQ(0u, out.m_ulSlotID);
}

TEST_F(BoardQuery, OwnerIsAskedOnlyForABoardWithAShelfThatDoesNotMatch) {
  TNAdapterGuard guard;
  SeedNe(NE_UNOWNED, 21);
  TNCPInfo noShelf, withShelf;
  noShelf.m_ulNeID = withShelf.m_ulNeID = NE_UNOWNED;
  noShelf.m_iShelfID = -1;
  noShelf.m_ulSlotID = 3;
  withShelf.m_iShelfID = 1;
  withShelf.m_ulSlotID = 4;
  const std::string asked = "VerifyTransDoPort--Failed to call NEP::GetDevOwner!ne:" + std::to_string(NE_UNOWNED);
  struct Case {
    int shelf;
    unsigned int slot;
    std::list<TNCPInfo> boards;
    bool ownerAsked;
  };
  const Case cases[] = {
      {-1, 3, {noShelf}, false},            // exact
      {-1, 9, {noShelf}, false},            // no board with a shelf
      {1, 9, {withShelf}, false},           // a shelf asked for
      {-1, 9, {noShelf, withShelf}, true},  // a board with a shelf that does not match
  };
  for (const Case& c : cases) {
    const size_t mark = utiltest::Mark();
    TNCPInfo out;
    TNFiberAdapter::GetCPInfo_DataQuery(NE_UNOWNED, c.shelf, c.slot, out, c.boards);
    EXPECT_EQ(c.ownerAsked, utiltest::Has(utiltest::Since(mark), asked)) << c.shelf << ":" << c.slot;
  }
}

}  // namespace
