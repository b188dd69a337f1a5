// Fibres on NEs: which NEs take part in creating and deleting a fibre (the
// inventory's fibre-synchronisation and NE-side-creation answers of the test
// network), what reaches the inventory, the fibres the NEs then hold, the
// failures passed on and the end text of error entries (both back ends).
#include <gtest/gtest.h>

#include "AdapterTestEnv.h"
#include "FiberOnNE.h"
#include "FiberOperLog.h"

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
  // A ONE shelf of a shelf-capable type would carry "Shelf<n>-"; the ADM type is not one.
  out = "before";
  BuildFiberEndsText(AdmPort(NE_UNKNOWN, 2), AdmPort(NE_B, 1), out);
  EXPECT_EQ("before", out);  // an NE that cannot be read: unchanged
  FiberLangRes::Clear();
}

ADAPTER_BOTH_BACKENDS(OnNE);

}  // namespace
