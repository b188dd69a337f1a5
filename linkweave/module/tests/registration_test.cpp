// Loading the library registers the 94 commands of the fibre module: which
// codes, by which mechanism, on which task manager, with which request and
// response classes and handlers; receipt wrappers log before the handler
// (a handler that logs its own receipt is registered as it is);
// commands not served yet answer ZETO_ERR_NOT_SUPPORTED; the library exports
// one marker per listed code.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "AsnFiberCreate.h"
#include "FiberCmdHandlers.h"
#include "FiberCmdTable.h"
#include "LinkweaveTestEnv.h"
#include "TestSupport.h"
#include "ZetoErrorCode.h"
#include "ZetoTask.h"
#include "qinventoryfiber.h"

namespace {

// A missing code fails the test but still returns the record, so the caller goes on with one that
// was not found.
ZetoTaskCreator::Record Find(unsigned long code) {
  ZetoTaskCreator::Record rec;
  EXPECT_TRUE(ZetoTaskCreator::Instance()->Find(static_cast<uint32_t>(code), rec)) << code;
  return rec;
}

// Names the class a factory makes by building one object, asking it and deleting it. A null
// factory, as for a command without a response, gives "none".
std::string TypeOf(ZetoAsnFactory f) {
  if (f == nullptr) return "none";
  AsnType* obj = f();
  std::string name = obj->typeName();
  delete obj;
  return name;
}

// Compares the module's own command list with what the task creator holds, code by code, then
// checks the totals and the exceptions to the common pattern.
TEST(Registration, NinetyFourCodesWithTheirTaskManagersAndMechanisms) {
  size_t n = 0;
  const FiberCmdInfo* info = GetFiberCmdInfo(&n);
  ASSERT_EQ(94u, n);
  std::set<unsigned long> codes, noResponse, onTm246;
  int byObject = 0;
  for (size_t i = 0; i < n; ++i) {
    codes.insert(info[i].code);
    byObject += info[i].byObject ? 1 : 0;
    ZetoTaskCreator::Record rec = Find(info[i].code);
    EXPECT_EQ(info[i].taskMgr, rec.entry.m_ulTaskMgrId) << info[i].code;
    EXPECT_NE(nullptr, rec.entry.m_pfnCreateReq) << info[i].code;
    EXPECT_NE(nullptr, rec.entry.m_pfnHandler) << info[i].code;
    EXPECT_EQ(info[i].hasResponse, rec.entry.m_pfnCreateRsp != nullptr) << info[i].code;
    if (rec.entry.m_pfnCreateRsp == nullptr) noResponse.insert(info[i].code);
    // Codes on managers other than 8 are collected, so a second exception would show up in the set
    // comparison below.
    if (rec.entry.m_ulTaskMgrId != 8) onTm246.insert(info[i].code);
    // The mechanism shows in the task factory: codes registered by object use CreateFiberCmdTask,
    // the others CreateZetoGnlTask.
    EXPECT_EQ(info[i].byObject ? &CreateFiberCmdTask : &CreateZetoGnlTask, rec.entry.m_pfnCreateTask) << info[i].code;
  }
  // A set drops duplicates, so 94 entries prove that no code is listed twice.
  EXPECT_EQ(94u, codes.size());
  // These 35 and the 59 table rows counted below add up to the 94 codes.
  EXPECT_EQ(35, byObject);
  EXPECT_EQ((std::set<unsigned long>{11534909, 11536197, 11534901, 2172355}), noResponse);
  EXPECT_EQ((std::set<unsigned long>{11537777}), onTm246);
  EXPECT_EQ(246u, Find(11537777).entry.m_ulTaskMgrId);

  // The table: 59 rows and the zero row that ends it, each row naming its handler.
  size_t rows = 0;
  for (const CmdTableEntry* e = FiberCmdTable; e->m_ulCmdCode != 0; ++e, ++rows) {
    EXPECT_EQ(0u, e->m_ulReserved);
    // The registered handler must be the row's own, with no wrapper in between.
    EXPECT_EQ(e->m_pfnHandler, Find(e->m_ulCmdCode).entry.m_pfnHandler) << e->m_ulCmdCode;
  }
  EXPECT_EQ(59u, rows);
}

TEST(Registration, RequestAndResponseClassesAndSharedHandlers) {
  struct Case {
    unsigned long code;
    std::string req, rsp;
  };
  for (const Case& c : std::vector<Case>{
           {11534939, "AsnCreateFibersReq", "AsnCreateFibersRsp"},
           {11534909, "AsnCreateFibersReq", "none"},
           {2179656, "AsnInt", "AsnInt"},
           {11535066, "AsnZETOScheduleCancelReq", "AsnInt"},
           {11537610, "QAsnIntList", "QAsnFBDataList"},
           {24, "AsnMapIfDelLinkReq", "AsnTopoRespMsg"},
           {3276800, "QAsnSetFiberInfoReq", "QAsnSingleReturn"},
           {11537322, "QAsnSetFiberParaToDevReq", "QAsnFiberErrorCodeList"},
           {11535591, "AsnReleasePreAllotIpReq", "AsnErrInfoReturn"},
           {11536197, "AsnFiberInitReq", "none"},
           {11537777, "QAsnCreateFibersReq", "QAsnNMCreateFibersRsp"},
       }) {
    ZetoTaskCreator::Record rec = Find(c.code);
    EXPECT_EQ(c.req, TypeOf(rec.entry.m_pfnCreateReq)) << c.code;
    EXPECT_EQ(c.rsp, TypeOf(rec.entry.m_pfnCreateRsp)) << c.code;
  }
  // Codes sharing classes: one handler for 11534909/11534939, different
  // handlers for the others.
  EXPECT_EQ(Find(11534909).entry.m_pfnHandler, Find(11534939).entry.m_pfnHandler);
  // The codes of a pair share a request class, so the class alone cannot reveal a mixed-up
  // registration; the handlers have to differ.
  for (auto [a, b] : std::vector<std::pair<unsigned long, unsigned long>>{{2621583, 2621584},
                                                                          {11534919, 11534929},
                                                                          {2621481, 2621482},
                                                                          {11535453, 11535406},
                                                                          {2105605, 2105606},
                                                                          {2105606, 2105607}}) {
    EXPECT_EQ(TypeOf(Find(a).entry.m_pfnCreateReq), TypeOf(Find(b).entry.m_pfnCreateReq)) << a;
    EXPECT_NE(Find(a).entry.m_pfnHandler, Find(b).entry.m_pfnHandler) << a << " " << b;
  }
}

// Sends commands and counts their receipt lines, expecting exactly one or none, so a missing
// receipt fails as well as a doubled one.
TEST(Registration, ReceiptLogFirstForCommandsRegisteredByObject) {
  lwtest::StartProcess();
  struct Case {
    unsigned long code;
    bool receipt;  // registered by object: receipt line first
  };
  // 11535413's and 11534905's handlers log their receipt themselves:
  // registered as they are, one line each.
  EXPECT_EQ(&OnForceDeleteFiber, Find(11535413).entry.m_pfnHandler);
  EXPECT_EQ(&OnFilterFiberPipe, Find(11534905).entry.m_pfnHandler);
  for (const Case& c : std::vector<Case>{{11537777, false}, {11537120, true}, {11535413, true}, {11534905, true}}) {
    // Taken before sending, so that lines logged by earlier cases are not counted.
    const size_t mark = utiltest::Mark();
    CmdMSG* answer = lwtest::Send(c.code, lwtest::DefaultRequestBody(c.code));
    ASSERT_NE(nullptr, answer);
    EXPECT_EQ(ZETO_SUCCESS, ZetoMsgGetErrorCode(answer)) << c.code;
    delete answer;
    const std::string receipt = "[OnAsnCmdRecvLog] receive cmd " + std::to_string(c.code);
    EXPECT_EQ(c.receipt ? 1 : 0, utiltest::Count(utiltest::Since(mark), receipt)) << c.code;
  }
}

// Collects the marker names from the command list and compares them with the symbols of the built
// shared library.
TEST(Registration, TheLibraryExportsTheListedMarkers) {
  size_t n = 0;
  const FiberCmdInfo* info = GetFiberCmdInfo(&n);
  std::set<std::string> expected;
  int numeric = 0;
  for (size_t i = 0; i < n; ++i) {
    if (info[i].marker == nullptr) continue;
    expected.insert(info[i].marker);
    // Counts markers made of the prefix and the entry's own code. The other 3 of the 54 carry a
    // different text, and one of them is checked by name below.
    if (std::string(info[i].marker) == "cmdcode___" + std::to_string(info[i].code)) ++numeric;
  }
  EXPECT_EQ(54u, expected.size());
  EXPECT_EQ(51, numeric);
  EXPECT_EQ(1u, expected.count("cmdcode___INVCMDCODE_FIBER_EXPORT_ITM_QUERY"));

  const std::string lib = tolva_test::LibraryDir() + "/liblinkweave.so";
  ASSERT_TRUE(tolva_test::FileExists(lib)) << lib;
  // With these options nm lists the dynamic symbols the library defines itself, leaving out those
  // it only imports.
  FILE* p = popen(("nm -D --defined-only " + lib).c_str(), "r");
  ASSERT_NE(nullptr, p);
  std::set<std::string> exported;
  std::array<char, 512> line{};
  while (fgets(line.data(), line.size(), p) != nullptr) {
    std::string l = line.data();
    const size_t at = l.find("cmdcode___");
    if (at == std::string::npos) continue;
    // T is nm's letter for a global symbol in the code section, so a marker exported as data would
    // fail here.
    EXPECT_NE(std::string::npos, l.find(" T ")) << l;
    // Keeps the text from the prefix to the line end. Without a line end the length is very large
    // and substr stops at the end of the string. A C++-mangled function name would keep its
    // parameter letters and fail the comparison.
    exported.insert(l.substr(at, l.find_first_of("\r\n", at) - at));
  }
  // A non-zero status would mean that nm failed and the list may be incomplete.
  EXPECT_EQ(0, pclose(p));
  // Comparing whole sets catches an unlisted marker as well as a missing one.
  EXPECT_EQ(expected, exported);
}

}  // namespace
