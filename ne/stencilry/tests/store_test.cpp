// Template and NE parameter storage on SQLite and PostgreSQL: ids, names,
// owners, batched deletes in one transaction, default templates, NE reads in
// chunks, the topology check against the resource-service stand-in, the row
// builders, the stored credential form and the secret check.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "DmfResChunnelParaDBOper.h"
#include "ResourceService.h"
#include "StencilryTestEnv.h"
#include "TelnetCrypt.h"
#include "TemplateIdGenerator.h"
#include "ZETOAESCipher.h"
#include "asndevproperties.h"
#include "dmf_res_asn.h"
#include "dmf_res_private_asn.h"
#include "qconcordmgrtelnet.h"
#include "DaoStatementCount.h"
#include "udao.h"

using namespace stencilry;
using DB = DmfResChunnelParaDBOper;

namespace {

const char* const kMarker = "Mk-Secret-7f3a";

dmf_res_asn::AsnResTelnetTmpl Tmpl(const std::string& name, int type, const std::string& pwd = "") {
  dmf_res_asn::AsnResTelnetTmpl t;
  t.strTemplName = name;
  t.iTemplType.reset(new AsnInt(type));
  dmf_res_asn::AsnResTelnetPara& p = *t.oResTelnetPara;
  p.iAuthMode = 1;
  p.strLoginUser = "root";
  p.strLoginPwd = pwd;
  p.strPrivilegePwd = pwd.empty() ? "" : pwd + "-enable";
  p.iPort = 22;
  p.iProctocolType = 1;
  return t;
}

std::string Dec19(const std::string& stored) {
  std::string out;
  if (ZETOAESCipher::decryptEx(stored, out, ZETOAESCipher::ALGID_AES256_GCM) != 0) return "<not mode 19>";
  return out;
}

class Store : public stentest::DbCase {
 protected:
  void SetUp() override {
    DbCase::SetUp();
    if (!Ready()) return;
    admin = db->AddUser("admin", true);
    alice = db->AddUser("alice", false);
    bob = db->AddUser("bob", false);
    int32_t max = -1;
    ASSERT_EQ(0, DB::GetMaxTemplateID(max));
    ASSERT_EQ(0, max);
    TemplateIdGenerator::Instance().Seed(static_cast<uint32_t>(max));
  }
  void TearDown() override { db.reset(); }
  std::vector<std::string> Templates() {
    return db->Rows("select TemplateID, TemplateName, TemplateType from MCDB..tbl_TelnetTemplate order by TemplateID");
  }
  uint32_t admin = 0, alice = 0, bob = 0;
};

TEST_P(Store, TemplateIdsNamesAndOwners) {
  db->ActAs(alice);
  ASSERT_EQ(0, DB::AddTelnetTmpl(Tmpl("default", 0), 0, false));
  EXPECT_EQ(Templates(), (std::vector<std::string>{"1|default|0"}));  // the first id is 1
  ASSERT_EQ(0, DB::AddTelnetTmpl(Tmpl("alice-1", 1), 0, false));      // type 1: the caller's own
  // A taken name (any owner) is refused and uses no id.
  db->ActAs(bob);
  EXPECT_EQ(ERR_TEMPLATE_NAME_EXISTS, DB::AddTelnetTmpl(Tmpl("alice-1", 1), 0, false));
  ASSERT_EQ(0, DB::AddTelnetTmpl(Tmpl("bob-1", 1), 0, false));
  EXPECT_EQ(Templates(), (std::vector<std::string>{"1|default|0", "2|alice-1|" + std::to_string(alice),
                                                   "3|bob-1|" + std::to_string(bob)}));
  // No type at all; no user.
  dmf_res_asn::AsnResTelnetTmpl untyped = Tmpl("x", 0);
  untyped.iTemplType.reset();
  EXPECT_EQ(ERR_NO_TEMPLATE_TYPE, DB::AddTelnetTmpl(untyped, 0, false));
  db->ActAs(0);
  EXPECT_EQ(ERR_NO_USER, DB::AddTelnetTmpl(Tmpl("y", 1), 0, false));

  // A non-administrator sees and changes only his templates.
  db->ActAs(bob);
  dmf_res_asn::AsnResTelnetTmplLst seen;
  TmplReadOptions o;
  ASSERT_EQ(0, DB::GetTelnetTmpl(seen, o));
  ASSERT_EQ(1u, seen.Count());
  EXPECT_EQ("bob-1", seen.First()->strTemplName.str());
  dmf_res_asn::AsnResTelnetTmpl other = Tmpl("alice-renamed", 1);
  other.iTemplID = 2;
  EXPECT_EQ(ERR_TEMPLATE_NOT_EXIST, DB::ModifyTelnetTmpl(other));
  // The credentials are enciphered before the template is looked up: one
  // that cannot be enciphered is refused first, and no look-up is logged.
  {
    dmf_res_asn::AsnResTelnetTmpl tooLong = Tmpl("alice-renamed", 1, std::string(6145, 'p'));
    tooLong.iTemplID = 2;
    const size_t before = stentest::World::ModuleLines().size();
    EXPECT_EQ(ERR_READ_OR_INSERT, DB::ModifyTelnetTmpl(tooLong));
    const std::vector<std::string> lines = stentest::World::ModuleLines();
    for (size_t i = before; i < lines.size(); ++i)
      EXPECT_EQ(std::string::npos, lines[i].find("ModifyTelnetTmpl]IsExistTemplateID")) << lines[i];
  }
  dmf_res_asn::AsnResTelnetTmpl mine = Tmpl("bob-1", 1, "newpass");  // its own name again
  mine.iTemplID = 3;
  EXPECT_EQ(0, DB::ModifyTelnetTmpl(mine));
  mine.strTemplName = "alice-1";
  EXPECT_EQ(ERR_TEMPLATE_NAME_EXISTS, DB::ModifyTelnetTmpl(mine));
  // The administrator sees all and changes any.
  db->ActAs(admin);
  seen.Clear();
  ASSERT_EQ(0, DB::GetTelnetTmpl(seen, o));
  EXPECT_EQ(3u, seen.Count());
  EXPECT_EQ(0, DB::ModifyTelnetTmpl(other));
  EXPECT_EQ(Templates()[1], "2|alice-renamed|" + std::to_string(alice));  // the owner stays
  // The administrator is the platform's one; a member of the administrators
  // group is an owner like any other here.
  const uint32_t groupAdmin = db->AddUser("ops-admin", true);
  db->ActAs(groupAdmin);
  seen.Clear();
  ASSERT_EQ(0, DB::GetTelnetTmpl(seen, o));
  EXPECT_EQ(0u, seen.Count());  // he owns none
  EXPECT_EQ(0, DB::IsExistTemplateID(2));
}

// Without a user the operation is refused, logged at the step that failed:
// no token (none at all, or a message that carries none) or one that does
// not verify fails at the token.
TEST_P(Store, NoUserIsLoggedAtTheStepThatFailed) {
  struct Case {
    const char* who;
    std::function<void()> act;
    const char* line;
  } cases[] = {
      {"no message", [&] { db->ActAs(0); }, "get token fail"},
      {"a server process", [&] { db->ActAsServer(); }, "get token fail"},
      {"a token that does not verify", [&] { db->ActAsToken("not-a-token"); }, "get token fail"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    c.act();
    const size_t before = stentest::World::ModuleLines().size();
    EXPECT_EQ(ERR_NO_USER, DB::AddTelnetTmpl(Tmpl("y", 1), 0, false));
    const std::vector<std::string> lines = stentest::World::ModuleLines();
    std::vector<std::string> refusals;
    for (size_t i = before; i < lines.size(); ++i)
      if (lines[i].find("get token fail") != std::string::npos || lines[i].find("get userid fail") != std::string::npos)
        refusals.push_back(lines[i].substr(lines[i].find(' ') + 1));
    EXPECT_EQ(refusals, (std::vector<std::string>{std::string(c.line) + "\n"}));
  }
  db->ActAs(alice);
  EXPECT_EQ(0, DB::AddTelnetTmpl(Tmpl("y", 1), 0, false));
}

TEST_P(Store, ChangeResolvesPlaceholdersNamingOtherTemplates) {
  db->ActAs(admin);
  for (int i = 1; i <= 9; ++i)
    ASSERT_EQ(0, DB::AddTelnetTmpl(Tmpl("t" + std::to_string(i), 0, "pw" + std::to_string(i)), 0, false));
  auto stored = [](int id) {
    dmf_res_asn::AsnResTelnetTmplLst list;
    TmplReadOptions o;
    o.decrypt = true;
    o.templateId = id;
    EXPECT_EQ(0, DB::GetTelnetTmpl(list, o));
    EXPECT_EQ(1u, list.Count());
    const dmf_res_asn::AsnResTelnetPara& p = *list.First()->oResTelnetPara;
    return std::make_pair(p.strLoginPwd.str(), p.strPrivilegePwd.str());
  };
  // The first reference in field order (login before privilege) decides for both.
  dmf_res_asn::AsnResTelnetTmpl t = Tmpl("t1", 0, "x");
  t.iTemplID = 1;
  t.oResTelnetPara->strLoginPwd = "-9";
  t.oResTelnetPara->strPrivilegePwd = "-5";
  ASSERT_EQ(0, DB::ModifyTelnetTmpl(t));
  EXPECT_EQ(std::make_pair(std::string("pw9"), std::string("pw9-enable")), stored(1));
  // Texts that are no reference are stored as sent.
  for (const char* text : {"-0", "--4", "-x"}) {
    t.oResTelnetPara->strLoginPwd = text;
    t.oResTelnetPara->strPrivilegePwd = "p";
    ASSERT_EQ(0, DB::ModifyTelnetTmpl(t)) << text;
    EXPECT_EQ(std::make_pair(std::string(text), std::string("p")), stored(1)) << text;
  }
}

TEST_P(Store, ListingMasksAndRestoresPlaceholders) {
  db->ActAs(admin);
  ASSERT_EQ(0, DB::AddTelnetTmpl(Tmpl("t1", 0, "pw1"), 0, false));
  dmf_res_asn::AsnResTelnetTmplLst list;
  TmplReadOptions o;
  o.decrypt = true;
  o.mask = true;
  ASSERT_EQ(0, DB::GetTelnetTmpl(list, o));
  const dmf_res_asn::AsnResTelnetPara& p = *list.First()->oResTelnetPara;
  EXPECT_EQ("-1", p.strLoginPwd.str());
  EXPECT_EQ("-1", p.strPrivilegePwd.str());
  EXPECT_EQ("", p.strUsePrivateKey.str());  // stored " " reads empty and stays empty
  EXPECT_EQ("root", p.strLoginUser.str());
  EXPECT_EQ(22, p.iPort.Value());
  // The placeholder sent back keeps the stored password.
  dmf_res_asn::AsnResTelnetTmpl back = *list.First();
  back.oResTelnetPara->strPrivilegePwd = "changed";
  ASSERT_EQ(0, DB::ModifyTelnetTmpl(back));
  list.Clear();
  o.mask = false;
  ASSERT_EQ(0, DB::GetTelnetTmpl(list, o));
  EXPECT_EQ("pw1", list.First()->oResTelnetPara->strLoginPwd.str());
  EXPECT_EQ("changed", list.First()->oResTelnetPara->strPrivilegePwd.str());
  // The Q form has no NE id.
  qconcordmgrtelnet::QAsnResTelnetTmplLst q;
  ASSERT_EQ(0, DB::GetTelnetTmplEx(q, true));
  ASSERT_EQ(1u, q.Count());
  EXPECT_EQ(nullptr, q.First()->oResTelnetPara->iDevID.get());
  EXPECT_EQ("pw1", q.First()->oResTelnetPara->strLoginPwd.str());
}

TEST_P(Store, DeletesInBatchesOfFiftyInOneTransaction) {
  db->ActAs(admin);
  for (int i = 1; i <= 120; ++i)
    ASSERT_EQ("", db->Sql("insert into MCDB..tbl_TelnetTemplate (TemplateID, TemplateName, TemplateType) values (" +
                          std::to_string(i) + ", 'n" + std::to_string(i) + "', 0)"));
  std::list<int32_t> ids;
  for (int i = 1; i <= 120; ++i) ids.push_back(i);
  // A failing third batch (ids 101..120) rolls the first two back too.
  std::string err;
  ASSERT_TRUE(db->backend->AddFailTrigger("MCDB", "tbl_TelnetTemplate", "delete", "old.TemplateID = 110", &err)) << err;
  EXPECT_EQ(ERR_DB_OPERATION, DB::DelTelnetTmpl(ids));
  EXPECT_EQ(db->Rows("select count(*) from MCDB..tbl_TelnetTemplate"), (std::vector<std::string>{"120"}));
  ASSERT_TRUE(db->backend->DropFailTrigger("MCDB", "tbl_TelnetTemplate", "delete"));
  ids.push_back(999);  // no such row: not an error
  EXPECT_EQ(0, DB::DelTelnetTmpl(ids));
  EXPECT_EQ(db->Rows("select count(*) from MCDB..tbl_TelnetTemplate"), (std::vector<std::string>{"0"}));
  EXPECT_EQ(0, DB::DelTelnetTmpl({}));
}

TEST_P(Store, DefaultTemplateOfAUser) {
  db->ActAs(admin);
  int32_t id = -1;
  std::string name;
  EXPECT_EQ(ERR_NO_DATA, DB::GetDefaultTmpltByUser(static_cast<int32_t>(alice), id, name));  // no template 1
  ASSERT_EQ(0, DB::AddTelnetTmpl(Tmpl("builtin", 0), 0, false));
  ASSERT_EQ(0, DB::AddTelnetTmpl(Tmpl("mine", 0), 0, false));
  ASSERT_EQ(0, DB::GetDefaultTmpltByUser(static_cast<int32_t>(alice), id, name));
  EXPECT_EQ(1, id);
  EXPECT_EQ("builtin", name);
  ASSERT_EQ(0, DB::SetDefaultTmpltByUser(static_cast<int32_t>(alice), 2));
  ASSERT_EQ(0, DB::SetDefaultTmpltByUser(static_cast<int32_t>(alice), 2));  // replaces, does not add
  EXPECT_EQ(db->Rows("select useflag from MCDB..nw_linkIPInfo where portfdn = '4telnet'"),
            (std::vector<std::string>{"2"}));
  // An insert that fails keeps the default it was to replace.
  std::string err;
  ASSERT_TRUE(db->backend->AddFailTrigger("MCDB", "nw_linkIPInfo", "insert", "", &err)) << err;
  EXPECT_NE(0, DB::SetDefaultTmpltByUser(static_cast<int32_t>(alice), 1));
  ASSERT_TRUE(db->backend->DropFailTrigger("MCDB", "nw_linkIPInfo", "insert"));
  EXPECT_EQ(db->Rows("select useflag from MCDB..nw_linkIPInfo where portfdn = '4telnet'"),
            (std::vector<std::string>{"2"}));
  ASSERT_EQ(0, DB::GetDefaultTmpltByUser(static_cast<int32_t>(alice), id, name));
  EXPECT_EQ(2, id);
  EXPECT_EQ("mine", name);
  ASSERT_EQ(0, DB::DelTelnetTmpl({2}));  // its default goes back to template 1
  ASSERT_EQ(0, DB::GetDefaultTmpltByUser(static_cast<int32_t>(alice), id, name));
  EXPECT_EQ(1, id);
  int32_t byName = 0;
  ASSERT_EQ(0, DB::GetDefaultTmpID("builtin", byName));
  EXPECT_EQ(1, byName);
  std::list<TemplateNameEntry> names;
  EXPECT_EQ(ERR_DB_OPERATION, DB::GetTelnetTmplNameByID2("1) or (1=1", names));  // ids are digits only
  EXPECT_TRUE(names.empty());
  // 51 ids go in two lookups of 50 and 1; every template found is named once.
  for (int i = 3; i <= 60; ++i)
    ASSERT_EQ("", db->Sql("insert into MCDB..tbl_TelnetTemplate (TemplateID, TemplateName, TemplateType) values (" +
                          std::to_string(i) + ", 'n" + std::to_string(i) + "', 7)"));
  AsnSeqOf<AsnInt> ids;
  for (int i = 1; i <= 51; ++i) *ids.Append() = i == 51 ? 60 : i;
  ASSERT_EQ(0, DB::GetTelnetTmplNameByIDList(ids, names));
  ASSERT_EQ(50u, names.size());  // id 2 was deleted
  EXPECT_EQ("builtin", names.front().TemplateName);
  EXPECT_EQ(60, names.back().TemplateID);
  EXPECT_EQ(7, names.back().TemplateType);
  // Name checks: mode 1 any template, mode 2 another one, other modes none.
  EXPECT_EQ(1, DB::IsExistTemplateName(0, "n3", 1));
  EXPECT_EQ(0, DB::IsExistTemplateName(3, "n3", 2));
  EXPECT_EQ(1, DB::IsExistTemplateName(4, "n3", 2));
  EXPECT_EQ(0, DB::IsExistTemplateName(0, "n3", 3));
}

// The statements this thread has run so far.
size_t ParaSelections() { return static_cast<size_t>(dao::StatementsRunOnThread()); }

TEST_P(Store, NeParametersInChunksWithNotFoundList) {
  for (int i = 1; i <= 120; i += 2)
    ASSERT_EQ("", db->Sql("insert into MCDB..tbl_TelnetPara (DevID, LoginUser, LoginPwd, Port) values (" +
                          std::to_string(i) + ", ' ', ' ', " + (i == 5 ? "null" : "2323") + ")"));
  std::list<uint32_t> nes, notFound;
  for (uint32_t i = 1; i <= 120; ++i) nes.push_back(i);
  nes.push_back(7);  // a duplicate is read once
  TelnetParaRecordList rows;
  const size_t before = ParaSelections();
  ASSERT_EQ(0, DB::GetTelnetPara(nes, notFound, rows, true));
  EXPECT_EQ(3u, ParaSelections() - before);  // 50, 50 and 20 ids
  EXPECT_EQ(60u, rows.size());
  std::list<uint32_t> even;
  for (uint32_t i = 2; i <= 120; i += 2) even.push_back(i);
  EXPECT_EQ(even, notFound);
  auto five = std::find_if(rows.begin(), rows.end(), [](const TelnetParaRecord& r) { return r.DevID == 5; });
  ASSERT_NE(rows.end(), five);
  EXPECT_EQ(23, five->Port);             // not delivered: the preset
  EXPECT_EQ("", five->LoginUser.str());  // " " reads empty from the NE table
  EXPECT_EQ(2323, rows.front().Port);
  std::list<uint32_t> none;
  TelnetParaRecordList nothing;
  EXPECT_EQ(0, DB::GetTelnetPara({}, none, nothing, true));
  EXPECT_TRUE(nothing.empty() && none.empty());
  // No NE named: every row is read, and those the caller's not-found list
  // still names are delivered and taken off it.
  std::list<uint32_t> pending{9, 10};
  TelnetParaRecordList late;
  EXPECT_EQ(0, DB::GetTelnetPara({}, pending, late, true));
  ASSERT_EQ(1u, late.size());
  EXPECT_EQ(9, late.front().DevID);
  EXPECT_EQ(std::list<uint32_t>{10}, pending);
  TelnetParaRecord one;
  EXPECT_EQ(ERR_NO_DATA, DB::GetTelnetParaOfNE(2, one));
  EXPECT_EQ(0, DB::GetTelnetParaOfNE(3, one));
  EXPECT_EQ(1, DB::IsExistPara(3));
  EXPECT_EQ(0, DB::IsExistPara(4));
  // Deletion by condition: only conditions on DevID, ids bound.
  EXPECT_EQ(0, DB::DelDevTelnetlPara(" DevID = 1"));
  EXPECT_EQ(0, DB::DelDevTelnetlPara("where DevID in (3,5)"));
  EXPECT_EQ(ERR_DB_OPERATION, DB::DelDevTelnetlPara("DevID = 7 or 1=1"));
  EXPECT_EQ(0, DB::DelDevChunnelPara(7));
  EXPECT_EQ(0, DB::DelDevChunnelPara(8));  // no row: fine
  EXPECT_EQ(db->Rows("select count(*) from MCDB..tbl_TelnetPara"), (std::vector<std::string>{"56"}));
}

// A credential that does not decipher leaves its field empty and the read
// goes on through every selection; a selection that fails ends the read.
TEST_P(Store, NeParametersFailingSelectionEndsTheRead) {
  for (int i = 1; i <= 120; i += 2)
    ASSERT_EQ("", db->Sql("insert into MCDB..tbl_TelnetPara (DevID, LoginUser, LoginPwd) values (" + std::to_string(i) +
                          ", 'u', " + (i == 3 ? "'Z19$bogus$00'" : "' '") + ")"));
  std::list<uint32_t> nes;
  for (uint32_t i = 1; i <= 120; ++i) nes.push_back(i);
  size_t before = ParaSelections();
  std::list<uint32_t> notFound;
  TelnetParaRecordList rows;
  EXPECT_EQ(ERR_READ_OR_INSERT, DB::GetTelnetPara(nes, notFound, rows, true));
  EXPECT_EQ(3u, ParaSelections() - before);
  EXPECT_EQ(60u, rows.size());
  auto three = std::find_if(rows.begin(), rows.end(), [](const TelnetParaRecord& r) { return r.DevID == 3; });
  ASSERT_NE(rows.end(), three);
  EXPECT_EQ("", three->LoginPwd.str());
  EXPECT_EQ("u", three->LoginUser.str());
  // Without the table the first selection fails and no other is made.
  ASSERT_EQ("", db->Sql("drop table MCDB..tbl_TelnetPara"));
  before = ParaSelections();
  notFound.clear();
  rows.clear();
  EXPECT_EQ(ERR_READ_OR_INSERT, DB::GetTelnetPara(nes, notFound, rows, true));
  EXPECT_EQ(1u, ParaSelections() - before);
  EXPECT_EQ(50u, notFound.size());
  EXPECT_TRUE(rows.empty());
}

dmf_res_asn::AsnResTelnetPara Para(const std::string& pwd) {
  dmf_res_asn::AsnResTelnetPara p;
  p.strLoginUser = "ops";
  p.strLoginPwd = pwd;
  p.strPrivilegePwd = pwd + "-priv";
  p.strUsePrivateKey = "-----KEY " + pwd + "-----";
  p.strUsePrivateKeyPwd = pwd + "-kp";
  p.iPort = 22;
  return p;
}

TEST_P(Store, SetTelnetParaChecksTheTopologyService) {
  auto& rs = *stentest::World::Get().resource;
  rs.Normal();
  rs.AddNe(11);
  rs.AddNe(12);
  dmf_res_private_asn::AsnUMResConfTelnetReq req;
  for (uint32_t ne : {11u, 99u, 12u}) {
    *req.lstDevID.Append() = ne;
    req.oResTelnetPara.Append(Para(kMarker));
  }
  dmf_res_private_asn::AsnUMSetTelnetResp rsp;
  DB::SetTelnetPara(req, rsp);
  EXPECT_EQ(ERR_READ_OR_INSERT, rsp.iCode.Value());
  ASSERT_NE(nullptr, rsp.setResult.get());
  ASSERT_EQ(1u, rsp.setResult.get()->Count());
  EXPECT_EQ(99, rsp.setResult.get()->First()->neID.Value());
  EXPECT_EQ(ERR_NE_UNKNOWN, rsp.setResult.get()->First()->result->retCode.get()->Value());
  // Every stored credential deciphers in mode 19 to what was sent.
  const auto rows =
      db->Rows("select LoginPwd, PrivilegePwd, UserPrivateKeyPwd from MCDB..tbl_TelnetPara order by DevID");
  ASSERT_EQ(2u, rows.size());
  for (const std::string& row : rows) {
    const size_t a = row.find('|'), b = row.rfind('|');
    EXPECT_EQ(kMarker, Dec19(row.substr(0, a)));
    EXPECT_EQ(std::string(kMarker) + "-priv", Dec19(row.substr(a + 1, b - a - 1)));
    EXPECT_EQ(std::string(kMarker) + "-kp", Dec19(row.substr(b + 1)));
  }
  TelnetParaRecord back;
  ASSERT_EQ(0, DB::GetTelnetParaOfNE(12, back));
  EXPECT_EQ("-----KEY " + std::string(kMarker) + "-----", back.UserPrivateKey.str());
  // The message forms: masked listing ("-" for every non-empty credential of
  // an NE), and the device properties in clear.
  dmf_res_asn::AsnResIDLst ids;
  *ids.Append() = 12;
  *ids.Append() = 99;
  *ids.Append() = 12;
  dmf_res_asn::AsnResTelnetParaLst listed;
  std::list<uint32_t> missing;
  ASSERT_EQ(0, DB::GetTelnetPara(ids, listed, missing, true, true));
  ASSERT_EQ(1u, listed.Count());
  EXPECT_EQ(12, listed.First()->iDevID.get()->Value());
  EXPECT_EQ("-", listed.First()->strLoginPwd.str());
  EXPECT_EQ("-", listed.First()->strUsePrivateKey.str());
  EXPECT_EQ("ops", listed.First()->strLoginUser.str());
  EXPECT_EQ(std::list<uint32_t>{99}, missing);
  asndevproperties::AsnDevPropertiesLst props;
  ASSERT_EQ(0, DB::GetDevPropertiesList({11, 12}, props));
  ASSERT_EQ(2u, props.Count());
  EXPECT_EQ(std::string(kMarker) + "-priv", props.Last()->iPrivilegePwd.str());
  EXPECT_EQ(22, props.Last()->iPort.Value());
  // Second time: an update.
  DB::SetTelnetPara(req, rsp = dmf_res_private_asn::AsnUMSetTelnetResp());
  EXPECT_EQ(db->Rows("select count(*) from MCDB..tbl_TelnetPara"), (std::vector<std::string>{"2"}));

  // The service fails or answers no JSON: the NE fails as a read failure.
  for (int mode : {0, 1}) {
    mode == 0 ? rs.FailWith500() : rs.AnswerNotJson();
    dmf_res_private_asn::AsnUMResConfTelnetReq one;
    *one.lstDevID.Append() = 11;
    one.oResTelnetPara.Append(Para("x"));
    dmf_res_private_asn::AsnUMSetTelnetResp r;
    DB::SetTelnetPara(one, r);
    EXPECT_EQ(ERR_NOTHING_SET, r.iCode.Value());
    EXPECT_EQ(ERR_READ_OR_INSERT, r.setResult.get()->First()->result->retCode.get()->Value());
  }
  rs.Normal();
  // Answers that name no NE count the NE as unknown: an empty array, a first
  // element without "nativeId", and one whose "nativeId" is no text (the
  // JSON library's exception, written to the process log).
  for (const char* answer : {"[]", R"([{"ownerId": 100}])", R"([{"nativeId": {"a": 1}}])"}) {
    SCOPED_TRACE(answer);
    rs.AnswerByNativeIdsWith(200, answer);
    dmf_res_private_asn::AsnUMResConfTelnetReq one;
    *one.lstDevID.Append() = 11;
    one.oResTelnetPara.Append(Para("x"));
    dmf_res_private_asn::AsnUMSetTelnetResp r;
    DB::SetTelnetPara(one, r);
    EXPECT_EQ(ERR_NOTHING_SET, r.iCode.Value());
    ASSERT_NE(nullptr, r.setResult.get());
    EXPECT_EQ(ERR_NE_UNKNOWN, r.setResult.get()->First()->result->retCode.get()->Value());
  }
  rs.AnswerByNativeIdsWith(0, "");
  stentest::ExpectInProcessLog("nativeId [GetFDNByDevidFromTopo|dmf_res_chunnel_para_dboper|");
  dmf_res_private_asn::AsnUMResConfTelnetReq none;
  dmf_res_private_asn::AsnUMSetTelnetResp r;
  DB::SetTelnetPara(none, r);
  EXPECT_EQ(ERR_NOTHING_SET, r.iCode.Value());
  EXPECT_EQ(nullptr, r.setResult.get());
  // The request named the NE by its FDN.
  bool sawFdn = false;
  for (const auto& q : rs.Requests()) sawFdn = sawFdn || q.body.find("\"NE=11\"") != std::string::npos;
  EXPECT_TRUE(sawFdn);
}

TEST_P(Store, BuildersBindEveryValue) {
  dao::CSqlSession s;
  int32_t id = 5, port = 0;
  std::string user = "o'brien {Port} \"x\"", key = std::string("\0\x01{k}", 4);
  ColumnValueMap v = {{"DevID", ColumnRef::Int(id)},
                      {"LoginUser", ColumnRef::Text(user)},
                      {"Port", ColumnRef::Int(port)},
                      {"UserPrivateKey", ColumnRef::Binary(key)}};
  ASSERT_EQ("", db->Sql("insert into MCDB..tbl_TelnetPara (DevID, Port) values (5, 1)"));
  // No key column: nothing is run.
  EXPECT_EQ(ERR_DB_OPERATION,
            DB::UpdateOneTelnetRecord(s, McdbTable("tbl_TelnetPara"), {"LoginUser", "Port"}, "DevID", v));
  EXPECT_EQ(db->Rows("select LoginUser, Port from MCDB..tbl_TelnetPara"), (std::vector<std::string>{"|1"}));
  // The key column first: no comma before the first item.
  EXPECT_EQ(0, DB::UpdateOneTelnetRecord(s, McdbTable("tbl_TelnetPara"),
                                         {"DevID", "LoginUser", "Port", "UserPrivateKey"}, "DevID", v));
  EXPECT_EQ(db->Rows("select LoginUser, Port from MCDB..tbl_TelnetPara"), (std::vector<std::string>{user + "|0"}));
  dao::CExecResult r;
  s.ExecSql_OnlyForFrame("t", dao::SQL_TYPE_SELECT, "select UserPrivateKey from MCDB..tbl_TelnetPara", dao::no_param,
                         r);
  ASSERT_TRUE(r.FetchNextRow());
  EXPECT_EQ(key, r.GetValue(0).Bytes());
  // An insert with a failing statement reports the insert failure.
  EXPECT_EQ(ERR_READ_OR_INSERT, DB::InsertOneTelnetRecord(s, McdbTable("tbl_TelnetPara"), {"DevID"}, v));
  // A listed column without a value is left unbound: its statement fails and
  // the row stays as it was.
  EXPECT_EQ(ERR_DB_OPERATION,
            DB::UpdateOneTelnetRecord(s, McdbTable("tbl_TelnetPara"), {"DevID", "LoginPwd"}, "DevID", v));
  EXPECT_EQ(db->Rows("select LoginUser, Port from MCDB..tbl_TelnetPara"), (std::vector<std::string>{user + "|0"}));
}

TEST_P(Store, CredentialLengthsAndFailures) {
  db->ActAs(admin);
  // 6144 bytes are stored and read back; 6145 are refused and nothing is stored.
  const std::string longest(kMaxCredentialLen, 'k');
  dmf_res_asn::AsnResTelnetTmpl t = Tmpl("long", 0, "p");
  t.oResTelnetPara->strUsePrivateKey = longest;
  ASSERT_EQ(0, DB::AddTelnetTmpl(t, 0, false));
  dmf_res_asn::AsnResTelnetTmpl over = Tmpl("over", 0, std::string(kMaxCredentialLen + 1, 'p'));
  EXPECT_EQ(ERR_READ_OR_INSERT, DB::AddTelnetTmpl(over, 0, false));
  EXPECT_EQ(Templates(), (std::vector<std::string>{"1|long|0"}));
  dmf_res_asn::AsnResTelnetTmplLst list;
  TmplReadOptions o;
  o.decrypt = true;
  ASSERT_EQ(0, DB::GetTelnetTmpl(list, o));
  EXPECT_EQ(longest, list.First()->oResTelnetPara->strUsePrivateKey.str());
  // A port the cursor does not deliver reads as 23.
  ASSERT_EQ("", db->Sql("update MCDB..tbl_TelnetTemplate set Port = null"));
  list.Clear();
  ASSERT_EQ(0, DB::GetTelnetTmpl(list, o));
  EXPECT_EQ(23, list.First()->oResTelnetPara->iPort.Value());
  // A row whose stored value deciphers under neither algorithm: that field is
  // empty and the read says so; the others are read.
  ASSERT_EQ("", db->Sql("update MCDB..tbl_TelnetTemplate set LoginPwd = 'Z19$bogus$00'"));
  list.Clear();
  EXPECT_EQ(ERR_READ_OR_INSERT, DB::GetTelnetTmpl(list, o));
  ASSERT_EQ(1u, list.Count());
  EXPECT_EQ("", list.First()->oResTelnetPara->strLoginPwd.str());
  EXPECT_EQ("p-enable", list.First()->oResTelnetPara->strPrivilegePwd.str());
  // Mode 18 text is still read.
  std::string old;
  ASSERT_EQ(0, ZETOAESCipher::encryptEx("legacy", old, ZETOAESCipher::ALGID_AES128_ECB));
  ASSERT_EQ("", db->Sql("update MCDB..tbl_TelnetTemplate set LoginPwd = '" + old + "'"));
  list.Clear();
  ASSERT_EQ(0, DB::GetTelnetTmpl(list, o));
  EXPECT_EQ("legacy", list.First()->oResTelnetPara->strLoginPwd.str());
}

TEST_P(Store, NoClearCredentialInAnyLogOrRow) {
  db->ActAs(admin);
  ASSERT_EQ(0, DB::AddTelnetTmpl(Tmpl("secret-check", 0, kMarker), 0, false));
  auto& rs = *stentest::World::Get().resource;
  rs.Normal();
  rs.AddNe(21);
  dmf_res_private_asn::AsnUMResConfTelnetReq req;
  *req.lstDevID.Append() = 21;
  req.oResTelnetPara.Append(Para(kMarker));
  dmf_res_private_asn::AsnUMSetTelnetResp rsp;
  DB::SetTelnetPara(req, rsp);
  ASSERT_EQ(0, rsp.iCode.Value());
  dmf_res_asn::AsnResTelnetTmplLst list;
  TmplReadOptions o;
  o.decrypt = true;
  ASSERT_EQ(0, DB::GetTelnetTmpl(list, o));
  TelnetParaRecord back;
  ASSERT_EQ(0, DB::GetTelnetParaOfNE(21, back));
  EXPECT_EQ(kMarker, back.LoginPwd.str());
  const auto stored = db->Rows("select LoginPwd from MCDB..tbl_TelnetTemplate");
  ASSERT_EQ(1u, stored.size());
  EXPECT_EQ(kMarker, Dec19(stored[0]));
  for (const char* table : {"tbl_TelnetTemplate", "tbl_TelnetPara"})
    for (const std::string& row : db->Rows(std::string("select * from MCDB..") + table))
      EXPECT_EQ(std::string::npos, row.find(kMarker)) << table;
  for (const std::string& line : stentest::World::HostLines()) EXPECT_EQ(std::string::npos, line.find(kMarker));
  for (const std::string& line : stentest::World::ModuleLines()) EXPECT_EQ(std::string::npos, line.find(kMarker));
  stentest::ExpectInProcessLog("[DmfResChunnelParaDBOper::SetTelnetPara]rsp.err=0");
  stentest::ForbidInProcessLog(kMarker);
}

INSTANTIATE_TEST_SUITE_P(Backends, Store, ::testing::ValuesIn(tolva_test::DbBackendNames()));

}  // namespace
