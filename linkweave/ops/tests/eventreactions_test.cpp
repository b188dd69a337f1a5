// The fibre event handler's reactions to the inventory's reliable events,
// with fibres in "tFiber" and the cache (both back ends): NE, port, board
// and registered-port deletions delete the fibres on them with the deletion
// notices (net-notify 13, the change event); a port deletion marked
// "poNoNeedDelFiber", a board deletion of the NML task flags or marked
// "NoNeedDelLink" delete nothing; port renames (only with the name in the
// template, "DefaultName" for an empty name) and NE reloads reach the cached
// fibres; payloads that cannot be read change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "AsnCodec.h"
#include "FiberDBAccess.h"
#include "FiberEventHandler.h"
#include "FiberStartupFuncs.h"
#include "LinkweaveDbEnv.h"
#include "LinkweaveTestEnv.h"
#include "ReliableEventParam.h"
#include "SDHDataManager.h"
#include "SysConfReader.h"
#include "TENetNotifyMgr.h"
#include "TestDatabase.h"
#include "qcommon.h"
#include "qinventorycp.h"
#include "qinventoryfiber.h"
#include "qinventoryne.h"
#include "qinventoryport.h"

namespace {

using lwtest::Exec;

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

constexpr unsigned long kNeA = 0x300001, kNeB = 0x300002, kNeC = 0x300003;

// Collects the fibre ids of the deletion notices. Ids add up over a whole test, so an expectation
// after several events lists the fibres deleted by all of them so far.
class Deleted : public TENetNotifyListener {
 public:
  void AcceptNotify(unsigned int id, const std::list<int>& items) override {
    if (id != 13) return;
    std::lock_guard<std::mutex> lock(m);
    ids.insert(ids.end(), items.begin(), items.end());
  }
  std::vector<int> Sorted() {
    std::lock_guard<std::mutex> lock(m);
    // Sorting a copy leaves the collected order alone and frees the expectations from the order in
    // which fibres are deleted.
    std::vector<int> v = ids;
    std::sort(v.begin(), v.end());
    return v;
  }
  std::mutex m;
  std::vector<int> ids;
};

struct Handler : TNFiberEventHandler {};

// Encodes the message and hands it to a new handler directly, without the event transport. The
// code is needed twice, in the parameter and in the call, and both must agree. As each event gets
// its own handler, only tables, cache and listener carry anything from one event to the next.
template <class Msg>
int Dispatch(unsigned long code, const Msg& msg) {
  std::string body;
  AsnEncode(msg, body);
  VUDO_util::ReliableEventParam p(code, body, 1, 1);
  Handler h;
  return h.DispatchFiberEvent(code, &p);
}

// Every test starts from the same four fibres and sends events through Dispatch. It then compares
// three separate views: Rows for the table, Cached for the cache and m_deleted for the notices.
class EventReactions : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    lwtest::StartProcess();
    if (lwtest::LoadBackend(GetParam()) == nullptr) return;
    ASSERT_NO_FATAL_FAILURE(lwtest::EmptyFibreTable());
    // 1: A-B port 1, 2: A-B port 2 (board 1); 3: B-C on board 2 of B; 4: A-C sub-board 3 of board 1.
    std::vector<TELinkweave> fibers{
        Fiber(1, {kNeA, 1, -1, 1}, {kNeB, 1, -1, 1}), Fiber(2, {kNeA, 1, -1, 2}, {kNeB, 1, -1, 2}),
        Fiber(3, {kNeB, 2, -1, 1}, {kNeC, 1, -1, 1}), Fiber(4, {kNeA, 1, 3, 5}, {kNeC, 1, -1, 5})};
    // Table and cache get the same fibres because a reaction has to reach both, and a fibre
    // removed from just one of them would show up as a difference.
    ASSERT_EQ(0u, TNFiberDBAccess::CreateBatchFiber(std::list<TELinkweave>(fibers.begin(), fibers.end())));
    ASSERT_EQ(0u, pSDHDataManager->LoadRecords(fibers, {}));
    // The manager is given the address of a fixture member, so TearDown must unregister it before
    // the fixture is destroyed.
    TENetNotifyMgr::Instance()->RegisterListener(13, &m_deleted);
  }
  void TearDown() override {
    // GoogleTest runs TearDown even after SetUp has stopped early, so the manager may not be
    // there.
    if (TENetNotifyMgr::Instance() != nullptr) TENetNotifyMgr::Instance()->UnRegisterListener(&m_deleted);
    pSDHDataManager->LoadRecords({}, {});
  }
  // Short form of a port for the brace lists in SetUp: NE, slot, sub-slot, port. A sub-slot of -1
  // stands for none.
  struct End {
    unsigned long ne;
    unsigned long slot;
    int subSlot;
    unsigned long port;
  };
  static TELinkweave Fiber(int id, End a, End z) {
    TELinkweave f;
    f.m_iFiberID = id;
    f.m_strName = "F" + std::to_string(id);
    f.m_strUniqueID = "u" + std::to_string(id);
    f.m_strDN = f.m_strUniqueID;
    f.SetSrcPort(TNCPPortIndex(0, a.ne, -1, a.slot, a.subSlot, a.port));
    f.SetSnkPort(TNCPPortIndex(0, z.ne, -1, z.slot, z.subSlot, z.port));
    // Both ends start with the same name, so a rename shows exactly which end it reached.
    f.m_strSrcPortName = "old";
    f.m_strSnkPortName = "old";
    return f;
  }
  std::vector<int> Rows() {
    dao::CSqlSession s("InventoryDB");
    dao::CExecResult r;
    // The query goes to the table and not through the cache; its order by cID lets the result be
    // compared with a sorted list.
    EXPECT_TRUE(s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_ANY, "select cID from InventoryDB..tFiber order by cID",
                                       dao::no_param, r)
                    .IsOK());
    std::vector<int> out;
    while (r.FetchNextRow()) out.push_back(std::stoi(r.GetValue(0).AsText()));
    return out;
  }
  std::vector<int> Cached() {
    std::vector<int> out;
    // Only the four fibres of SetUp are looked up, so one added by a test, such as fibre 9, never
    // appears here.
    for (int id : {1, 2, 3, 4}) {
      TELinkweave f;
      if (pSDHDataManager->GetFiberbyID(id, f) == 0) out.push_back(id);
    }
    return out;
  }
  // Shelf and sub-slot are left unset, which fits the fibres whose ends have sub-slot -1.
  static void AddPort(qcommon::QAsnPortIndexList& list, unsigned long ne, unsigned long slot, unsigned long port) {
    qcommon::QAsnPortIndex* p = list.Append();
    p->oneID = 0;
    p->neID = static_cast<long long>(ne);
    p->slotID = static_cast<long long>(slot);
    p->portID = static_cast<long long>(port);
  }
  Deleted m_deleted;
};

TEST_P(EventReactions, NeDeletion) {
  qinventoryne::QAsnDelNERpt rpt;
  // kNeC is the far end of fibres 3 and 4 and the near end of none, so this shows that one end on
  // the deleted NE is enough.
  rpt.neID = static_cast<long long>(kNeC);
  EXPECT_EQ(0, Dispatch(FIBER_EVENT_NE_DELETE, rpt));
  EXPECT_EQ((std::vector<int>{1, 2}), Rows());
  EXPECT_EQ((std::vector<int>{1, 2}), Cached());
  EXPECT_EQ((std::vector<int>{3, 4}), m_deleted.Sorted());
}

TEST_P(EventReactions, PortDeletionAndItsMark) {
  qinventoryport::QAsnDelPortRpt keep;
  // This is fibre 1's port. The unmarked report below names it again and does delete the fibre, so
  // the mark alone makes the difference.
  AddPort(keep.portIndexList, kNeA, 1, 1);
  *keep.poNoNeedDelFiber.GetOrCreate() = true;
  EXPECT_EQ(0, Dispatch(FIBER_EVENT_PORT_DELETE, keep));
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), Rows());

  qinventoryport::QAsnDelPortRpt del;
  AddPort(del.portIndexList, kNeA, 1, 1);
  // Slot 2 on kNeB leads to fibre 3. Fibre 1 also ends at port 1 of kNeB, but in slot 1, so slot
  // and port have to match together.
  AddPort(del.portIndexList, kNeB, 2, 1);
  EXPECT_EQ(0, Dispatch(FIBER_EVENT_PORT_DELETE, del));
  EXPECT_EQ((std::vector<int>{2, 4}), Rows());
  EXPECT_EQ((std::vector<int>{1, 3}), m_deleted.Sorted());

  // This event carries a bare list of port indexes and no report around it. Slot 1, port 2 on kNeB
  // is the far end of fibre 2, which leaves fibre 4.
  qcommon::QAsnPortIndexList reg;
  AddPort(reg, kNeB, 1, 2);
  EXPECT_EQ(0, Dispatch(FIBER_EVENT_PORT_REG_ENABLE, reg));
  EXPECT_EQ((std::vector<int>{4}), Rows());
  EXPECT_EQ((std::vector<int>{4}), Cached());
}

TEST_P(EventReactions, BoardDeletion) {
  // Builds a report for slot 1 of kNeA, which differs from case to case only in the sub-slot and
  // in the marks added afterwards.
  auto report = [](int subSlot) {
    qinventorycp::QAsnBatchDelCPRpt rpt;
    qcommon::QAsnCPIndex* cp = rpt.cpIndexList.Append();
    cp->oneID = 0;
    cp->neID = static_cast<long long>(kNeA);
    cp->slotID = 1;
    *cp->subSlotID.GetOrCreate() = subSlot;
    return rpt;
  };
  // Sub-slot -1 is the same int as the converted 0xFFFFFFFF further down, so this names the whole
  // board. Without a mark that report deletes fibres 1 and 2, so their survival here is due to the
  // task flag.
  qinventorycp::QAsnBatchDelCPRpt nml = report(-1);
  *nml.taskFlag.GetOrCreate() = "NML_SDH_1089_FOR_Murlo";
  EXPECT_EQ(0, Dispatch(FIBER_EVENT_CP_DELETE, nml));
  qinventorycp::QAsnBatchDelCPRpt marked = report(-1);
  qcommon::QAsnNameAndValueString* a = marked.exAttribList.GetOrCreate()->Append();
  a->name = "NoNeedDelLink";
  a->value = "1";
  EXPECT_EQ(0, Dispatch(FIBER_EVENT_CP_DELETE, marked));
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), Rows());

  // The sub-board 3 of board 1 carries fibre 4 only.
  EXPECT_EQ(0, Dispatch(FIBER_EVENT_CP_DELETE, report(3)));
  // Fibres 1 and 2 are on the same board but have no sub-slot, so deleting the sub-board must
  // spare them.
  EXPECT_EQ((std::vector<int>{1, 2, 3}), Rows());
  // The whole board (sub-slot 0xFFFFFFFF) carries 1 and 2.
  EXPECT_EQ(0, Dispatch(FIBER_EVENT_CP_DELETE, report(static_cast<int>(0xFFFFFFFF))));
  // Fibre 4 went with the sub-board before, so this step tells nothing about whether a whole-board
  // deletion takes fibres on sub-boards too.
  EXPECT_EQ((std::vector<int>{3}), Rows());
  EXPECT_EQ((std::vector<int>{1, 2, 4}), m_deleted.Sorted());
}

TEST_P(EventReactions, PortRenames) {
  auto rename = [](const std::string& name, bool inTemplate, const char* defaultName) {
    qinventoryport::QAsnSetPortInfoReq req;
    qinventoryport::QAsnPortInfo* info = req.portInfoList.Append();
    // Slot 1, port 2 on kNeA is the source end of fibre 2, the fibre that srcName reads.
    qcommon::QAsnPortIndex* idx = info->portIndex.get();
    idx->oneID = 0;
    idx->neID = static_cast<long long>(kNeA);
    idx->slotID = 1;
    idx->portID = 2;
    info->name = name;
    if (defaultName != nullptr) {
      qcommon::QAsnNameAndValueString* a = info->exAttribList.GetOrCreate()->Append();
      a->name = "DefaultName";
      a->value = defaultName;
    }
    // Creating the template's name makes it present, and that presence is what lets the rename
    // through.
    if (inTemplate) req.attrTemplate.GetOrCreate()->name.GetOrCreate();
    return req;
  };
  auto srcName = [] {
    TELinkweave f;
    EXPECT_EQ(0u, pSDHDataManager->GetFiberbyID(2, f));
    // Both names are returned so that the unchanged "old" of the far end proves the rename stayed
    // on its own port.
    return f.m_strSrcPortName + "/" + f.m_strSnkPortName;
  };
  EXPECT_EQ(0, Dispatch(FIBER_EVENT_PORT_MODIFY, rename("LINE-2", false, nullptr)));
  EXPECT_EQ("old/old", srcName());
  EXPECT_EQ(0, Dispatch(FIBER_EVENT_PORT_MODIFY, rename("LINE-2", true, nullptr)));
  EXPECT_EQ("LINE-2/old", srcName());
  EXPECT_EQ(0, Dispatch(FIBER_EVENT_PORT_MODIFY, rename("", true, "P2-default")));
  EXPECT_EQ("P2-default/old", srcName());
}

TEST_P(EventReactions, UnreadablePayloadsChangeNothing) {
  for (unsigned long code :
       {FIBER_EVENT_NE_DELETE, FIBER_EVENT_PORT_DELETE, FIBER_EVENT_CP_DELETE, FIBER_EVENT_PORT_REG_ENABLE,
        FIBER_EVENT_PORT_MODIFY, FIBER_EVENT_NE_RELOAD, FIBER_EVENT_ONE_DELETE}) {
    // The body is plain text and no encoded message. The handler still answers 0, so its return
    // value does not tell whether anything was changed.
    VUDO_util::ReliableEventParam p(code, "not a message", 1, 1);
    Handler h;
    EXPECT_EQ(0, h.DispatchFiberEvent(code, &p)) << code;
  }
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), Rows());
  // An NE reload without the inventory leaves the names as they are.
  qcommon::QAsnNEIDList reload;
  *reload.Append() = static_cast<long long>(kNeA);
  EXPECT_EQ(0, Dispatch(FIBER_EVENT_NE_RELOAD, reload));
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), Cached());
}

// Microwave links without the NE managers: a link without a level keeps it
// (its ports' levels cannot be read); a hybrid work mode stores the link as
// it is; another mode whose far end cannot be read changes nothing.
TEST_P(EventReactions, MicrowaveLinksWithoutTheNeManagers) {
  // The port id has 0xB in its upper 16 bits and 1 in the lower, while the work mode reports below
  // send just 1.
  TELinkweave mw = Fiber(9, {kNeA, 2, -1, 0xB0001}, {kNeB, 2, -1, 0xB0001});
  mw.m_usType = ns_utilmib::FIBER_TYPE_MICROWAVE;
  mw.m_iLevel = 0;
  ASSERT_EQ(0u, TNFiberDBAccess::CreateFiber(mw));
  // AddFiber puts the link beside the four cached fibres; LoadRecords would replace them.
  ASSERT_EQ(0u, pSDHDataManager->AddFiber(mw));
  EXPECT_EQ(0, RefreshMicroLinkLevel());
  TELinkweave f;
  ASSERT_EQ(0u, pSDHDataManager->GetFiberbyID(9, f));
  EXPECT_EQ(0, f.m_iLevel);
  for (long long mode : {0xE005LL, 0xF064LL}) {
    qinventoryfiber::QAsnQMRWorkModeChgRpt rpt;
    qinventoryfiber::QAsnQMRWorkModeInfo* e = rpt.qmrWorkModeInfoList.Append();
    e->portIndex->neID = static_cast<long long>(kNeA);
    e->portIndex->slotID = 2;
    e->portIndex->portID = 1;
    e->qmrWorkMode = mode;
    EXPECT_EQ(0, Dispatch(FIBER_EVENT_WORK_MODE, rpt));
    ASSERT_EQ(0u, pSDHDataManager->GetFiberbyID(9, f));
    // Both modes must leave level and state at 0 in the cache. The table row is not read back
    // here.
    EXPECT_EQ(0, f.m_iLevel) << mode;
    EXPECT_EQ(0, f.m_ucState) << mode;
  }
}

// Runs every test once per back end; the name reaches LoadBackend through GetParam.
INSTANTIATE_TEST_SUITE_P(Backends, EventReactions, ::testing::ValuesIn(tolva_test::DbBackendNames()));

}  // namespace
