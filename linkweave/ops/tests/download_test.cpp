// The NE download commands (11536342 inside single NEs, 11536343 between the
// NEs of a list) through the process's command framework, against the host
// inventory module's NE-side fibres on both back ends; and the ids of the
// cached fibres of one NE.
#include "AdapterTestEnv.h"
#include <algorithm>

#include "AsnCodec.h"
#include "FiberCreate.h"
#include "LinkweaveTestEnv.h"
#include "OnNeUsers.h"
#include "SDHDataManager.h"
#include "ZetoErrorCode.h"
#include "qinventoryfiber.h"

namespace {

using adaptertest::AdmPort;
using adaptertest::NE_A;
using adaptertest::NE_B;
using ns_utilmib::TELinkweave;

TELinkweave Fibre(int id, const ns_utilmib::TNCPPortIndex& a, const ns_utilmib::TNCPPortIndex& z) {
  TELinkweave f;
  f.m_iFiberID = id;
  f.m_strName = "D" + std::to_string(id);
  f.m_usType = ns_utilmib::FIBER_TYPE_FIBER;
  f.SetSrcPort(a);
  f.SetSnkPort(z);
  return f;
}

qinventoryfiber::QAsnDownloadFiberRsp Download(unsigned long code, const std::vector<unsigned long>& nes) {
  qinventoryfiber::QAsnDownloadFiberReq req;
  req.userID = 1;
  for (unsigned long ne : nes) req.neIDList.Append()->Set(static_cast<long long>(ne));
  std::string body;
  AsnEncode(req, body);
  qinventoryfiber::QAsnDownloadFiberRsp rsp;
  CmdMSG* answer = lwtest::Send(code, body);
  EXPECT_NE(nullptr, answer);
  if (answer == nullptr) return rsp;
  EXPECT_EQ(ZETO_SUCCESS, ZetoMsgGetErrorCode(answer)) << code;
  AsnDecode(rsp, std::string(reinterpret_cast<const char*>(answer->Body()), answer->BodyLen()));
  delete answer;
  return rsp;
}

size_t FibresOnNe(unsigned long ne) {
  std::list<PairPort> pairs;
  EXPECT_EQ(0u, TNFiberAdapter::QueryFiberOnNe(ne, pairs));
  return pairs.size();
}

class FiberDownload : public adaptertest::AdapterTest {
 protected:
  static void SetUpTestSuite() { lwtest::StartProcess(); }
  void SetUp() override {
    adaptertest::AdapterTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    SDHDataManager* cache = SDHDataManager::Instance();
    cache->LoadRecords({Fibre(1, AdmPort(NE_A, 1), AdmPort(NE_A, 2)),   // inside NE_A
                        Fibre(2, AdmPort(NE_A, 3), AdmPort(NE_B, 3)),   // between NE_A and NE_B
                        Fibre(3, AdmPort(NE_B, 1), AdmPort(NE_B, 2)),   // inside NE_B
                        Fibre(4, AdmPort(NE_A, 9), AdmPort(NE_A, 8))},  // ports that do not exist
                       {});
  }
};

TEST_P(FiberDownload, IntraAndInterNeFibresGoToTheirNes) {
  const size_t onA = FibresOnNe(NE_A), onB = FibresOnNe(NE_B);
  // Inside NE_A: fibre 1 is written, fibre 4 fails and is listed.
  qinventoryfiber::QAsnDownloadFiberRsp rsp = Download(11536342, {NE_A});
  EXPECT_EQ(0x42008121, static_cast<long long>(rsp.errInfo->result));
  ASSERT_EQ(1u, rsp.fiberErrorList.size());
  EXPECT_EQ(4, static_cast<long long>(rsp.fiberErrorList.First()->fiberlink->fiberPhyID));
  EXPECT_FALSE(rsp.fiberErrorList.First()->errInfo->isSuccess.Value());
  EXPECT_EQ(onA + 1, FibresOnNe(NE_A));
  EXPECT_EQ(onB, FibresOnNe(NE_B));  // fibre 3 is inside an NE not listed
  // Between NE_A and NE_B: fibre 2 only.
  rsp = Download(11536343, {NE_A, NE_B});
  EXPECT_EQ(0, static_cast<long long>(rsp.errInfo->result));
  EXPECT_EQ(0u, rsp.fiberErrorList.size());
  EXPECT_EQ(onA + 2, FibresOnNe(NE_A));
  EXPECT_EQ(onB + 1, FibresOnNe(NE_B));
}

TEST_P(FiberDownload, EmptyListsAndFailures) {
  const size_t onA = FibresOnNe(NE_A);
  qinventoryfiber::QAsnDownloadFiberRsp rsp = Download(11536342, {});
  EXPECT_EQ(0, static_cast<long long>(rsp.errInfo->result));
  rsp = Download(11536343, {NE_A});  // one NE: nothing between NEs
  EXPECT_EQ(0, static_cast<long long>(rsp.errInfo->result));
  EXPECT_EQ(onA, FibresOnNe(NE_A));
  // Every fibre fails: only fibre 4 inside NE_A when fibre 1's ports are gone.
  SDHDataManager::Instance()->LoadRecords({Fibre(4, AdmPort(NE_A, 9), AdmPort(NE_A, 8))}, {});
  rsp = Download(11536342, {NE_A});
  EXPECT_EQ(0x42008120, static_cast<long long>(rsp.errInfo->result));
  EXPECT_EQ(1u, rsp.fiberErrorList.size());
}

// A token that does not verify is not served and its answer is left as it
// is; a user without the right, or not managing the listed NEs, is answered
// with the refusal; neither writes on the NEs.
TEST_P(FiberDownload, CallersNotServedWriteNothing) {
  lwtest::OnNeUsers users;
  const size_t onA = FibresOnNe(NE_A), onB = FibresOnNe(NE_B);
  struct Case {
    const char* what;
    std::string token;
    bool answered;
  };
  for (const Case& c : std::vector<Case>{
           {"a token that is no token", "not-a-token", false},
           {"no right", users.Token("dn-" + GetParam(), false, {NE_A, NE_B}), true},
           {"NE_B not managed", users.Token("dh-" + GetParam(), true, {NE_A}), true},
       }) {
    for (unsigned long code : {11536342ul, 11536343ul}) {
      qinventoryfiber::QAsnDownloadFiberReq req;
      req.userID = 1;
      req.neIDList.Append()->Set(static_cast<long long>(NE_A));
      req.neIDList.Append()->Set(static_cast<long long>(NE_B));
      qinventoryfiber::QAsnDownloadFiberRsp rsp;
      EXPECT_EQ(0u, lwtest::Call(code, req, c.token, rsp)) << c.what << " " << code;
      if (c.answered) {
        EXPECT_NE(0, static_cast<long long>(rsp.errInfo->result)) << c.what << " " << code;
      } else {
        EXPECT_EQ(0, static_cast<long long>(rsp.errInfo->result)) << c.what << " " << code;
      }
      EXPECT_EQ(0u, rsp.fiberErrorList.size()) << c.what << " " << code;
    }
  }
  EXPECT_EQ(onA, FibresOnNe(NE_A));
  EXPECT_EQ(onB, FibresOnNe(NE_B));
}

TEST_P(FiberDownload, FibreIdsOfAnNe) {
  std::vector<int> ids{99};
  EXPECT_EQ(0u, GetFiberIDsByNE(NE_A, ids));
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ((std::vector<int>{1, 2, 4}), ids);
  EXPECT_EQ(0u, GetFiberIDsByNE(NE_B, ids));
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ((std::vector<int>{2, 3}), ids);
  // An NE without fibres: none, and success.
  EXPECT_EQ(0u, GetFiberIDsByNE(0x3FFFFF, ids));
  EXPECT_TRUE(ids.empty());
}

ADAPTER_BOTH_BACKENDS(FiberDownload);

}  // namespace
