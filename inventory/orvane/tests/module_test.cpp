// The module object's life (load, Init, finalisation) and the customer
// reads run through their command-table rows with a client message as the
// current one: token, rights and the token's user decide what is answered.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <tuple>

#include "CmdInfoUtil.h"
#include "CmdMSG.h"
#include "DbTestEnv.h"
#include "OperLog.h"
#include "OrvaneModule.h"
#include "OrvaneScript.h"
#include "OrvaneTestEnv.h"
#include "UtilTestSecurity.h"
#include "VUDOScript.h"
#include "VUDOScriptErrMgr.h"
#include "ZetoKeyStore.h"
#include "ZetoRes.h"
#include "ZetoSecStore.h"
#include "ZetoSecurityToken.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "asncustomer.h"
#include "asnglobal.h"
#include "qcustomer.h"

using orvanetest::OrvaneDbTest;

namespace {

// A token whose signature no longer matches: its last character changed.
std::string Forged(std::string token) {
  // The replacement always differs from the old character: a '0' becomes '1', anything else
  // becomes '0'. An empty token stays empty, and that stands for a server process without a token,
  // not for a forged one.
  if (!token.empty()) token.back() = token.back() == '0' ? '1' : '0';
  return token;
}

std::vector<const CmdTableEntry*> Rows() {
  std::vector<const CmdTableEntry*> rows;
  // The table has no length of its own; an entry with command code 0 ends it.
  for (const CmdTableEntry* e = GetOrvaneCmdTable(); e->m_ulCmdCode != 0; ++e) rows.push_back(e);
  return rows;
}

TEST(OrvaneModule, ScriptErrorsGoToTheScriptResults) {
  tolva_test::TempDir dir;
  // The results object is one instance for the process, so it is emptied first; the indexes 0 to 2
  // used below hold only then.
  VUDO_script::TEScriptErrMgr* results = VUDO_script::TEScriptErrMgr::Instance();
  results->Clear();
  ErrObjHandler err;
  err.Set("customers.txt", 7);
  ZetoResetResMgr();
  err.ReportNameExist(0);
  tolva_test::WriteFile(dir.File("c.res"), "TE_NW_CUSTOMER_NAME_EXIST = The customer name exists\n");
  // Unlike most calls in these tests, this one answers non-zero when the file was taken. The file
  // holds just the name-exists text, so the VPN report further down still falls back to its key.
  ASSERT_NE(0, ZetoAddResFileWithAbsolute(dir.File("c.res").c_str()));
  err.ReportNameExist(0);
  err.ReportVpnIdExist(0);
  ZetoResetResMgr();
  std::vector<VUDO_script::TImportErr> e = results->GetImportResults();
  ASSERT_EQ(3u, e.size());
  EXPECT_EQ("TE_NW_CUSTOMER_NAME_EXIST", e[0].strDesc) << "no resource: the key";
  EXPECT_EQ("The customer name exists", e[1].strDesc);
  EXPECT_EQ(0x42008260u, e[1].ulErrCode);
  EXPECT_EQ("customers.txt", e[1].strFileName);
  EXPECT_EQ(7, e[1].iLine);
  EXPECT_EQ(0x42005006u, e[2].ulErrCode);
  EXPECT_EQ("TEERRORCODE_VPNIDISEXIST", e[2].strDesc);
  EXPECT_EQ("-1", FormatNumberText(-1));
  EXPECT_EQ("0", FormatNumberText(0));
  EXPECT_EQ("2147483647", FormatNumberText(2147483647));
}

TEST(OrvaneModule, VcnStatusTexts) {
  tolva_test::TempDir dir;
  const std::vector<std::tuple<int, std::string>> cases = {
      {0, "Not supported"}, {1, "Disabled"}, {2, "Enabled"}, {-1, "Unknown"}, {7, "Unknown"}};
  ZetoResetResMgr();
  // Without a resource file even the known states give "UNKNOWN", in capitals. With the file, -1
  // and 7 give its "Unknown" text instead, so the two spellings tell a missing text from an
  // unknown state.
  for (const auto& [status, text] : cases) EXPECT_EQ("UNKNOWN", orvane_cmd::GetVcnStatusText(status)) << status;
  // The first key begins with CODE, the other three with C0DE, a zero in second place. The texts
  // are expected under exactly these spellings, so a key changed here must be changed where it is
  // looked up as well.
  tolva_test::WriteFile(dir.File("v.res"),
                        "CODE_VCN_DISSUPPORT = Not supported\nC0DE_VCN_DISENABLE = Disabled\n"
                        "C0DE_VCN_ENABLE = Enabled\nC0DE_VCN_UNKNOWN = Unknown\n");
  ASSERT_NE(0, ZetoAddResFileWithAbsolute(dir.File("v.res").c_str()));
  for (const auto& [status, text] : cases) EXPECT_EQ(text, orvane_cmd::GetVcnStatusText(status)) << status;
  ZetoResetResMgr();
}

TEST(OrvaneModule, LoadInitFinalise) {
  ModuleObject* obj = ModuleMgr::Instance()->FindModule("orvane");
  ASSERT_EQ(&GetOrvaneModule(), obj);
  EXPECT_EQ("orvane", obj->GetModuleName());
  EXPECT_EQ(4000, obj->GetModuleID());
  // The states this test passes through are 0 after loading, 1 after Init and 3 after Fini.
  EXPECT_EQ(0u, GetOrvaneModule().m_uiState);
  uint64_t v = 0x2010101;
  EXPECT_EQ(nullptr, obj->QueryInterface("NMLDataBaseAccessIF", v));
  std::list<ModuleInterface*> list;
  obj->GetInterfaceList(list);
  EXPECT_TRUE(list.empty());

  // Loaded, not initialised: all 29 codes are the module's, on task manager 14.
  const std::vector<const CmdTableEntry*> rows = Rows();
  ASSERT_EQ(ORVANE_CMD_COUNT, rows.size());
  std::set<uint64_t> codes;
  for (const CmdTableEntry* e : rows) {
    // A set drops repeated codes, so comparing its size with the row count afterwards shows
    // whether two rows share a command code.
    codes.insert(e->m_ulCmdCode);
    ZetoTaskCreator::Record rec;
    ASSERT_TRUE(ZetoTaskCreator::Instance()->Find(static_cast<uint32_t>(e->m_ulCmdCode), rec)) << e->m_ulCmdCode;
    EXPECT_EQ(14u, rec.entry.m_ulTaskMgrId) << e->m_ulCmdCode;
    EXPECT_EQ(e->m_pfnHandler, rec.entry.m_pfnHandler) << e->m_ulCmdCode;
    EXPECT_NE(nullptr, rec.entry.m_pfnCreateReq) << e->m_ulCmdCode;
    EXPECT_NE(nullptr, rec.entry.m_pfnCreateRsp) << e->m_ulCmdCode;
  }
  EXPECT_EQ(ORVANE_CMD_COUNT, codes.size()) << "each code once";
  ZetoTaskCreator::Record rec;
  EXPECT_FALSE(ZetoTaskCreator::Instance()->Find(11535173, rec)) << "a notice code is not a command";
  // The bulk addition answers in an object of its request's class.
  ASSERT_TRUE(ZetoTaskCreator::Instance()->Find(2115129, rec));
  // The creator functions hand over a new object, and the unique_ptr takes it. The dynamic_cast
  // checks its real class, since the function's own type says no more than AsnType.
  std::unique_ptr<AsnType> rsp(rec.entry.m_pfnCreateRsp());
  EXPECT_NE(nullptr, dynamic_cast<qcustomer::QAsnAddCustomersReq*>(rsp.get()));
  ASSERT_TRUE(ZetoTaskCreator::Instance()->Find(11535545, rec));
  rsp.reset(rec.entry.m_pfnCreateRsp());
  EXPECT_NE(nullptr, dynamic_cast<AsnSingleReturn*>(rsp.get()));

  // Init without a resource file: 0 and state 1, the script interface held.
  EXPECT_EQ(0, obj->Init());
  EXPECT_EQ(1u, GetOrvaneModule().m_uiState);
  VUDO_script::ScriptManagerIF* scripts = VUDO_script::ScriptManagerIF::Instance();
  ASSERT_NE(nullptr, OrvaneScriptIF());
  // Withdrawing the record successfully is the proof that Init had registered it. It is registered
  // again at once, so that Fini has something to withdraw.
  EXPECT_EQ(0, scripts->Unregister(OrvaneScriptRecord(), OrvaneScriptIF())) << "registered by Init";
  ASSERT_EQ(0, scripts->Register(OrvaneScriptRecord(), OrvaneScriptIF()));
  EXPECT_EQ(0x650001u, OrvaneScriptRecord().m_ulCmdCode);
  EXPECT_EQ("cfg-customer", OrvaneScriptRecord().m_strSection);

  // Finalisation withdraws both.
  EXPECT_EQ(3, obj->Fini());
  EXPECT_EQ(3u, GetOrvaneModule().m_uiState);
  // Withdrawing it once more must fail, which shows that Fini has already done so.
  EXPECT_NE(0, scripts->Unregister(OrvaneScriptRecord(), OrvaneScriptIF()));
  for (const CmdTableEntry* e : rows)
    EXPECT_FALSE(ZetoTaskCreator::Instance()->Find(static_cast<uint32_t>(e->m_ulCmdCode), rec)) << e->m_ulCmdCode;
  // Fini took the commands out of the process-wide task creator. They are put back so that tests
  // running later in this process find the module as it was after loading.
  ZetoTaskCreator::Instance()->RegisterCmdTable(GetOrvaneCmdTable());
}

// Copies one file from the package directory of the source tree to the same relative path below
// APP_ROOT, making the directories on the way. The ASSERTs end only this function, so the caller
// must look at HasFatalFailure itself.
void Copy(const std::string& rel) {
  const char* src = std::getenv("TOLVA_SOURCE_DIR");
  const char* root = std::getenv("APP_ROOT");
  ASSERT_NE(nullptr, src);
  ASSERT_NE(nullptr, root);
  std::filesystem::create_directories(std::filesystem::path(std::string(root) + "/" + rel).parent_path());
  tolva_test::WriteFile(std::string(root) + "/" + rel, tolva_test::ReadFile(std::string(src) + "/package/" + rel));
}

class Reads : public OrvaneDbTest {
 protected:
  void SetUp() override {
    Copy("rtsp/orvane/etc/cmdcode/en_US/MCDB..tbl_CmdInfo.bcp");
    Copy("rtsp/orvane/etc/objecttype/en_US/MCDB..tbl_ObjectType.bcp");
    OrvaneDbTest::SetUp();
    // Also catches a failed Copy above: its fatal failure is recorded for the test although SetUp
    // went on.
    if (IsSkipped() || HasFatalFailure()) return;
    // The key file lies in the test's own directory, so it must be set before the first token is
    // issued; TearDown sets the path back to empty.
    ZetoKeyStore::Instance().SetPath(m_dir.File("keys/tolva.key"));
    ZetoMsgSetCurrentMsgProvider(&utiltest::CurrentMsg);
    ns_mantlekit::ZetoCommonDBUtility::Instance()->SetCmdLoaded(false);
    // User 1 is the built-in administrator when no other is named: taken
    // here so that no user of a test is one by accident.
    AddUser("first", true);
  }
  void TearDown() override {
    // The slot owns the clone that the last Run left there. Deleting it is harmless when no Run
    // took place, since the pointer is then null, and setting it to null keeps a later test from
    // deleting it again.
    delete utiltest::CurrentSlot();
    utiltest::CurrentSlot() = nullptr;
    ZetoMsgSetCurrentMsgProvider(nullptr);
    ZetoKeyStore::Instance().SetPath("");
    OrvaneDbTest::TearDown();
  }
  // A user with a token; `right`: the customer commands' right (or every
  // right with `admin`).
  std::string Token(const std::string& name, bool right, bool admin, uint32_t& id) {
    // Process id and counter make each user name new, for example "op-4711-3", so tests can ask
    // for "op" again and again. The id goes back through the reference, the token as the result.
    static int serial = 0;
    id = AddUser(name + "-" + std::to_string(getpid()) + "-" + std::to_string(++serial), admin);
    // A user made with admin true and right false gets no entry here; the tests use such a user to
    // show what the administrator flag gives by itself.
    if (right) ZetoGetSecStore().AddRight(id, ZetoRight{201, 16, 0, -1});
    std::string token;
    ZETOsm::IssueToken(id, "10.1.2.3", 3600, token);
    return token;
  }
  // Runs a command's handler directly from its table row, without a dispatcher. An empty token
  // plays a server process, any other text a client. The reply object is passed in by the test, so
  // "untouched" can be checked on it afterwards.
  void Run(unsigned long code, AsnType& req, AsnType& rsp, const std::string& token) {
    const CmdTableEntry* row = nullptr;
    for (const CmdTableEntry* e : Rows())
      if (e->m_ulCmdCode == code) row = e;
    ASSERT_NE(nullptr, row) << code;
    CmdMSG* m = utiltest::MakeClientMsg(static_cast<uint32_t>(code), token);
    delete utiltest::CurrentSlot();
    // The slot gets a copy of its own, because the two messages live for different times: m is
    // deleted at the end of this call, while the copy stays until the next Run or TearDown.
    utiltest::CurrentSlot() = ZetoCloneCmdMsg(m);
    {
      ZetoGnlTask task(nullptr, "ZetoGnlTask");
      task.SetCurrMsg(m);
      {
        ZetoCurrentTaskScope current(&task);  // as the framework runs a handler
        row->m_pfnHandler(&req, &rsp, &task);
      }
      // The message is taken off the task before the task ends, because m still belongs to this
      // function, which deletes it below.
      task.SetCurrMsg(nullptr);
    }
    delete m;
  }
  // Keeps the order of the reply, so tests that compare the result with a vector check the order
  // too. The cast relies on the list holding nothing but AsnCustomer elements.
  static std::vector<std::string> Names(const asncustomer::AsnGetAllCustomerRsp& r) {
    std::vector<std::string> out;
    for (AsnListNode* n = r.customerList.FirstNode(); n != nullptr; n = n->next)
      out.push_back(static_cast<asncustomer::AsnCustomer*>(n->data)->name.str());
    return out;
  }
  // An absent retCode becomes -1, which keeps a reply nobody wrote apart from one answered with 0.
  static long long Code(const AsnSingleReturn& r) { return r.retCode ? static_cast<long long>(*r.retCode.get()) : -1; }
  // Reads at most 100000 records, so the count stops growing there. Tests compare it with a count
  // taken earlier, because setting up users and other steps may have left records already.
  size_t Audits() {
    std::vector<ZetoAuditRecord> a;
    ZetoGetSecStore().ReadAudit(100000, a);
    return a.size();
  }
  std::string LastAudit() {
    std::vector<ZetoAuditRecord> a;
    // ReadAudit hands out the latest records first come, so asking for one gives the record of the
    // command just run; an empty log gives an empty text.
    ZetoGetSecStore().ReadAudit(1, a);
    return a.empty() ? std::string() : a[0].detail;
  }
};

TEST_P(Reads, TokenRightsAndTheTokensUser) {
  std::vector<int> ids = AddCustomers({"abc", "b", "other"});
  uint32_t op = 0, plain = 0, admin = 0;
  std::string opToken = Token("op", true, false, op);
  std::string plainToken = Token("plain", false, false, plain);
  std::string adminToken = Token("admin", false, true, admin);
  ASSERT_EQ(0, TNCustomerMgr::InsertUserInfo(ids[0], static_cast<int>(op)));
  ASSERT_EQ(0, TNCustomerMgr::InsertUserInfo(ids[1], static_cast<int>(op)));
  // plain does have a customer but not the right. Its refusal below is therefore due to the
  // missing right and not to an empty selection, and the names command can show "other" to it.
  ASSERT_EQ(0, TNCustomerMgr::InsertUserInfo(ids[2], static_cast<int>(plain)));

  struct Case {
    const char* what;
    std::string token;
    long long code;  // -1: the reply untouched
    std::vector<std::string> names;
  };
  const std::string forged = Forged(opToken);
  const std::vector<Case> cases = {
      {"forged token: untouched", forged, -1, {}},
      {"no right: the rights code", plainToken, 0x42005079, {}},
      {"operator: own customers", opToken, 0, {"abc", "b"}},
      {"administrator: every customer", adminToken, 0, {"abc", "b", "other"}},
      // A server process sends no token: no user to read for, and the
      // handler ends with the retCode it made to exist.
      {"no token: no user", "", 0, {}},
  };
  for (const Case& c : cases) {
    asncustomer::AsnGetAllCustomerReq req;
    req.userId = 0;  // the request's user is never used
    asncustomer::AsnGetAllCustomerRsp rsp;
    Run(11535170, req, rsp, c.token);
    EXPECT_EQ(c.code, Code(*rsp.result)) << c.what;
    EXPECT_EQ(c.names, Names(rsp)) << c.what;
    // Success is expected exactly where customers are answered. The case without a token shows why
    // the code is not enough: it ends with code 0 and yet without success.
    EXPECT_EQ(!c.names.empty(), static_cast<bool>(rsp.result->isSuccess)) << c.what;
  }

  // The names command checks the token and the user, no rights.
  AsnNullReq nreq;
  asncustomer::AsnGetAllCustomerNameRsp nrsp;
  Run(11535171, nreq, nrsp, plainToken);
  EXPECT_EQ(0, Code(*nrsp.result));
  ASSERT_EQ(1u, nrsp.customerIdAndNameList.Count());
  EXPECT_EQ("other", nrsp.customerIdAndNameList.First()->name.str());
  EXPECT_EQ(ids[2], static_cast<long long>(nrsp.customerIdAndNameList.First()->customerId));
  asncustomer::AsnGetAllCustomerNameRsp untouched;
  Run(11535171, nreq, untouched, forged);
  EXPECT_EQ(-1, Code(*untouched.result));
  EXPECT_EQ(0u, untouched.customerIdAndNameList.Count());
  // A server process has no token user: the handler ends, the reply untouched.
  asncustomer::AsnGetAllCustomerNameRsp noUser;
  Run(11535171, nreq, noUser, "");
  EXPECT_EQ(-1, Code(*noUser.result));
  EXPECT_FALSE(static_cast<bool>(noUser.result->isSuccess));
  EXPECT_EQ(0u, noUser.customerIdAndNameList.Count());
}

TEST_P(Reads, FilterWithWildcardsVpnAndVcn) {
  // "abc" and "b" get no VPN id while "vpn nine" holds 9, and its name contains no b, so that the
  // name filters and the VPN filter pick different customers.
  AddCustomers({"abc", "b"});
  AddCustomers({"vpn nine"}, 9);
  uint32_t admin = 0;
  std::string token = Token("admin", false, true, admin);
  struct Case {
    const char* what;
    std::string name;
    int vpn;  // -1: absent
    int vcn;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {"a plain text matches inside", "b", -1, -1, {"abc", "b"}},
      {"a wildcard text as it stands", "b*", -1, -1, {"b"}},
      {"question mark", "?bc", -1, -1, {"abc"}},
      {"VPN id", "", 9, -1, {"vpn nine"}},
      {"VCN status", "", -1, 1, {}},
      {"no condition", "", -1, -1, {"abc", "b", "vpn nine"}},
  };
  for (const Case& c : cases) {
    asncustomer::AsnGetAllCustomerReq req;
    // The filter is an optional part of the request and has to be created before its fields can be
    // set. The last read of this test leaves it out and still gets all three customers.
    asncustomer::AsnCustomer* f = asncustomer::AsnCustomer::GetOrCreate(&req.customerInfo);
    f->name = c.name;
    f->vcnStatus = c.vcn;
    // For the VPN id "no condition" means that the field is absent; for name and VCN status it is
    // sent as an empty text or -1.
    if (c.vpn != -1) *f->ovpnID = c.vpn;
    asncustomer::AsnGetAllCustomerRsp rsp;
    Run(11535170, req, rsp, token);
    EXPECT_EQ(0, Code(*rsp.result)) << c.what;
    EXPECT_EQ(c.names, Names(rsp)) << c.what;
  }
  // Optional ids of the reply: VPN id above 0 only.
  asncustomer::AsnGetAllCustomerReq req;
  asncustomer::AsnGetAllCustomerRsp rsp;
  Run(11535170, req, rsp, token);
  ASSERT_EQ(3u, rsp.customerList.Count());
  EXPECT_FALSE(rsp.customerList.First()->ovpnID);
  ASSERT_TRUE(rsp.customerList.Last()->ovpnID);
  EXPECT_EQ(9, static_cast<long long>(*rsp.customerList.Last()->ovpnID.get()));
}

TEST_P(Reads, CustomersByIdForTheTokensUser) {
  std::vector<int> ids = AddCustomers({"mine", "not mine"});
  AddCustomers({"vpn"}, 5);
  uint32_t op = 0, plain = 0;
  std::string token = Token("op", true, false, op);
  std::string plainToken = Token("plain", false, false, plain);
  ASSERT_EQ(0, TNCustomerMgr::InsertUserInfo(ids[0], static_cast<int>(op)));
  asncustomer::AsnGetCustomerReq req;
  req.userId = 1;  // the built-in administrator: never taken from the request
  // Three ids are asked for: the visible one twice and one that belongs to nobody here. Two
  // answers are right, both "mine".
  for (int id : {ids[0], ids[1], ids[0]}) req.customerIdList.Append()->Set(id);
  asncustomer::AsnGetCustomerRsp rsp;
  Run(11535176, req, rsp, token);
  EXPECT_EQ(0, Code(*rsp.result));
  ASSERT_EQ(2u, rsp.customerList.Count()) << "an id asked twice answers twice, an invisible one not at all";
  EXPECT_EQ("mine", rsp.customerList.First()->name.str());
  EXPECT_EQ("mine", rsp.customerList.Last()->name.str());

  // A server process reads for the user its request names; with no token
  // user there is nobody to log.
  const size_t audits = Audits();
  asncustomer::AsnGetCustomerReq forOp;
  forOp.userId = static_cast<int>(op);
  for (int id : {ids[0], ids[1]}) forOp.customerIdList.Append()->Set(id);
  asncustomer::AsnGetCustomerRsp serverRsp;
  Run(11535176, forOp, serverRsp, "");
  EXPECT_EQ(0, Code(*serverRsp.result));
  ASSERT_EQ(1u, serverRsp.customerList.Count()) << "the named user's customers, not every one";
  EXPECT_EQ("mine", serverRsp.customerList.First()->name.str());
  EXPECT_EQ(audits, Audits());

  // The process form: without ids every customer; the VPN column keeps the
  // customers with a VPN id; a client without the right is refused.
  qcustomer::QAsnGetCustomersInfoReq q;
  // Creating the empty column object is the whole request; no value is set in it. Its mere
  // presence limits the answer to customers with a VPN id, so one of three comes back, whereas the
  // next request without it gets all three.
  q.ovpn.GetOrCreate();
  qcustomer::QAsnGetCustomersInfoRsp qr;
  Run(2113934, q, qr, "");
  ASSERT_EQ(1u, qr.customerList.Count());
  EXPECT_EQ("vpn", qr.customerList.First()->name.str());
  EXPECT_EQ(5, static_cast<long long>(*qr.customerList.First()->ovpnID.get()));
  qcustomer::QAsnGetCustomersInfoReq all;
  qcustomer::QAsnGetCustomersInfoRsp ar, refused;
  Run(2113934, all, ar, "");
  EXPECT_EQ(3u, ar.customerList.Count());
  // By ids, for the request's user: an id asked twice is answered twice.
  qcustomer::QAsnGetCustomersInfoReq twice;
  twice.userId = static_cast<int>(op);
  for (int id : {ids[0], ids[1], ids[0]}) twice.customerIdList.Append()->Set(id);
  qcustomer::QAsnGetCustomersInfoRsp tr;
  Run(2113934, twice, tr, "");
  ASSERT_EQ(2u, tr.customerList.Count());
  EXPECT_EQ("mine", tr.customerList.First()->name.str());
  EXPECT_EQ("mine", tr.customerList.Last()->name.str());
  // The same request just answered three customers to a server process; here only the token
  // differs, so the empty answer comes from the rights check.
  Run(2113934, all, refused, plainToken);
  EXPECT_EQ(0u, refused.customerList.Count());
  ASSERT_TRUE(refused.result->retCode);
  EXPECT_EQ(0x42005079, static_cast<long long>(*refused.result->retCode.get()));
}

ORVANE_BOTH_BACKENDS(Reads);

TEST_P(Reads, NameAndIdLookups) {
  std::vector<int> ids = AddCustomers({"a", "b"});
  uint32_t op = 0, plain = 0;
  std::string opToken = Token("op", true, false, op);
  std::string plainToken = Token("plain", false, false, plain);
  asncustomer::AsnGetCustomerNameReq req;
  req.customerIdList.Append()->Set(ids[1]);
  req.customerIdList.Append()->Set(999);
  asncustomer::AsnGetCustomerNameRsp rsp;
  Run(11535184, req, rsp, opToken);
  EXPECT_EQ(0, Code(*rsp.result));
  ASSERT_EQ(1u, rsp.customerIdAndNameList.Count()) << "an unknown id is left out";
  EXPECT_EQ("b", rsp.customerIdAndNameList.First()->name.str());
  asncustomer::AsnGetCustomerNameRsp refused;
  // This look-up by id requires the customer commands' right, unlike the names command 11535171,
  // which answered a user without it.
  Run(11535184, req, refused, plainToken);
  EXPECT_EQ(0x42005079, Code(*refused.result));
  EXPECT_EQ(0u, refused.customerIdAndNameList.Count());

  qcustomer::QAsnGetCustomersIDReq q;
  q.customerNameList.Append()->Set("a");
  q.customerNameList.Append()->Set("nobody");
  qcustomer::QAsnGetCustomersIDRsp qr;
  Run(11537128, q, qr, "");
  ASSERT_EQ(1u, qr.customerIdAndNameList.Count());
  EXPECT_EQ(ids[0], static_cast<long long>(qr.customerIdAndNameList.First()->customerId));
  qcustomer::QAsnGetCustomersIDRsp untouched;
  Run(11537128, q, untouched, Forged(opToken));
  EXPECT_EQ(0u, untouched.customerIdAndNameList.Count());
  // After a forged token even the return code is missing, while a missing right is answered with a
  // code.
  EXPECT_FALSE(untouched.result->retCode);
}

class Groups : public Reads {
 protected:
  // Each tuple is group id, name and parent. The codes come back in the order of the groups, one
  // for each, except that a request refused for lack of the right has a single code. The operation
  // is 0 for adding and deleting, 2 for renaming and 3 for moving, and it must fit the command
  // code.
  std::vector<long long> Op(unsigned long code, const std::vector<std::tuple<int, std::string, int>>& groups,
                            int operation, const std::string& token) {
    asncustomer::AsnCustomerGroupOperationReq req;
    req.operationId = operation;
    for (const auto& [id, name, parent] : groups) {
      asncustomer::AsnCustomerGroup* g = req.customerGroupList.Append();
      g->customerGroupId = id;
      g->customerGroupName = name;
      g->parentId = parent;
    }
    asncustomer::AsnCustomerGroupOperationRsp rsp;
    Run(code, req, rsp, token);
    std::vector<long long> codes;
    for (auto it = rsp.resultList.begin(); it != rsp.resultList.end(); ++it) codes.push_back(Code(*it->result));
    return codes;
  }
  int IdOf(const std::string& name) {
    return static_cast<int>(
        Scalar("select iGroupID from InventoryDB..tCustomerGroup where cGroupName = '" + name + "'"));
  }
};

TEST_P(Groups, AddRenameMoveDelete) {
  uint32_t op = 0, plain = 0;
  std::string token = Token("op", true, false, op);
  std::string plainToken = Token("plain", false, false, plain);
  EXPECT_EQ((std::vector<long long>{0, 0, ORVANE_ERR_GROUP_NAME_EXISTS}),
            Op(11535436, {{0, "top", -1}, {0, "child", -1}, {0, "top", -1}}, 0, token));
  // The ids are read back from the table because the request sent 0 for each new group and Op
  // returns codes only.
  const int top = IdOf("top"), child = IdOf("child");
  EXPECT_EQ(static_cast<long long>(op),
            Scalar("select iUserID from InventoryDB..tCustomerGroup where cGroupName = 'top'"))
      << "the creator is the token's user";
  // Move child below top, then top below child: moved as requested, the
  // new parent is not checked.
  EXPECT_EQ((std::vector<long long>{0}), Op(11534724, {{child, "", top}}, 3, token));
  EXPECT_EQ((std::vector<long long>{0}), Op(11534724, {{top, "", child}}, 3, token));
  EXPECT_EQ(child, Scalar("select iParentId from InventoryDB..tCustomerGroup where cGroupName = 'top'"));
  EXPECT_EQ((std::vector<long long>{0}), Op(11534724, {{top, "", -1}}, 3, token));
  // Renames: the own current name is taken; an unknown id; a fresh name.
  EXPECT_EQ((std::vector<long long>{ORVANE_ERR_GROUP_NAME_EXISTS, ORVANE_ERR_NO_INTERFACE, 0}),
            Op(11535437, {{top, "top", 0}, {9999, "x", 0}, {child, "renamed", 0}}, 2, token));
  EXPECT_EQ(child, IdOf("renamed"));
  // Two groups renamed to one new name in one request: the names were read
  // before the first rename, so the second is refused by the database's
  // unique name and answered as a name that exists.
  EXPECT_EQ((std::vector<long long>{0, ORVANE_ERR_GROUP_NAME_EXISTS}),
            Op(11535437, {{top, "same", 0}, {child, "same", 0}}, 2, token));
  // The first rename in the request won the name; the check below shows that the refused group
  // kept its old one.
  EXPECT_EQ(top, IdOf("same"));
  EXPECT_EQ(child, IdOf("renamed"));
  // No right: one entry with the rights code, nothing changed.
  EXPECT_EQ((std::vector<long long>{0x42005079}), Op(11535438, {{top, "top", -1}}, 0, plainToken));
  EXPECT_EQ(2, Scalar("select count(*) from InventoryDB..tCustomerGroup"));
  // Deleting top moves its child to the top level.
  EXPECT_EQ((std::vector<long long>{0}), Op(11535438, {{top, "top", -1}}, 0, token));
  EXPECT_EQ(-1, Scalar("select iParentId from InventoryDB..tCustomerGroup where cGroupName = 'renamed'"));
}

// A group is changed by any user with the right, also after another user
// (here an administrator) changed it last: the group's last changer is no
// owner.
TEST_P(Groups, AGroupAnotherUserChangedLastIsStillChangedByItsCreator) {
  uint32_t op = 0, admin = 0;
  const std::string token = Token("op", true, false, op);
  // This administrator is given the right as well, so the changes it makes below do not depend on
  // the administrator flag alone.
  const std::string adminToken = Token("admin", true, true, admin);
  ASSERT_EQ((std::vector<long long>{0, 0}), Op(11535436, {{0, "own", -1}, {0, "other", -1}}, 0, token));
  const int own = IdOf("own"), other = IdOf("other");
  ASSERT_EQ((std::vector<long long>{0}), Op(11535437, {{own, "own2", 0}}, 2, adminToken));
  ASSERT_EQ((std::vector<long long>{0}), Op(11534724, {{other, "", own}}, 3, adminToken));
  ASSERT_EQ(static_cast<long long>(admin),
            Scalar("select iUserID from InventoryDB..tCustomerGroup where cGroupName = 'own2'"));
  EXPECT_EQ((std::vector<long long>{0}), Op(11535437, {{own, "own3", 0}}, 2, token));
  EXPECT_EQ((std::vector<long long>{0}), Op(11534724, {{other, "", -1}}, 3, token));
  EXPECT_EQ(static_cast<long long>(op),
            Scalar("select iUserID from InventoryDB..tCustomerGroup where cGroupName = 'own3'"));
  // Makes the administrator the last changer of "other" again. The delete that follows thus covers
  // both cases in one request: "own" last changed by op, "other" by someone else. Both must go, by
  // id alone, since the names sent are empty.
  ASSERT_EQ((std::vector<long long>{0}), Op(11535437, {{other, "other2", 0}}, 2, adminToken));
  EXPECT_EQ((std::vector<long long>{0, 0}), Op(11535438, {{own, "", -1}, {other, "", -1}}, 0, token));
  EXPECT_EQ(0, Scalar("select count(*) from InventoryDB..tCustomerGroup"));
}

// A rename or move whose group read fails answers every group with
// ORVANE_ERR_DB and logs once, with the read's own code.
TEST_P(Groups, AFailedGroupReadIsLoggedWithItsCode) {
  uint32_t op = 0;
  std::string token = Token("op", true, false, op);
  ASSERT_EQ((std::vector<long long>{0}), Op(11535436, {{0, "g1", -1}}, 0, token));
  // The id must be read now, as the table cannot be found under its name while the failing command
  // runs.
  const int g1 = IdOf("g1");
  const size_t audits = Audits();
  Sql("alter table InventoryDB..tCustomerGroup rename to tCustomerGroupGone");
  const std::vector<long long> codes = Op(11535437, {{g1, "g1r", 0}, {9999, "x", 0}}, 2, token);
  // The table gets its name back before anything is checked, so a failed check cannot leave the
  // database without it.
  Sql("alter table InventoryDB..tCustomerGroupGone rename to tCustomerGroup");
  // The unknown id 9999 also gets the database error, not the code for an unknown group: the read
  // fails before any single group is looked at.
  EXPECT_EQ((std::vector<long long>{ORVANE_ERR_DB, ORVANE_ERR_DB}), codes);
  ASSERT_EQ(audits + 1, Audits());
  std::vector<ZetoAuditRecord> a;
  ZetoGetSecStore().ReadAudit(1, a);
  ASSERT_EQ(1u, a.size());
  EXPECT_NE(0, a[0].errCode);
  EXPECT_NE(static_cast<long long>(ORVANE_ERR_DB), static_cast<long long>(a[0].errCode)) << "the read's own code";
}

TEST_P(Groups, GroupChangesAndCustomerReadsAreLogged) {
  uint32_t op = 0;
  std::string token = Token("op", true, false, op);
  AddCustomers({"seen"});
  size_t audits = Audits();
  // Created groups are logged, a name that existed is refused unlogged.
  ASSERT_EQ((std::vector<long long>{0, 0}), Op(11535436, {{0, "g1", -1}, {0, "g2", -1}}, 0, token));
  // The running count is moved on and compared in the same line. EXPECT_EQ evaluates its arguments
  // once, so the addition is made once, and the later checks build on the new value.
  EXPECT_EQ(audits += 2, Audits());
  ASSERT_EQ((std::vector<long long>{ORVANE_ERR_GROUP_NAME_EXISTS}), Op(11535436, {{0, "g1", -1}}, 0, token));
  EXPECT_EQ(audits, Audits());
  // A name met twice in one request: the second insert is refused by the
  // database and logged like any failed insert.
  ASSERT_EQ((std::vector<long long>{0, ORVANE_ERR_GROUP_NAME_EXISTS}),
            Op(11535436, {{0, "g3", -1}, {0, "g3", -1}}, 0, token));
  EXPECT_EQ(audits += 2, Audits());
  EXPECT_EQ(1, Scalar("select count(*) from InventoryDB..tCustomerGroup where cGroupName = 'g3'"));
  // Rename (2), move (3) and delete: one entry per group, whatever its answer.
  Op(11535437, {{IdOf("g1"), "g1r", 0}, {9999, "x", 0}}, 2, token);
  // The unknown id 9999 is logged as well, hence two records for one successful rename.
  EXPECT_EQ(audits += 2, Audits());
  Op(11534724, {{IdOf("g2"), "", IdOf("g1r")}}, 3, token);
  EXPECT_EQ(++audits, Audits());
  Op(11535438, {{IdOf("g2"), "", -1}}, 0, token);
  EXPECT_EQ(++audits, Audits());
  // The customer reads log what they answered.
  uint32_t admin = 0;
  std::string adminToken = Token("admin", false, true, admin);
  asncustomer::AsnGetAllCustomerReq all;
  asncustomer::AsnGetAllCustomerRsp allRsp;
  Run(11535170, all, allRsp, adminToken);
  ASSERT_EQ(1u, allRsp.customerList.Count());
  EXPECT_EQ(++audits, Audits());
  EXPECT_NE(std::string::npos, LastAudit().find("seen"));
  asncustomer::AsnCustomerQueryReq q;
  asncustomer::AsnCustomerQueryRsp qRsp;
  Run(11534723, q, qRsp, adminToken);
  EXPECT_EQ(++audits, Audits());
  asncustomer::AsnGetCustomerReq one;
  // The id comes from the earlier reply, so this read is certain to find the customer and to have
  // its name to log.
  one.customerIdList.Append()->Set(allRsp.customerList.First()->customerId);
  asncustomer::AsnGetCustomerRsp oneRsp;
  Run(11535176, one, oneRsp, adminToken);
  EXPECT_EQ(1u, oneRsp.customerList.Count());
  EXPECT_EQ(++audits, Audits());
  EXPECT_NE(std::string::npos, LastAudit().find("seen"));
}

// The detail of a group's operation-log entry is its resource text with the
// name, cut to 4095 characters where it would be longer, without the
// record's copy trace.
TEST_P(Groups, ALongGroupLogDetailIsCutTo4095Characters) {
  uint32_t op = 0;
  const std::string token = Token("op", true, false, op);
  tolva_test::TempDir dir;
  // The filler of 4100 characters is longer than the 4095 that are kept, so the cut falls inside
  // it. The name after it is lost completely, which the check that "g1" is not found relies on.
  tolva_test::WriteFile(dir.File("g.res"), "CMDCODE_CREATE_CUSTOMER_GROUP = " + std::string(4100, 'c') +
                                               " %s\nCMDCODE_DEL_CUSTOMER_GROUP = " + std::string(4100, 'd') +
                                               " %s\nCMDCODE_MODIFY_CUSTOMER_GROUP = " + std::string(4100, 'm') +
                                               " %s %s\n");
  ZetoResetResMgr();
  ASSERT_NE(0, ZetoAddResFileWithAbsolute(dir.File("g.res").c_str()));
  ASSERT_EQ((std::vector<long long>{0}), Op(11535436, {{0, "g1", -1}}, 0, token));
  ASSERT_EQ((std::vector<long long>{0}), Op(11535438, {{IdOf("g1"), "", -1}}, 0, token));
  std::vector<ZetoAuditRecord> a;
  // Two records are read because two commands ran, the creation and the deletion; each of them
  // must be cut.
  ZetoGetSecStore().ReadAudit(2, a);
  ASSERT_EQ(2u, a.size());
  for (const ZetoAuditRecord& r : a) {
    EXPECT_EQ(4095u, r.detail.size());
    EXPECT_EQ(std::string::npos, r.detail.find("g1"));
  }
  EXPECT_TRUE(Traced("sprintf_s failed at line 58").empty());
  // A rename's text is cut the same way and its formatting traces the cut.
  ASSERT_EQ((std::vector<long long>{0}), Op(11535436, {{0, "g2", -1}}, 0, token));
  ASSERT_EQ((std::vector<long long>{0}), Op(11535437, {{IdOf("g2"), "g2r", 0}}, 2, token));
  std::vector<ZetoAuditRecord> renamed;
  ZetoGetSecStore().ReadAudit(1, renamed);
  ASSERT_EQ(1u, renamed.size());
  EXPECT_EQ(4095u, renamed[0].detail.size());
  // Exactly one such trace: the creation of g2 just before was cut too, but without this trace, so
  // it comes from the rename's formatting alone.
  EXPECT_EQ(1u, Traced("sprintf_s failed at line 1984").size());
  EXPECT_TRUE(Traced("sprintf_s failed at line 58").empty());
  ZetoResetResMgr();
}

TEST_P(Groups, CustomersWithTheGroupsAUserMaySee) {
  uint32_t op = 0, other = 0, admin = 0;
  std::string token = Token("op", true, false, op);
  std::string otherToken = Token("other", true, false, other);
  std::string adminToken = Token("admin", false, true, admin);
  // other creates root > mid > leaf and "unused"; op creates "mine".
  ASSERT_EQ((std::vector<long long>{0, 0, 0, 0}),
            Op(11535436, {{0, "root", -1}, {0, "mid", -1}, {0, "leaf", -1}, {0, "unused", -1}}, 0, otherToken));
  ASSERT_EQ((std::vector<long long>{0}), Op(11535436, {{0, "mine", -1}}, 0, token));
  ASSERT_EQ((std::vector<long long>{0, 0}),
            Op(11534724, {{IdOf("mid"), "", IdOf("root")}, {IdOf("leaf"), "", IdOf("mid")}}, 3, otherToken));
  std::vector<int> ids = AddCustomers({"in leaf", "hidden"});
  // This places the customer in leaf, two levels below root. op is authorised to the customer
  // only, so it can see leaf, mid and root just because they lie on the path up from it.
  Sql("update InventoryDB..tCustomer set iGroupID = " + std::to_string(IdOf("leaf")) +
      " where cCustomerID = " + std::to_string(ids[0]));
  ASSERT_EQ(0, TNCustomerMgr::InsertUserInfo(ids[0], static_cast<int>(op)));

  // Groups are collected in a set, so their order in the reply does not matter. Customers go into
  // a vector in the order of the reply, and the vector is emptied first because the two calls
  // below share it.
  auto groupsSeen = [&](const std::string& t, std::vector<std::string>& customers) {
    asncustomer::AsnCustomerQueryReq req;
    asncustomer::AsnCustomerQueryRsp rsp;
    Run(11534723, req, rsp, t);
    EXPECT_EQ(0, Code(*rsp.result));
    std::set<std::string> names;
    for (auto it = rsp.customerGroupList.begin(); it != rsp.customerGroupList.end(); ++it)
      names.insert(it->customerGroupName.str());
    customers.clear();
    for (auto it = rsp.customerList.begin(); it != rsp.customerList.end(); ++it) {
      customers.push_back(it->name.str());
      EXPECT_TRUE(it->ovpnID && it->customerGroupID) << "both ids always set";
    }
    return names;
  };
  std::vector<std::string> customers;
  // "mine" appears because op created it, although no customer is in it. "unused" has neither a
  // customer of op nor op as its creator and is left out.
  EXPECT_EQ((std::set<std::string>{"root", "mid", "leaf", "mine"}), groupsSeen(token, customers));
  EXPECT_EQ((std::vector<std::string>{"in leaf"}), customers);
  EXPECT_EQ((std::set<std::string>{"root", "mid", "leaf", "unused", "mine"}), groupsSeen(adminToken, customers));
  EXPECT_EQ(2u, customers.size());

  // The process form answers every customer; a client's token and rights
  // are checked.
  qcustomer::QAsnCustomerQueryReq q;
  qcustomer::QAsnCustomerQueryRsp all;
  Run(11537190, q, all, "");
  // A server process sees all five groups and both customers, "hidden" included, as no user limits
  // the answer.
  EXPECT_EQ(5u, all.customerGroupList.Count());
  EXPECT_EQ(2u, all.customerList.Count());
  uint32_t plain = 0;
  qcustomer::QAsnCustomerQueryRsp refused;
  Run(11537190, q, refused, Token("plain", false, false, plain));
  EXPECT_EQ(0u, refused.customerList.Count());
  ASSERT_TRUE(refused.result->retCode);
  EXPECT_EQ(0x42005079, static_cast<long long>(*refused.result->retCode.get()));
  qcustomer::QAsnCustomerQueryRsp forged;
  Run(11537190, q, forged, Forged(token));
  EXPECT_EQ(0u, forged.customerList.Count());
  EXPECT_FALSE(forged.result->retCode);
}

ORVANE_BOTH_BACKENDS(Groups);

class Changes : public Reads {
 protected:
  // Sorted, so that the order of the stored rows does not matter. Tests comparing with several ids
  // therefore list them in ascending order, which is the order AddCustomers gives them.
  std::vector<long long> Authorised(uint32_t user) {
    std::vector<long long> out;
    std::list<int> ids;
    TNCustomerMgr::GetAllCustomerIDByUser(ids, static_cast<int>(user));
    for (int i : ids) out.push_back(i);
    std::sort(out.begin(), out.end());
    return out;
  }
  // The default -3 means that no VPN id is sent. It cannot be -1, because -1 is itself a request:
  // the server then picks a free id, as the modify test uses it.
  static void Put(asncustomer::AsnAddCustomerReq& req, const std::string& name, int id = 0, int vpn = -3) {
    asncustomer::AsnCustomer* c = req.customerList.Append();
    c->customerId = id;
    c->name = name;
    c->phone = "123";
    c->vcnStatus = 2;
    if (vpn != -3) *c->ovpnID = vpn;
  }
};

TEST_P(Changes, AddAuthorisesOnlyWhatItStored) {
  std::vector<int> old = AddCustomers({"old"}, 7);
  uint32_t op = 0, autoUser = 0, plain = 0;
  std::string token = Token("op", true, false, op);
  // Called only to create the user, whose id comes back in autoUser; the token is not needed, as
  // this user sends no command.
  Token("auto", false, false, autoUser);
  std::string plainToken = Token("plain", false, false, plain);
  Sql("insert into InventoryDB..tCustomerIsAutoAuthorize (iUserID, isAutoAuthorize) values (" +
      std::to_string(autoUser) + ", 1)");
  {
    asncustomer::AsnAddCustomerReq first;
    Put(first, "n0");
    asncustomer::AsnAddCustomerRsp refused;
    Run(11535168, first, refused, plainToken);
    EXPECT_EQ(0x42005079, Code(*refused.result));
    EXPECT_FALSE(refused.result->isSuccess);
    TNCustomerInfo none;
    // The refusal is checked in the store too: a look-up by name must fail, or the customer was
    // stored in spite of the code.
    EXPECT_NE(0, TNCustomerMgr::GetCustomerByName("n0", none));
  }
  const size_t audits = Audits();
  asncustomer::AsnAddCustomerReq req;
  req.userId = 12345;  // never used: the token's user creates
  // Five entries, each ending differently: n1 is stored, the same name again is refused, "old"
  // exists already, VPN id 7 is in use and the last name is empty. The codes are expected in just
  // this order.
  Put(req, "n1");
  Put(req, "n1");
  Put(req, "old", old[0]);  // an existing customer the client names
  Put(req, "vpn", old[0], 7);  // a VPN id in use: refused, its id as sent
  Put(req, "", 0);
  asncustomer::AsnAddCustomerRsp rsp;
  Run(11535168, req, rsp, token);
  EXPECT_TRUE(rsp.result->isSuccess);
  std::vector<long long> codes, ids;
  for (auto it = rsp.resultList.begin(); it != rsp.resultList.end(); ++it) codes.push_back(*it);
  for (auto it = rsp.customerIdList.begin(); it != rsp.customerIdList.end(); ++it) ids.push_back(*it);
  EXPECT_EQ((std::vector<long long>{0, ORVANE_ERR_NAME_EXISTS, ORVANE_ERR_NAME_EXISTS, ORVANE_ERR_VPN_USED,
                                    ORVANE_ERR_NAME_EMPTY}),
            codes);
  ASSERT_EQ(5u, ids.size());
  TNCustomerInfo n1;
  ASSERT_EQ(0, TNCustomerMgr::GetCustomerByName("n1", n1));
  EXPECT_EQ(n1.m_customerId, ids[0]);
  EXPECT_EQ(old[0], ids[3]) << "a VPN refusal answers the id as sent";
  // The creator and the automatic user hold the new customer only; never
  // customer 0 nor the existing one the client named.
  EXPECT_EQ((std::vector<long long>{n1.m_customerId}), Authorised(op));
  EXPECT_EQ((std::vector<long long>{n1.m_customerId}), Authorised(autoUser));
  // A refused customer may have no id, and 0 must not slip into the authorisations as if it were
  // one.
  EXPECT_EQ(0, Scalar("select count(*) from InventoryDB..tCustomerAndNmsUser where cCustomerID = 0"));
  // Refused customers are logged here as well, five records for one stored customer. The group
  // commands differ: a group name that existed before the request leaves no record.
  EXPECT_EQ(audits + 5, Audits()) << "one record per answered customer";

  // A refused token leaves the reply untouched.
  asncustomer::AsnAddCustomerReq again;
  Put(again, "n2");
  asncustomer::AsnAddCustomerRsp untouched;
  Run(11535168, again, untouched, Forged(token));
  EXPECT_FALSE(untouched.result->retCode);
  EXPECT_EQ(0u, untouched.resultList.Count());
  TNCustomerInfo none;
  EXPECT_NE(0, TNCustomerMgr::GetCustomerByName("n2", none));
}

TEST_P(Changes, ModifyDeleteAndTheProcessForm) {
  std::vector<int> ids = AddCustomers({"a", "b", "c"});
  uint32_t op = 0, admin = 0, stranger = 0;
  std::string token = Token("op", true, false, op);
  std::string adminToken = Token("admin", false, true, admin);
  std::string strangerToken = Token("stranger", true, false, stranger);
  ASSERT_EQ(0, TNCustomerMgr::InsertUserInfo(ids[0], static_cast<int>(op)));

  asncustomer::AsnAddCustomerReq mod;
  Put(mod, "a renamed", ids[0]);
  // The modify command takes the request class of the addition and answers in the reply class of
  // the deletion, with one code for each customer.
  asncustomer::AsnDeleteCustomerRsp modRsp;
  Run(11535172, mod, modRsp, token);
  ASSERT_EQ(1u, modRsp.resultList.Count());
  EXPECT_EQ(0, static_cast<long long>(*modRsp.resultList.First()));
  TNCustomerInfo back;
  ASSERT_EQ(0, TNCustomerMgr::GetCustomerById(ids[0], back));
  EXPECT_EQ("a renamed", back.m_name);
  // Asked for a new VPN id, the modified customer gets the lowest free one.
  asncustomer::AsnAddCustomerReq vpn;
  // No customer in this test holds a VPN id, so the lowest free one is 1, which the check below
  // expects.
  Put(vpn, "a renamed", ids[0], -1);
  asncustomer::AsnDeleteCustomerRsp vpnRsp;
  Run(11535172, vpn, vpnRsp, token);
  ASSERT_EQ(1u, vpnRsp.resultList.Count());
  EXPECT_EQ(0, static_cast<long long>(*vpnRsp.resultList.First()));
  ASSERT_EQ(0, TNCustomerMgr::GetCustomerById(ids[0], back));
  EXPECT_EQ(1, back.m_iVpnID);

  // The reply is passed in by the caller, so both the overall code and the number of single
  // answers can be checked after the call.
  auto del = [&](const std::vector<int>& which, const std::string& t, asncustomer::AsnDeleteCustomerRsp& r) {
    asncustomer::AsnDeleteCustomerReq req;
    for (int i : which) req.customerIdList.Append()->Set(i);
    Run(11535169, req, r, t);
  };
  // A user with no customer at all; an empty request of the built-in
  // administrator (user 1); a holder of every right is not that one.
  std::string builtIn;
  ZETOsm::IssueToken(1, "10.1.2.3", 3600, builtIn);
  asncustomer::AsnDeleteCustomerRsp r1, r2, r3, r4, r5;
  del({ids[1]}, strangerToken, r1);
  EXPECT_EQ(ORVANE_ERR_READ_ONE, Code(*r1.result));
  del({}, builtIn, r2);
  EXPECT_EQ(0x42005079, Code(*r2.result));
  del({ids[1]}, adminToken, r5);
  // Holding every right does not replace being authorised: this administrator has no customer of
  // its own and gets the same answer as the stranger.
  EXPECT_EQ(ORVANE_ERR_READ_ONE, Code(*r5.result));
  // Only the customers authorised to the user directly are deleted.
  del({ids[0], ids[1]}, token, r3);
  EXPECT_EQ(0, Code(*r3.result));
  // Two ids were asked for and one is answered. The customer op does not hold is left out without
  // a code of its own, and the look-up below shows that it still exists.
  EXPECT_EQ(1u, r3.resultList.Count());
  EXPECT_NE(0, TNCustomerMgr::GetCustomerById(ids[0], back));
  EXPECT_EQ(0, TNCustomerMgr::GetCustomerById(ids[1], back));
  EXPECT_TRUE(Authorised(op).empty()) << "its authorisations go with it";
  // The administrator deletes any id, an unknown one included.
  del({ids[1], 99999}, builtIn, r4);
  EXPECT_EQ(2u, r4.resultList.Count());
  EXPECT_NE(0, TNCustomerMgr::GetCustomerById(ids[1], back));

  // The process form: a server process or a user holding the right of the
  // command's row adds; nobody and a user without the right add nothing.
  uint32_t plain = 0, holder = 0;
  const std::string plainToken = Token("plain", false, false, plain);
  const std::string holderToken = Token("holder", true, false, holder);
  struct Case {
    const char* who;
    std::string token;
    const char* name;
    bool adds;
  };
  // "not-a-token" and the empty text are two different things: the first is a client that cannot
  // be identified and adds nothing, the second is a server process and may add.
  const std::vector<Case> cases = {{"nobody", "not-a-token", "d1", false},
                                   {"user without the right", plainToken, "d2", false},
                                   {"user with the right", holderToken, "d3", true},
                                   {"server process", "", "d4", true}};
  for (const Case& k : cases) {
    qcustomer::QAsnAddCustomersReq q;
    qcustomer::QAsnCustomerInfo* e = q.customerList.Append();
    e->name = k.name;
    e->phone = "1";
    qcustomer::QAsnAddCustomersReq answer;
    Run(2115129, q, answer, k.token);
    EXPECT_EQ(k.adds ? 1u : 0u, answer.customerList.Count()) << k.who;
    // Both sides are brought down to 0 or 1, since a failed look-up may answer any non-zero code.
    EXPECT_EQ(k.adds ? 0 : 1, TNCustomerMgr::GetCustomerByName(k.name, back) == 0 ? 0 : 1) << k.who;
  }
  // An existing name answers the stored record.
  qcustomer::QAsnAddCustomersReq q;
  qcustomer::QAsnCustomerInfo* e = q.customerList.Append();
  e->name = "c";
  e->phone = "1";
  qcustomer::QAsnAddCustomersReq added;
  Run(2115129, q, added, "");
  ASSERT_EQ(1u, added.customerList.Count());
  // The reply carries the id the customer already had, so the caller gets a usable record whether
  // the name was new or not.
  EXPECT_EQ(ids[2], static_cast<long long>(added.customerList.First()->customerId));
}

TEST_P(Changes, OperationLogsOfClients) {
  uint32_t op = 0;
  std::string token = Token("op", true, false, op);
  const size_t audits = Audits();
  asncustomer::AsnCustomerOperLogReq req;
  req.errorCode = 1;
  AsnSingleReturn rsp;
  Run(11535439, req, rsp, token);
  EXPECT_EQ(0, Code(rsp));
  EXPECT_EQ(audits, Audits()) << "error code 1: nothing logged";
  req.errorCode = 0;
  // Both command codes take the same request and must each leave one record, hence the two records
  // expected after the loop.
  for (unsigned long code : {11535439ul, 11535451ul}) {
    AsnSingleReturn r;
    Run(code, req, r, token);
    EXPECT_EQ(0, Code(r)) << code;
  }
  EXPECT_EQ(audits + 2, Audits());
  asncustomer::AsnSaveAsOperLogReq as;
  as.userId = static_cast<long long>(op);
  as.errorCode = 5;
  as.operateObject = "customers.csv";
  as.operateDesc = "saved";
  AsnSingleReturn asr;
  Run(11535537, as, asr, token);
  EXPECT_EQ(0, Code(asr));
  std::vector<ZetoAuditRecord> a;
  ZetoGetSecStore().ReadAudit(1, a);
  ASSERT_EQ(1u, a.size());
  EXPECT_EQ("customers.csv", a[0].operateObject);
  EXPECT_EQ(5, a[0].errCode);
  EXPECT_EQ("10.1.2.3", a[0].clientIp) << "the client address of the command";
  // An object longer than its field is recorded cut, with the copy's trace.
  as.operateObject = std::string(300, 'o');
  AsnSingleReturn cut;
  Run(11535537, as, cut, token);
  EXPECT_EQ(0, Code(cut));
  EXPECT_EQ(1u, Traced("sprintf_s failed at line 3466").size());
  EXPECT_TRUE(Traced("sprintf_s failed at line 3467").empty());
  a.clear();
  ZetoGetSecStore().ReadAudit(2, a);
  ASSERT_EQ(2u, a.size());
  // Two records are read and the one with 255 characters is picked, so the check does not depend
  // on the order in which the two latest records come back.
  const std::string kept = a[0].operateObject.size() == 255 ? a[0].operateObject : a[1].operateObject;
  EXPECT_EQ(std::string(255, 'o'), kept);
  AsnSingleReturn untouched;
  Run(11535545, as, untouched, Forged(token));
  EXPECT_EQ(-1, Code(untouched));
}

TEST_P(Changes, WhoSeesWhat) {
  std::vector<int> ids = AddCustomers({"A", "B"});
  uint32_t op = 0, other = 0, admin = 0;
  std::string opToken = Token("op", true, false, op);
  std::string otherToken = Token("other", true, false, other);
  std::string adminToken = Token("admin", false, true, admin);
  ASSERT_EQ(0, TNCustomerMgr::InsertUserInfo(ids[0], static_cast<int>(op)));
  ASSERT_EQ(0, TNCustomerMgr::InsertUserInfo(ids[1], static_cast<int>(other)));
  // B is thus held in two ways, by the user other directly and by user group 40. The queries below
  // must find both.
  Sql("insert into InventoryDB..tCustomerAndNmsUserGroup (cCustomerID, iUserGroupID) values (" +
      std::to_string(ids[1]) + ", 40)");
  Sql("insert into InventoryDB..tCustomerIsAutoAuthorize (iUserID, isAutoAuthorize) values (" + std::to_string(op) +
      ", 1)");
  auto ints = [](const asncustomer::AsnUserIDList& l) {
    std::vector<long long> v;
    for (auto it = l.begin(); it != l.end(); ++it) v.push_back(*it);
    return v;
  };

  asncustomer::AsnUsersForCustomerQueryReq uq;
  uq.customerId = ids[1];
  // The members of group 40 come with the request, not from a store. They are sent as 8, 7 so that
  // the ascending answer cannot come from the order sent.
  asncustomer::AsnGroupAndUserInfo* g = uq.groupanduserList.GetOrCreate()->Append();
  g->userGroupID = 40;
  g->userIDList.Append()->Set(8);
  g->userIDList.Append()->Set(7);
  asncustomer::AsnUsersForCustomerQueryRsp ur;
  Run(11534726, uq, ur, opToken);
  EXPECT_EQ(0, Code(*ur.result));
  std::vector<long long> expectUsers = {7, 8, static_cast<long long>(other)};
  // The id of other is given out by the security store and may be below or above 7 and 8, so the
  // expected list is sorted as well.
  std::sort(expectUsers.begin(), expectUsers.end());
  EXPECT_EQ(expectUsers, ints(ur.userIDList)) << "direct users and the named members of its groups, ascending";
  asncustomer::AsnUsersForCustomerQueryRsp gr;
  Run(11535499, uq, gr, opToken);
  // This command answers the ids of user groups, in the same field that carries user ids for the
  // command above.
  EXPECT_EQ((std::vector<long long>{40}), ints(gr.userIDList));

  auto customersOf = [&](unsigned long code, const std::vector<int>& who, const std::string& token,
                         asncustomer::AsnCustomersForUsersQueryRsp& rsp) {
    asncustomer::AsnCustomersForUsersQueryReq req;
    // The field holds user ids for command 11534727 and user-group ids for 11535497.
    for (int w : who) req.userIDList.Append()->Set(w);
    Run(code, req, rsp, token);
  };
  asncustomer::AsnCustomersForUsersQueryRsp own, refused, both, groups, notMember;
  customersOf(11534727, {static_cast<int>(op)}, opToken, own);
  EXPECT_EQ(0, Code(*own.result));
  ASSERT_EQ(1u, own.customersForUserList.Count());
  ASSERT_EQ(1u, own.customersForUserList.First()->customerList.Count());
  EXPECT_EQ("A", own.customersForUserList.First()->customerList.First()->name.str());
  ASSERT_TRUE(own.autoAuthorize);
  // The value comes from the automatic-authorisation row inserted for op at the start of the test.
  EXPECT_EQ(1, static_cast<long long>(*own.autoAuthorize.get()));
  customersOf(11534727, {static_cast<int>(other)}, opToken, refused);
  EXPECT_EQ(0x42005079, Code(*refused.result)) << "another user's customers: administrators only";
  customersOf(11534727, {static_cast<int>(op), static_cast<int>(other)}, adminToken, both);
  ASSERT_EQ(2u, both.customersForUserList.Count()) << "one entry per asked user, each the last one's";
  for (auto e = both.customersForUserList.begin(); e != both.customersForUserList.end(); ++e) {
    EXPECT_EQ(static_cast<long long>(other), static_cast<long long>(e->userId));
    ASSERT_EQ(1u, e->customerList.Count());
    EXPECT_EQ("B", e->customerList.First()->name.str());
  }
  customersOf(11535497, {40}, adminToken, groups);
  ASSERT_EQ(1u, groups.customersForUserList.Count());
  EXPECT_EQ("B", groups.customersForUserList.First()->customerList.First()->name.str());
  customersOf(11535497, {40}, opToken, notMember);
  EXPECT_EQ(0x42005079, Code(*notMember.result));
}

TEST_P(Changes, AuthoriseAddAndReplace) {
  std::vector<int> ids = AddCustomers({"A", "B", "C"});
  uint32_t admin = 0, op = 0, target = 0;
  std::string adminToken = Token("admin", false, true, admin);
  std::string opToken = Token("op", true, false, op);
  Token("target", false, false, target);
  auto authorise = [&](unsigned long code, const std::vector<int>& customers, int replace, const std::string& token,
                       bool toGroup, int autoFlag = -1) {
    asncustomer::AsnCustomerAuthorizeReq req;
    // With 0 the customers are added to those already held; with 1 they take their place. An
    // autoFlag of -1 leaves the automatic authorisation out of the request altogether.
    req.isCancelExistedCustomer = replace;
    if (toGroup) {
      asncustomer::AsnCustomerIdAndName* g =
          asncustomer::AsnCustomerIdAndNameList::GetOrCreate(&req.userGroupList)->Append();
      // User groups travel in the id-and-name class of customers, so customerId holds the id of
      // the user group here, not of a customer.
      g->customerId = 40;
      g->name = "g40";
    } else {
      req.userList.Append()->Set(target);
    }
    for (int c : customers) req.customerList.Append()->Set(c);
    if (autoFlag != -1) *req.autoAuthorize = autoFlag;
    asncustomer::AsnCustomerAuthorizeRsp rsp;
    Run(code, req, rsp, token);
    return Code(*rsp.result);
  };
  auto groupRows = [&]() {
    std::list<int> l;
    TNCustomerMgr::GetAllCustomerIDByUsergroup(l, 40);
    std::vector<long long> v(l.begin(), l.end());
    std::sort(v.begin(), v.end());
    return v;
  };
  // Only security administrators change authorisations.
  EXPECT_EQ(0x42005079, authorise(11534725, {ids[0]}, 0, opToken, false));
  EXPECT_TRUE(Authorised(target).empty());
  EXPECT_EQ(0, authorise(11534725, {ids[0], ids[1]}, 0, adminToken, false));
  EXPECT_EQ((std::vector<long long>{ids[0], ids[1]}), Authorised(target));
  // Adding again keeps the rows once; replacing removes what is not asked.
  EXPECT_EQ(0, authorise(11534725, {ids[1]}, 0, adminToken, false));
  EXPECT_EQ((std::vector<long long>{ids[0], ids[1]}), Authorised(target));
  EXPECT_EQ(0, authorise(11534725, {ids[2]}, 1, adminToken, false, 1));
  // The replacement asks for C only, so A and B must both be gone, not just the one added last.
  EXPECT_EQ((std::vector<long long>{ids[2]}), Authorised(target));
  std::list<int> autoUsers;
  TNCustomerMgr::GetAllUserIsAutoAuthorize(autoUsers);
  EXPECT_EQ((std::list<int>{static_cast<int>(target)}), autoUsers);
  // User groups, through either command.
  EXPECT_EQ(0x42005079, authorise(11535498, {ids[0]}, 0, opToken, true));
  EXPECT_EQ(0, authorise(11535498, {ids[0]}, 0, adminToken, true));
  // The command for users takes a request that names only a user group, too. Its row must join the
  // one stored by the group command before, as the next check shows.
  EXPECT_EQ(0, authorise(11534725, {ids[1]}, 0, adminToken, true));
  EXPECT_EQ((std::vector<long long>{ids[0], ids[1]}), groupRows());
  EXPECT_EQ(0, authorise(11535498, {ids[2]}, 1, adminToken, true));
  EXPECT_EQ((std::vector<long long>{ids[2]}), groupRows());
  // Neither users nor user groups: the result stays as made, not a success.
  asncustomer::AsnCustomerAuthorizeReq none;
  none.customerList.Append()->Set(ids[0]);
  asncustomer::AsnCustomerAuthorizeRsp noneRsp;
  Run(11534725, none, noneRsp, adminToken);
  EXPECT_EQ(0, Code(*noneRsp.result));
  // Code 0 alone does not mean that something was done; a caller has to look at isSuccess as well.
  EXPECT_FALSE(noneRsp.result->isSuccess);
}

TEST_P(Changes, GroupAuthorisationsReportTheGroupsMembers) {
  std::vector<int> ids = AddCustomers({"A", "B"});
  uint32_t admin = 0;
  std::string adminToken = Token("admin", false, true, admin);
  auto authorise = [&](int group, const std::vector<int>& customers, int replace, const std::vector<int>& members) {
    asncustomer::AsnCustomerAuthorizeReq req;
    req.isCancelExistedCustomer = replace;
    asncustomer::AsnCustomerIdAndName* g =
        asncustomer::AsnCustomerIdAndNameList::GetOrCreate(&req.userGroupList)->Append();
    g->customerId = group;
    g->name = "g" + std::to_string(group);
    // The members are sent apart from the group itself, under the same group id. They are the
    // users named in the reports, 7 and 8 in the first two calls.
    asncustomer::AsnGroupAndUserInfo* m = req.groupanduserList.GetOrCreate()->Append();
    m->userGroupID = group;
    for (int u : members) m->userIDList.Append()->Set(u);
    for (int c : customers) req.customerList.Append()->Set(c);
    asncustomer::AsnCustomerAuthorizeRsp rsp;
    Run(11535498, req, rsp, adminToken);
    return Code(*rsp.result);
  };
  // The stored pairs go into the report of the members: it is sent.
  ASSERT_EQ(0, authorise(40, {ids[0]}, 0, {7, 8}));
  EXPECT_EQ(1u, Traced("[OnAuthorizeCustomToUserGroup]2 SendReliayEvent 1 count").size());
  // A replacement withdraws A from the group and tells the clients which
  // users lost it.
  ASSERT_EQ(0, authorise(40, {ids[1]}, 1, {7, 8}));
  // One customer, A, was lost by the two members 7 and 8. B, which takes its place, is not part of
  // this count.
  EXPECT_EQ(1u, Traced("[NotifyDeleteCustomer]send 1 customer 2 user").size());
  // A group that held nothing still reports its members.
  ASSERT_EQ(0, authorise(41, {}, 1, {9}));
  // With an empty customer list and the replace flag set there is nothing to withdraw from group
  // 41, so the count is 0 customers but still 1 user.
  EXPECT_EQ(1u, Traced("[NotifyDeleteCustomer]send 0 customer 1 user").size());
  // A log line longer than its buffer is cut, with the formatting's trace.
  EXPECT_TRUE(Traced("sprintf_s failed at line 2066").empty());
  tolva_test::TempDir dir;
  // The text must be there before the command runs, since the long group name gets into the log
  // line through its second %s.
  tolva_test::WriteFile(dir.File("a.res"), "CMDCODE_ADD_AUTHORIZE_TO_USER = Authorise customer %s to %s\n");
  ZetoResetResMgr();
  ASSERT_NE(0, ZetoAddResFileWithAbsolute(dir.File("a.res").c_str()));
  asncustomer::AsnCustomerAuthorizeReq req;
  asncustomer::AsnCustomerIdAndName* g = asncustomer::AsnCustomerIdAndNameList::GetOrCreate(&req.userGroupList)->Append();
  g->customerId = 42;
  g->name = std::string(5000, 'g');
  req.customerList.Append()->Set(ids[0]);
  asncustomer::AsnCustomerAuthorizeRsp rsp;
  Run(11535498, req, rsp, adminToken);
  EXPECT_EQ(0, Code(*rsp.result));
  EXPECT_EQ(1u, Traced("sprintf_s failed at line 2066").size());
  ZetoResetResMgr();
}

// A user command that also names user groups sends its report after each
// part: the second time with the users and customers of both.
TEST_P(Changes, AUserCommandsReportGrowsOverItsTwoParts) {
  std::vector<int> ids = AddCustomers({"A"});
  uint32_t admin = 0, target = 0;
  std::string adminToken = Token("admin", false, true, admin);
  Token("target", false, false, target);
  asncustomer::AsnCustomerAuthorizeReq req;
  req.isCancelExistedCustomer = 0;
  // The request names one user and one user group, so both parts of the command run, the users
  // first.
  req.userList.Append()->Set(target);
  asncustomer::AsnCustomerIdAndName* g =
      asncustomer::AsnCustomerIdAndNameList::GetOrCreate(&req.userGroupList)->Append();
  g->customerId = 40;
  g->name = "g40";
  asncustomer::AsnGroupAndUserInfo* m = req.groupanduserList.GetOrCreate()->Append();
  m->userGroupID = 40;
  m->userIDList.Append()->Set(7);
  req.customerList.Append()->Set(ids[0]);
  tolva_test::TempDir dir;
  tolva_test::WriteFile(dir.File("a.res"), "CMDCODE_ADD_AUTHORIZE_TO_USER = Authorise customer %s to %s\n");
  ZetoResetResMgr();
  ASSERT_NE(0, ZetoAddResFileWithAbsolute(dir.File("a.res").c_str()));
  asncustomer::AsnCustomerAuthorizeRsp rsp;
  Run(11534725, req, rsp, adminToken);
  ASSERT_EQ(0, Code(*rsp.result));
  EXPECT_EQ(1u, Traced("[OnAuthorizeCustomToUser]2 SendReliayEvent 1 count").size());
  // The single customer gives a count of 1 after the first part and 2 after the second, because
  // what the first part collected is still in the report when the second adds its own.
  EXPECT_EQ(1u, Traced("[OnAuthorizeCustomToUserGroup]4 SendReliayEvent 2 count").size());
  // The one operation log of the command is the group part's: its text is
  // made anew by that part and its code is that part's.
  std::vector<ZetoAuditRecord> a;
  // The newest record alone is enough: it has to name the group and must not name the user of the
  // first part.
  ZetoGetSecStore().ReadAudit(1, a);
  ASSERT_EQ(1u, a.size());
  EXPECT_NE(std::string::npos, a[0].detail.find("Authorise customer A to g40")) << a[0].detail;
  EXPECT_EQ(std::string::npos, a[0].detail.find("to target")) << a[0].detail;
  EXPECT_EQ(0, a[0].errCode);
  ZetoResetResMgr();
}

TEST_P(Changes, AFailedReplaceKeepsTheOldAuthorisations) {
  std::vector<int> ids = AddCustomers({"A", "B", "C"});
  uint32_t admin = 0, target = 0;
  std::string adminToken = Token("admin", false, true, admin);
  Token("target", false, false, target);
  auto authorise = [&](const std::vector<int>& customers, int replace) {
    asncustomer::AsnCustomerAuthorizeReq req;
    req.isCancelExistedCustomer = replace;
    req.userList.Append()->Set(target);
    for (int c : customers) req.customerList.Append()->Set(c);
    asncustomer::AsnCustomerAuthorizeRsp rsp;
    Run(11534725, req, rsp, adminToken);
    return Code(*rsp.result);
  };
  ASSERT_EQ(0, authorise({ids[0], ids[1]}, 0));
  // The server refuses the new pair: the removal before it must not stand.
  const std::string when = "new.cCustomerID = " + std::to_string(ids[2]);
  const tolva_test::FailTriggerTarget triggers =
      tolva_test::DbTestTriggerTarget(GetParam(), m_dir.File("db"), "InventoryDB");
  std::string e;
  ASSERT_TRUE(tolva_test::SetFailTrigger(triggers, "tCustomerAndNmsUser", "insert", when, true, &e)) << e;
  EXPECT_NE(0, authorise({ids[2]}, 1));
  EXPECT_EQ((std::vector<long long>{ids[0], ids[1]}), Authorised(target));
  ASSERT_TRUE(tolva_test::SetFailTrigger(triggers, "tCustomerAndNmsUser", "insert", "", false, &e)) << e;
  // The same request again, now without the trigger: it must succeed, which shows that the failed
  // attempt left nothing behind that stands in its way.
  EXPECT_EQ(0, authorise({ids[2]}, 1));
  EXPECT_EQ((std::vector<long long>{ids[2]}), Authorised(target));
}

// The automatic authorisation goes after the customers' authorisations: a
// failure of its removal does not keep it from being set, and a failure to
// set it is the command's logged code while the authorisations and the
// result stand.
TEST_P(Changes, AFailedAutomaticAuthorisationLeavesTheAuthorisations) {
  std::vector<int> ids = AddCustomers({"A"});
  uint32_t admin = 0, target = 0;
  std::string adminToken = Token("admin", false, true, admin);
  Token("target", false, false, target);
  auto authorise = [&](int flag) {
    asncustomer::AsnCustomerAuthorizeReq req;
    req.isCancelExistedCustomer = 0;
    req.userList.Append()->Set(target);
    req.customerList.Append()->Set(ids[0]);
    *req.autoAuthorize = flag;
    asncustomer::AsnCustomerAuthorizeRsp rsp;
    Run(11534725, req, rsp, adminToken);
    return Code(*rsp.result);
  };
  const tolva_test::FailTriggerTarget triggers =
      tolva_test::DbTestTriggerTarget(GetParam(), m_dir.File("db"), "InventoryDB");
  std::string e;
  // Stores flag 1 first, so that the next call has an old row whose removal can fail.
  ASSERT_EQ(0, authorise(1));
  ASSERT_TRUE(tolva_test::SetFailTrigger(triggers, "tCustomerIsAutoAuthorize", "delete", "", true, &e)) << e;
  EXPECT_EQ(0, authorise(2));
  EXPECT_EQ(1u, Traced("[OnAuthorizeCustomToUser]DeleteAutoAuthorizeAndUser fail").size());
  std::list<int> flags;
  TNCustomerMgr::GetIsAutoAuthorizeandUser(static_cast<int>(target), flags);
  // The two rows may be read in either order, so they are sorted before the comparison.
  flags.sort();
  EXPECT_EQ((std::list<int>{1, 2}), flags) << "the new flag is set although the removal of the old failed";
  ASSERT_TRUE(tolva_test::SetFailTrigger(triggers, "tCustomerIsAutoAuthorize", "delete", "", false, &e)) << e;

  ASSERT_TRUE(tolva_test::SetFailTrigger(triggers, "tCustomerIsAutoAuthorize", "insert", "", true, &e)) << e;
  EXPECT_EQ(0, authorise(1)) << "the result of the customers' authorisation";
  EXPECT_EQ(1u, Traced("[OnAuthorizeCustomToUser]InsertisAutoAuthorizeAndUser fail").size());
  // One trace for each of the three calls. Two of them end in 0, so the remaining one, the call
  // whose flag could not be set, carries another code.
  EXPECT_EQ(3u, Traced("[OnAuthorizeCustomToUser]rsp.result=").size());
  EXPECT_EQ(2u, Traced("[OnAuthorizeCustomToUser]rsp.result=0").size()) << "the last is the failure's code";
  EXPECT_EQ((std::vector<long long>{ids[0]}), Authorised(target));
  flags.clear();
  TNCustomerMgr::GetIsAutoAuthorizeandUser(static_cast<int>(target), flags);
  // In this call the removal of the old flags worked and only the insertion failed. The removal is
  // not undone, so the user is left without a flag.
  EXPECT_TRUE(flags.empty());
  ASSERT_TRUE(tolva_test::SetFailTrigger(triggers, "tCustomerIsAutoAuthorize", "insert", "", false, &e)) << e;
}

TEST_P(Changes, ProcessRegistrationsAndAUsersCustomerIds) {
  std::vector<int> ids = AddCustomers({"A", "B"});
  uint32_t op = 0;
  std::string token = Token("op", true, false, op);
  ASSERT_EQ(0, TNCustomerMgr::InsertUserInfo(ids[1], static_cast<int>(op)));
  qcustomer::QAsnGetCustomerAuthorizeReq q;
  q.userID = static_cast<long long>(op);
  qcustomer::QAsnGetCustomerAuthorizeRsp r;
  Run(11535675, q, r, token);
  // This reply keeps its code in the field result, not in retCode, so the Code helper cannot be
  // used on it.
  EXPECT_EQ(0, static_cast<long long>(r.result->result));
  ASSERT_EQ(1u, r.customerIDList.Count());
  EXPECT_EQ(ids[1], static_cast<long long>(*r.customerIDList.First()));
  // A server process asks for the request's user.
  qcustomer::QAsnGetCustomerAuthorizeRsp server;
  Run(11535675, q, server, "");
  EXPECT_EQ(0, static_cast<long long>(server.result->result));
  ASSERT_EQ(1u, server.customerIDList.Count());
  EXPECT_EQ(ids[1], static_cast<long long>(*server.customerIDList.First()));
  // A client asks for its own user only.
  q.userID = static_cast<long long>(op) + 1;
  qcustomer::QAsnGetCustomerAuthorizeRsp other;
  Run(11535675, q, other, token);
  EXPECT_EQ(0x42005079, static_cast<long long>(other.result->result));
  EXPECT_EQ(0u, other.customerIDList.Count());

  qcustomer::QAsnUserAuthorizeReq reg;
  reg.action = 0;
  reg.userIDList.Append()->Set(op);
  qcustomer::QAsnUserAuthorizeRsp rr;
  Run(11535674, reg, rr, "");
  EXPECT_EQ(0, static_cast<long long>(rr.result->result));
  EXPECT_EQ(1u, rr.userIDList.Count());
  // The test shows 0 as an action the command accepts and 7 as one it refuses with a code of its
  // own.
  reg.action = 7;
  qcustomer::QAsnUserAuthorizeRsp bad;
  Run(11535674, reg, bad, "");
  EXPECT_EQ(static_cast<long long>(ORVANE_ERR_BAD_ACTION), static_cast<long long>(bad.result->result));
}

// A customer is exported with its group exactly when its group id names a
// group: one without a group is written without one beside a group whose name
// is empty (an import would otherwise put it into that group), and one of that
// nameless group is written with it.
TEST_P(Changes, ACustomerIsExportedWithTheGroupItsIdNames) {
  std::vector<int> ids = AddCustomers({"N", "M"});
  Sql("insert into InventoryDB..tCustomerGroup (cGroupName) values ('')");
  // The id is read back to be looked for in the exported line, where it is the plain sign that the
  // group was written.
  const long long nameless = Scalar("select iGroupID from InventoryDB..tCustomerGroup where cGroupName = ''");
  Sql("update InventoryDB..tCustomer set iGroupID = -1 where cCustomerID = " + std::to_string(ids[0]));
  Sql("update InventoryDB..tCustomer set iGroupID = " + std::to_string(nameless) +
      " where cCustomerID = " + std::to_string(ids[1]));
  std::unique_ptr<VUDO_script::ScriptRegeisterIF> script(NewOrvaneScriptIF());
  const std::string path = m_dir.File("groups.txt");
  {
    VUDO_script::ScriptFile out({{0x650001, "cfg-customer"}});
    ASSERT_EQ(0, out.OpenForWrite(path));
    // PreExport prepares what ExportFunc writes; an ExportFunc call outside the pair of PreExport
    // and PostExport writes no customers, as the round-trip test shows. The file is closed before
    // it is read back.
    script->PreExport();
    EXPECT_EQ(0u, script->ExportFunc(0, 0x650001, &out).m_ulRetCode);
    script->PostExport();
    ASSERT_EQ(0, out.Close());
  }
  const std::string text = tolva_test::ReadFile(path);
  struct Case {
    const char* name;
    bool withGroup;
  };
  for (const Case& c : std::vector<Case>{{"N", false}, {"M", true}}) {
    SCOPED_TRACE(c.name);
    const size_t at = text.find(std::string("customer_name=\"") + c.name + "\"");
    ASSERT_NE(std::string::npos, at) << text;
    // The piece from the customer's name to the end of its line, so that the group of the other
    // customer cannot be taken for this one's.
    const std::string line = text.substr(at, text.find('\n', at) - at);
    EXPECT_EQ(c.withGroup, line.find("customer_groupid=" + std::to_string(nameless)) != std::string::npos) << line;
    EXPECT_EQ(c.withGroup, line.find("customer_groupname") != std::string::npos) << line;
  }
}

// A write the database or the store refuses does not stop an import: the
// other groups, customers and authorisations are still stored, and the
// import answers the refusal instead of success.
TEST_P(Changes, AnImportGoesOnPastARefusedWriteAndAnswersIt) {
  const uint32_t u = AddUser("importuser", false);
  const uint32_t autoUser = AddUser("autouser", false);
  struct Case {
    const char* name;
    const char* table;  // the refused write's table; none for the plain import
    const char* op;
    std::string when;
    bool autoAuthorised;  // autouser authorised automatically to new customers
    bool kept[3];         // K1, K2 and importuser's authorisation of K2 stored
    long long groups;     // groups stored
  };
  const std::string autoRow = "new.iUserID = " + std::to_string(autoUser);
  const std::vector<Case> cases = {
      {"nothing refused", nullptr, "", "", false, {true, true, true}, 2},
      {"customer insert", "tCustomer", "insert", "new.cName = 'K1'", false, {false, true, true}, 2},
      {"customer update", nullptr, "", "", false, {true, true, true}, 2},
      {"group insert", "tCustomerGroup", "insert", "new.cGroupName = 'gc'", false, {true, true, true}, 1},
      {"parent update", "tCustomerGroup", "update", "", false, {true, true, true}, 2},
      {"authorisation insert", "tCustomerAndNmsUser", "insert", "", false, {true, true, false}, 2},
      {"automatic authorisation insert", "tCustomerAndNmsUser", "insert", autoRow, true, {true, true, true}, 2},
  };
  const tolva_test::FailTriggerTarget triggers =
      tolva_test::DbTestTriggerTarget(GetParam(), m_dir.File("db"), "InventoryDB");
  const std::string path = m_dir.File("refusals.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one database, so each starts by emptying the four tables; otherwise the
    // customers of the case before would exist already and the counts would be wrong.
    Sql("delete from InventoryDB..tCustomer");
    Sql("delete from InventoryDB..tCustomerGroup");
    Sql("delete from InventoryDB..tCustomerAndNmsUser");
    Sql("delete from InventoryDB..tCustomerIsAutoAuthorize");
    if (c.autoAuthorised)
      Sql("insert into InventoryDB..tCustomerIsAutoAuthorize (iUserID, isAutoAuthorize) values (" +
          std::to_string(autoUser) + ", 1)");
    // The second K1 changes the first; a memo over 255 characters is refused.
    const bool update = std::string(c.name) == "customer update";
    // custom_identity gives the kind of a line: 2 is a group, 1 a customer, 3 a user's
    // authorisation. The lines after the refused one show whether the import went on.
    std::string text =
        "[cfg-customer] custom_identity=2,customer_groupname=\"gp\"\n"
        "[cfg-customer] custom_identity=2,customer_groupname=\"gc\",customer_groupparentname=\"gp\"\n"
        "[cfg-customer] custom_identity=1,customer_name=\"K1\"\n";
    if (update)
      text += "[cfg-customer] custom_identity=1,customer_name=\"K1\",customer_memo=\"" + std::string(300, 'm') + "\"\n";
    text +=
        "[cfg-customer] custom_identity=1,customer_name=\"K2\"\n"
        "[cfg-customer] custom_identity=3,customer_name=\"K2\",custom_username=\"importuser\"\n";
    tolva_test::WriteFile(path, text);
    std::string e;
    if (c.table != nullptr) ASSERT_TRUE(tolva_test::SetFailTrigger(triggers, c.table, c.op, c.when, true, &e)) << e;
    std::unique_ptr<VUDO_script::ScriptRegeisterIF> script(NewOrvaneScriptIF());
    uint64_t code = 0;
    {
      VUDO_script::ScriptFile in({{0x650001, "cfg-customer"}});
      ASSERT_EQ(0, in.OpenForRead(path));
      script->PreImport();
      code = script->ImportFunc(0, 0x650001, &in).m_ulRetCode;
      script->PostImport();
      in.Close();
    }
    // The trigger goes away before the results are checked, so that it cannot reach into the next
    // case, whose clean-up works on the same tables.
    if (c.table != nullptr) ASSERT_TRUE(tolva_test::SetFailTrigger(triggers, c.table, c.op, "", false, &e)) << e;
    const bool refused = c.table != nullptr || update;
    EXPECT_EQ(refused, code != 0) << code;
    TNCustomerInfo k;
    EXPECT_EQ(c.kept[0], TNCustomerMgr::GetCustomerByName("K1", k) == 0);
    EXPECT_EQ(c.kept[1], TNCustomerMgr::GetCustomerByName("K2", k) == 0);
    // Counts importuser's customers only. In the automatic case the trigger refuses just the rows
    // of autouser, so this authorisation must still be stored although the import answers a
    // refusal.
    EXPECT_EQ(c.kept[2], Authorised(u).size() == 1u);
    // Only the refused insert of "gc" lowers the count to 1. A refused parent update leaves both
    // groups stored, just not one below the other.
    EXPECT_EQ(c.groups, Scalar("select count(*) from InventoryDB..tCustomerGroup"));
  }
}

// An authorisation of the script whose customer the store refused is not
// stored; the customer was created by the script, so it is no failed
// customer either.
TEST_P(Changes, AnAuthorisationOfACustomerTheStoreRefusedIsSkipped) {
  // The script has two authorisations for this user, one for R, which it creates itself but the
  // database refuses, and one for N, which it never creates. Neither may leave a row.
  const uint32_t u = AddUser("refuseduser", false);
  const std::string path = m_dir.File("refused.txt");
  tolva_test::WriteFile(path,
                        "[cfg-customer] custom_identity=1,customer_name=\"R\"\n"
                        "[cfg-customer] custom_identity=3,customer_name=\"R\",custom_username=\"refuseduser\"\n"
                        "[cfg-customer] custom_identity=3,customer_name=\"N\",custom_username=\"refuseduser\"\n");
  const tolva_test::FailTriggerTarget triggers =
      tolva_test::DbTestTriggerTarget(GetParam(), m_dir.File("db"), "InventoryDB");
  std::string e;
  ASSERT_TRUE(tolva_test::SetFailTrigger(triggers, "tCustomer", "insert", "new.cName = 'R'", true, &e)) << e;
  std::unique_ptr<VUDO_script::ScriptRegeisterIF> script(NewOrvaneScriptIF());
  {
    VUDO_script::ScriptFile in({{0x650001, "cfg-customer"}});
    ASSERT_EQ(0, in.OpenForRead(path));
    script->PreImport();
    script->ImportFunc(0, 0x650001, &in);
    script->PostImport();
    in.Close();
  }
  ASSERT_TRUE(tolva_test::SetFailTrigger(triggers, "tCustomer", "insert", "", false, &e)) << e;
  TNCustomerInfo r;
  EXPECT_NE(0, TNCustomerMgr::GetCustomerByName("R", r));
  EXPECT_TRUE(Authorised(u).empty());
  // Counts the whole table, so a row stored under customer 0 for want of a real id would be found
  // as well.
  EXPECT_EQ(0, Scalar("select count(*) from InventoryDB..tCustomerAndNmsUser"));
  // Only N, which neither exists nor is created, is a failed customer.
  const std::vector<std::string> failed = Traced("[ImportCustomerInfo]failed customer,");
  ASSERT_EQ(1u, failed.size());
  // The names in the trace are each followed by a bar, so "N|" is looked for as a full entry and
  // "R|" must be absent.
  EXPECT_NE(std::string::npos, failed[0].find("failed customer,N|")) << failed[0];
  EXPECT_EQ(std::string::npos, failed[0].find("R|")) << failed[0];
}

TEST_P(Changes, ScriptRoundTrip) {
  uint32_t u = AddUser("scriptuser", false);
  std::vector<int> ids = AddCustomers({"A", "B", "C"});
  // A's VPN id matters on the way back in: before the import another customer is given 5, so A is
  // refused there.
  Sql("update InventoryDB..tCustomer set iVpnID = 5 where cCustomerID = " + std::to_string(ids[0]));
  std::vector<TNCustomerGroupInfo> groups(2);
  groups[0].m_strGroupName = "g1";
  groups[1].m_strGroupName = "g2";
  ASSERT_EQ(0, TNCustomerMgr::InsertCustomerGroup(groups));
  const int g1 = static_cast<int>(Scalar("select iGroupID from InventoryDB..tCustomerGroup where cGroupName = 'g1'"));
  const int g2 = static_cast<int>(Scalar("select iGroupID from InventoryDB..tCustomerGroup where cGroupName = 'g2'"));
  Sql("update InventoryDB..tCustomerGroup set iParentId = " + std::to_string(g1) +
      " where iGroupID = " + std::to_string(g2));
  Sql("update InventoryDB..tCustomer set iGroupID = " + std::to_string(g2) +
      " where cCustomerID = " + std::to_string(ids[2]));
  ASSERT_EQ(0, TNCustomerMgr::InsertUserInfo(ids[0], static_cast<int>(u)));
  ASSERT_EQ(0, TNCustomerMgr::InsertUserInfo(ids[2], static_cast<int>(u)));
  // A client process registered for the user (customer 0) is exported too.
  Sql("insert into InventoryDB..tCustomerAndNmsUser (cCustomerID, iUserID, iProcID, iProcHandle) values (0, " +
      std::to_string(u) + ", 3003, 77)");

  std::unique_ptr<VUDO_script::ScriptRegeisterIF> script(NewOrvaneScriptIF());
  const std::map<uint32_t, std::string> sections = {{0x650001, "cfg-customer"}};
  const std::string path = m_dir.File("customers.txt");
  {
    VUDO_script::ScriptFile out(sections);
    ASSERT_EQ(0, out.OpenForWrite(path));
    // A call before PreExport answers 0 as well but only leaves a trace. The count of 3 in the
    // exported heading then belongs to the proper export after it.
    EXPECT_EQ(0u, script->ExportFunc(0, 0x650001, &out).m_ulRetCode);
    EXPECT_EQ(1u, Traced("[ScriptCommonIF::ExportFunc]m_pExport is null").size()) << "outside an export";
    script->PreExport();
    EXPECT_EQ(0u, script->ExportFunc(0, 0x650001, &out).m_ulRetCode);
    script->PostExport();
    ASSERT_EQ(0, out.Close());
  }
  const std::string text = tolva_test::ReadFile(path);
  EXPECT_NE(std::string::npos, text.find("// Customer List (Total 3)"));
  const size_t firstGroup = text.find("customer_groupparentname");
  ASSERT_NE(std::string::npos, firstGroup);
  // The last customer field must come before the first group field, and that before the first
  // authorisation field, so comparing the positions is enough to prove the order of the three
  // blocks.
  EXPECT_LT(text.rfind("customer_vcnstate"), firstGroup) << "customers, then groups";
  EXPECT_LT(firstGroup, text.find("custom_procHandle")) << "then user authorisations";
  EXPECT_NE(std::string::npos, text.find("custom_procHandle=77"));
  // A command of kind 0 is read and ignored; C's user authorisation comes
  // twice and is stored twice, as two rows would be.
  std::string authC;
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    // The piece includes the line break, so the line can be appended as it is. Should several
    // lines fit, the last one is kept.
    const std::string line = text.substr(at, end - at + 1);
    if (line.find("custom_identity=3") != std::string::npos && line.find("customer_name=\"C\"") != std::string::npos)
      authC = line;
  }
  ASSERT_FALSE(authC.empty()) << text;
  tolva_test::WriteFile(path, text + authC + "[cfg-customer] custom_identity=0,customer_name=\"K0\"\n");

  // Into a fresh inventory where B exists and another customer holds A's
  // VPN id.
  Sql("delete from InventoryDB..tCustomer");
  Sql("delete from InventoryDB..tCustomerGroup");
  Sql("delete from InventoryDB..tCustomerAndNmsUser");
  AddCustomers({"B"});
  // Z takes the VPN id that the script asks for with A. Together with the existing B this makes
  // the two expected errors, while C has nothing in its way.
  AddCustomers({"Z"}, 5);
  // The error list is shared by the whole process; without this, errors of earlier imports would
  // be counted among the two expected ones.
  VUDO_script::TEScriptErrMgr::Instance()->Clear();
  {
    VUDO_script::ScriptFile in(sections);
    ASSERT_EQ(0, in.OpenForRead(path));
    script->PreImport();
    EXPECT_EQ(0u, script->ImportFunc(0, 0x650001, &in).m_ulRetCode);
    script->PostImport();
    in.Close();
  }
  // Errors name the script and the command's line (the first line is the
  // comment).
  std::vector<VUDO_script::TImportErr> errors = VUDO_script::TEScriptErrMgr::Instance()->GetImportResults();
  ASSERT_EQ(2u, errors.size());
  EXPECT_EQ(ORVANE_ERR_VPN_USED, errors[0].ulErrCode);
  EXPECT_EQ(path, errors[0].strFileName);
  EXPECT_EQ(2, errors[0].iLine);
  EXPECT_EQ(ORVANE_ERR_NAME_EXISTS, errors[1].ulErrCode);
  EXPECT_EQ(3, errors[1].iLine);
  EXPECT_EQ(1u, Traced("[TEScriptCommonImport::SendProgressToClient]dprogress=").size()) << "at command 0";
  EXPECT_EQ(1u, Traced("[ImportCustomerInfo]first line=2, name=A").size());
  EXPECT_FALSE(Traced("[CustomerReport::SendRssRest] Report status code").empty()) << "C reported";
  // The clients hear of the script's user authorisations (the registration
  // without a customer included, C's twice) and of its user-group
  // authorisations.
  EXPECT_EQ(1u, Traced("[NotifyAddCustomer]send 1 users 4 customer").size());
  EXPECT_EQ(1u, Traced("[NotifyAddCustomer]send 0 groups 0 customer").size());
  // C came back below g2, itself below g1, and with its authorisation.
  TNCustomerInfo c;
  ASSERT_EQ(0, TNCustomerMgr::GetCustomerByName("C", c));
  // The ids are read anew: the old groups were deleted and the import created others, so g1 and g2
  // from before must not be used here.
  const int ng1 = static_cast<int>(Scalar("select iGroupID from InventoryDB..tCustomerGroup where cGroupName = 'g1'"));
  const int ng2 = static_cast<int>(Scalar("select iGroupID from InventoryDB..tCustomerGroup where cGroupName = 'g2'"));
  EXPECT_EQ(ng2, c.m_iGroupID);
  EXPECT_EQ(ng1, Scalar("select iParentId from InventoryDB..tCustomerGroup where cGroupName = 'g2'"));
  // The user's list names C once although the table holds two rows for the pair, as the next check
  // shows; the list gives each customer once.
  EXPECT_EQ((std::vector<long long>{c.m_customerId}), Authorised(u));
  EXPECT_EQ(2, Scalar("select count(*) from InventoryDB..tCustomerAndNmsUser where cCustomerID = " +
                      std::to_string(c.m_customerId) + " and iUserID = " + std::to_string(u)));
  TNCustomerInfo a;
  EXPECT_NE(0, TNCustomerMgr::GetCustomerByName("A", a)) << "refused: not stored under any id";
  EXPECT_NE(0, TNCustomerMgr::GetCustomerByName("K0", a)) << "kind 0 creates nothing";
  // The registration was exported and appears in the report to the clients, but importing it
  // stores no row with customer 0.
  EXPECT_EQ(0, Scalar("select count(*) from InventoryDB..tCustomerAndNmsUser where cCustomerID = 0"));
}

ORVANE_BOTH_BACKENDS(Changes);

}  // namespace
