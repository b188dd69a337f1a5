// Fibres on NEs: which NEs take part in creating and deleting a fibre (the
// inventory's fibre-synchronisation and NE-side-creation answers of the test
// network), what reaches the inventory, the fibres the NEs then hold, the
// failures passed on and the end text of error entries (both back ends).
#include <gtest/gtest.h>

#include "AdapterTestEnv.h"
#include "AsnCodec.h"
#include "AsnFiberNeSide.h"
#include "CmdMSG.h"
#include "FiberCmdHandlers.h"
#include "FiberOnNE.h"
#include "FiberOperLog.h"
#include "LinkweaveTestEnv.h"
#include "OnNeUsers.h"
#include "VUDOProgress.h"
#include "ZETOCheckAccess.h"
#include "ZetoSecStore.h"
#include "ZetoTask.h"
#include "asnglobal.h"

namespace {

using namespace adaptertest;

using OnNE = AdapterTest;

// Ports of the test network: NE_A and NE_B synchronise and create on the NE
// side, NE_M synchronises only, NE_P does neither.
TNCPPortIndex MwPort(unsigned long n) { return TNCPPortIndex(0, NE_M, -1, 1, -1, n, "IF" + std::to_string(n)); }
TNCPPortIndex PlainPort() { return TNCPPortIndex(0, NE_P, -1, 2, -1, 1, "P1"); }

size_t OnNe(unsigned long ne) {
  std::list<PairPort> pairs;
  EXPECT_EQ(0u, TNFiberAdapter::QueryFiberOnNe(ne, pairs));
  return pairs.size();
}

TEST_P(OnNE, WhoTakesPart) {
  struct Case {
    const char* what;
    TNCPPortIndex src, snk;
    bool sent;
    unsigned long answer;  // the inventory's answer when sent
  };
  const std::vector<Case> cases{
      {"same NE, synchronising", AdmPort(NE_A, 1), AdmPort(NE_A, 2), true, 0},
      // Sent although the NE creates no fibres on its side; the inventory's
      // refusal comes back.
      {"same NE, synchronising without NE-side creation", MwPort(1), MwPort(2), true, FIA_ERR_NOT_SUPPORTED},
      {"two NEs, both synchronising and creating", AdmPort(NE_A, 3), AdmPort(NE_B, 3), true, 0},
      {"two NEs, one without NE-side creation", AdmPort(NE_B, 1), MwPort(1), false, 0},
      {"two NEs, one not synchronising", AdmPort(NE_B, 2), PlainPort(), false, 0},
  };
  for (const Case& c : cases) {
    m_c->Reset();
    const TESingleReturn r = CreateFiberOnNE(c.src, c.snk);
    EXPECT_EQ(c.answer, r.m_ulResult) << c.what;
    EXPECT_EQ(c.sent ? 1u : 0u, m_c->pairsOf["CreateFiberFromNE"].size()) << c.what;
  }
  EXPECT_EQ(2u, OnNe(NE_A));  // A1-A2 and A3-B3
  EXPECT_EQ(0u, OnNe(NE_M));
  for (const Case& c : cases) {
    m_c->Reset();
    const TESingleReturn r = DeleteFiberOnNE(c.src, c.snk);
    EXPECT_EQ(0u, r.m_ulResult) << c.what;
    EXPECT_EQ(c.sent ? 1u : 0u, m_c->pairsOf["DeleteFiberFromNE"].size()) << c.what;
  }
  EXPECT_EQ(0u, OnNe(NE_A));
  EXPECT_EQ(0u, OnNe(NE_M));
}

TEST_P(OnNE, FailuresAndAMissingInterface) {
  // A port the NE does not have: the inventory's refusal comes back.
  EXPECT_NE(0u, CreateFiberOnNE(AdmPort(NE_A, 1), AdmPort(NE_A, 9)).m_ulResult);
  // The capability query fails: its code, nothing sent.
  m_c->Fail("IsNeSupportFiberSync", 0x4F0000AA);
  m_c->Reset();
  m_c->Fail("IsNeSupportFiberSync", 0x4F0000AA);
  EXPECT_EQ(0x4F0000AAu, CreateFiberOnNE(AdmPort(NE_A, 1), AdmPort(NE_B, 1)).m_ulResult);
  EXPECT_EQ(0x4F0000AAu, DeleteFiberOnNE(AdmPort(NE_A, 1), AdmPort(NE_B, 1)).m_ulResult);
  EXPECT_EQ(0, m_c->Calls("CreateFiberFromNE") + m_c->Calls("DeleteFiberFromNE"));
  m_c->Reset();
  // Without the inventory nothing is done and creation succeeds.
  HideInterface(true);
  EXPECT_EQ(0u, CreateFiberOnNE(AdmPort(NE_A, 1), AdmPort(NE_B, 1)).m_ulResult);
  HideInterface(false);
  EXPECT_EQ(0, m_c->Calls("CreateFiberFromNE"));
}

TEST_P(OnNE, EndsText) {
  FiberLangRes::Clear();
  FiberLangRes::SetResStr("CIRCUIT_SOURCETP", "Source");
  FiberLangRes::SetResStr("CIRCUIT_SINKTP", "Sink");
  FiberLangRes::SetResStr("CIRCUIT_SYMBOL_COLON", ":");
  FiberLangRes::SetResStr("CIRCUIT_SYMBOL_COMMA", ", ");
  std::string out = "before";
  BuildFiberEndsText(AdmPort(NE_A, 2), TNCPPortIndex(0, NE_B, -1, 7, -1, 1), out);
  // A board that cannot be read is shown by its slot number.
  EXPECT_EQ("Source:ADM-A-1-SL16-2, Sink:ADM-B-7-1", out);
  // A combined slot carries the shelf in its upper half; the board is read
  // with that shelf, as with the end's own.
  out = "before";
  BuildFiberEndsText(TNCPPortIndex(ONE, SHELF3, -1, (3UL << 16) | 5, -1, 1), TNCPPortIndex(ONE, SHELF3, 3, 5, -1, 2),
                     out);
  EXPECT_EQ("Source:North-3-5-OAU-1, Sink:North-3-5-OAU-2", out);
  // A ONE shelf of a shelf-capable type would carry "Shelf<n>-"; the ADM type is not one.
  out = "before";
  BuildFiberEndsText(AdmPort(NE_UNKNOWN, 2), AdmPort(NE_B, 1), out);
  EXPECT_EQ("before", out);  // an NE that cannot be read: unchanged
  FiberLangRes::Clear();
}

template <class Rsp>
Rsp Command(unsigned long code, const AsnType& req, const std::string& token) {
  Rsp rsp;
  EXPECT_EQ(0u, lwtest::Call(code, req, token, rsp));
  return rsp;
}

void AddEntry(asnfiber::AsnNEFiberList& list, int fake, const TNCPPortIndex& a, const TNCPPortIndex& z) {
  asnfiber::AsnNEFiber* e = list.Append();
  e->fakeID = fake;
  e->srcNe = static_cast<long>(a.m_ulNeID);
  e->srcShelf = a.m_iShelfID;
  e->srcBid = static_cast<long>(a.m_ulSlotID);
  e->srcPid = static_cast<long>(a.m_ulPortID);
  e->dstNe = static_cast<long>(z.m_ulNeID);
  e->dstShelf = z.m_iShelfID;
  e->dstBid = static_cast<long>(z.m_ulSlotID);
  e->dstPid = static_cast<long>(z.m_ulPortID);
}

std::vector<int> Fakes(const asnfiber::AsnNEFiberList& list) {
  std::vector<int> out;
  for (const asnfiber::AsnNEFiber& e : list) out.push_back(static_cast<int>(e.fakeID.Value()));
  return out;
}

// Before the process's progress manager starts (this test runs ahead of
// the ones that start it), a create batch ends after its first entry: the
// entries not processed count as failed, so the answer is no success, and no
// progress 100 follows.
TEST_P(OnNE, CreateBatchCutShortWithoutAProgressManager) {
  ASSERT_EQ(nullptr, VUDO_util::ProgressMgr::Instance()) << "needs a process whose progress manager has not started";
  lwtest::StartProcess();
  lwtest::OnNeUsers users;
  const std::string ann = users.Token("ann-" + GetParam(), true, {NE_A, NE_B, NE_P});
  asnfiber::AsnCreateFiberOnNEReq create;
  create.missionID = 6;
  AddEntry(create.neFiberList, 41, AdmPort(NE_B, 2), PlainPort());  // nothing to do on the NEs: success
  AddEntry(create.neFiberList, 42, AdmPort(NE_B, 3), PlainPort());  // not reached
  auto created = Command<asnfiber::AsnCreateFiberOnNERsp>(11534930, create, ann);
  EXPECT_EQ((std::vector<int>{41}), Fakes(created.createSuccessFiberList));
  EXPECT_EQ(0u, created.createFailedFiberList.Count());
  ASSERT_NE(nullptr, created.result->result.get());
  EXPECT_EQ(0x42008121, created.result->result.get()->Value());
}

// The two commands as a client sends them (this process serves the module's
// command table), with the token of a user who manages the NEs.
TEST_P(OnNE, CreateAndDeleteCommands) {
  lwtest::StartProcess();
  // The progress manager, as the host process starts it.
  ASSERT_EQ(0, VUDO_util::InitProgressTask(246));
  lwtest::OnNeUsers users;
  const std::string ann = users.Token("ann-" + GetParam(), true, {NE_A, NE_B, NE_P});
  asnfiber::AsnCreateFiberOnNEReq create;
  create.userID = 1;
  create.missionID = 5;
  AddEntry(create.neFiberList, 11, AdmPort(NE_A, 1), AdmPort(NE_B, 1));  // created on both NEs
  AddEntry(create.neFiberList, 12, AdmPort(NE_A, 2), AdmPort(NE_A, 9));  // no such port: refused
  AddEntry(create.neFiberList, 13, AdmPort(NE_B, 2), PlainPort());       // nothing to do: success
  auto created = Command<asnfiber::AsnCreateFiberOnNERsp>(11534930, create, ann);
  EXPECT_EQ((std::vector<int>{11, 13}), Fakes(created.createSuccessFiberList));
  EXPECT_EQ((std::vector<int>{12}), Fakes(created.createFailedFiberList));
  ASSERT_NE(nullptr, created.result->result.get());
  EXPECT_EQ(0x42008121, created.result->result.get()->Value());
  ASSERT_EQ(1u, created.result->errList.Count());
  EXPECT_NE(0, created.result->errList.At(0)->errCode.Value());
  EXPECT_EQ(1u, OnNe(NE_A));

  // The delete echo keeps the request's shelves; every entry failing: 0x42008120.
  asnfiber::AsnDeleteFiberOnNEReq del;
  AddEntry(del.neFiberList, 21, AdmPort(NE_A, 1), AdmPort(NE_B, 1));
  auto deleted = Command<asnfiber::AsnDeleteFiberOnNERsp>(11534931, del, ann);
  EXPECT_EQ((std::vector<int>{21}), Fakes(deleted.deleteSuccessFiberList));
  EXPECT_EQ(-1, deleted.deleteSuccessFiberList.At(0)->srcShelf.Value());
  EXPECT_EQ(0, deleted.result->result.get()->Value());
  EXPECT_EQ(0u, OnNe(NE_A));

  asnfiber::AsnCreateFiberOnNEReq bad;
  AddEntry(bad.neFiberList, 31, AdmPort(NE_A, 8), AdmPort(NE_A, 9));
  auto refused = Command<asnfiber::AsnCreateFiberOnNERsp>(11534930, bad, ann);
  EXPECT_EQ(0x42008120, refused.result->result.get()->Value());
  EXPECT_EQ(0, refused.createFailedFiberList.At(0)->srcShelf.Value());  // the create echo has shelf 0

  // No entries: 0 and empty lists.
  auto empty = Command<asnfiber::AsnCreateFiberOnNERsp>(11534930, asnfiber::AsnCreateFiberOnNEReq(), ann);
  EXPECT_EQ(0, empty.result->result.get()->Value());
  EXPECT_EQ(0u, empty.createSuccessFiberList.Count() + empty.createFailedFiberList.Count());
}

// The commands write on NEs: a request needs a valid token, the user's right
// and every end NE managed; a refused request sends nothing. The refusals are
// the right check's codes: 0x42000042 for a task serving no request,
// 0x42005079 for nobody (no token from a client, a token that does not
// verify) and for a user without the right.
TEST_P(OnNE, CommandsCheckTokenRightAndNEs) {
  lwtest::StartProcess();
  ASSERT_EQ(0, VUDO_util::InitProgressTask(246));
  lwtest::OnNeUsers users;
  enum class Way { kCommand, kNoRequest, kClientWithoutToken };
  struct Case {
    const char* what;
    Way way;
    std::string token;
    long result;
  };
  for (const Case& c : std::vector<Case>{
           {"a task serving no request", Way::kNoRequest, "", 0x42000042},
           {"a client message without a token", Way::kClientWithoutToken, "", 0x42005079},
           // Nobody: a token that does not verify (a message of this
           // process without a token is a server process's).
           {"a token that does not verify", Way::kCommand, "not-a-token", 0x42005079},
           {"no right", Way::kCommand, users.Token("ben-" + GetParam(), false, {NE_A, NE_B}), 0x42005079},
           // The managed-NE check lists no unmanaged id: fewer managed
           // ids than asked for.
           {"the sink NE not managed", Way::kCommand, users.Token("cid-" + GetParam(), true, {NE_A}), 0x42005079},
       }) {
    m_c->Reset();
    asnfiber::AsnCreateFiberOnNEReq create;
    AddEntry(create.neFiberList, 1, AdmPort(NE_A, 1), AdmPort(NE_B, 1));
    asnfiber::AsnDeleteFiberOnNEReq del;
    AddEntry(del.neFiberList, 1, AdmPort(NE_A, 1), AdmPort(NE_B, 1));
    asnfiber::AsnCreateFiberOnNERsp created;
    asnfiber::AsnDeleteFiberOnNERsp deleted;
    if (c.way == Way::kCommand) {
      created = Command<asnfiber::AsnCreateFiberOnNERsp>(11534930, create, c.token);
      deleted = Command<asnfiber::AsnDeleteFiberOnNERsp>(11534931, del, c.token);
    } else {
      // The handlers called as the framework calls them, with a task whose
      // request is missing or comes from a client without a token.
      for (unsigned long code : {11534930ul, 11534931ul}) {
        CmdMSG* m = nullptr;
        if (c.way == Way::kClientWithoutToken) {
          m = lwtest::ClientMessage(code, code == 11534930 ? static_cast<const AsnType&>(create) : del, "");
          ZetoMsgOrigin remote;
          remote.kind = ZETO_ORIGIN_REMOTE;
          ZetoMsgSetOrigin(m, remote);
        }
        {
          ZetoGnlTask task(nullptr, "ZetoGnlTask");
          if (m != nullptr) task.SetCurrMsg(m);
          if (code == 11534930)
            OnCreateFiberOnNE(&create, &created, &task);
          else
            OnDeleteFiberOnNE(&del, &deleted, &task);
        }
        delete m;
      }
    }
    for (const AsnErrInfoReturn* r : {created.result.get(), deleted.result.get()}) {
      ASSERT_NE(nullptr, r->result.get()) << c.what;
      EXPECT_EQ(c.result, r->result.get()->Value()) << c.what;
    }
    EXPECT_EQ(0u, created.createSuccessFiberList.Count() + deleted.deleteSuccessFiberList.Count()) << c.what;
    EXPECT_EQ(0, m_c->Calls("CreateFiberFromNE") + m_c->Calls("DeleteFiberFromNE")) << c.what;
  }
}

// The operation log of an entry names the token's user when a client sends
// the command, whatever user the request names; a server process's request
// (a message of this process without a token) is logged under the user it
// names.
TEST_P(OnNE, OperationLogNamesTheCallersUser) {
  lwtest::StartProcess();
  lwtest::OnNeUsers users;
  const std::string ann = users.Token("ann-" + GetParam(), true, {NE_A, NE_B, NE_P});
  const std::string ben = users.Token("ben-" + GetParam(), false, {NE_A, NE_B});
  unsigned int annId = 0, benId = 0;
  ASSERT_EQ(0, ZETOCheckAccess::getUserIDfromToken(ann, annId));
  ASSERT_EQ(0, ZETOCheckAccess::getUserIDfromToken(ben, benId));
  struct Case {
    const char* what;
    std::string token;
    unsigned int requestUser;
    std::string logged, notLogged;
  };
  for (const Case& c : std::vector<Case>{
           {"a client naming another user", ann, benId, "ann-" + GetParam(), "ben-" + GetParam()},
           {"a server process naming a user", "", benId, "ben-" + GetParam(), "ann-" + GetParam()},
       }) {
    const size_t logged = lwtest::AuditRecordsOf(c.logged), notLogged = lwtest::AuditRecordsOf(c.notLogged);
    asnfiber::AsnDeleteFiberOnNEReq del;
    del.userID = static_cast<long>(c.requestUser);
    AddEntry(del.neFiberList, 51, AdmPort(NE_B, 2), PlainPort());  // nothing to do on the NEs: success
    auto deleted = Command<asnfiber::AsnDeleteFiberOnNERsp>(11534931, del, c.token);
    ASSERT_NE(nullptr, deleted.result->result.get()) << c.what;
    EXPECT_EQ(0, deleted.result->result.get()->Value()) << c.what;
    EXPECT_EQ(logged + 1, lwtest::AuditRecordsOf(c.logged)) << c.what;
    EXPECT_EQ(notLogged, lwtest::AuditRecordsOf(c.notLogged)) << c.what;
  }
}

ADAPTER_BOTH_BACKENDS(OnNE);

}  // namespace
