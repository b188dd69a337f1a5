/*
 * Writes customers, customer groups and their authorisations to a script file and reads them back.
 * All rows use one command code, and the custom_identity value tells them apart: 1 a customer, 2 a
 * group, 3 an authorisation of a user, 4 one of a user group. The import first reads its commands
 * into lists, skipping what already exists, and then stores groups, customers, user authorisations
 * and user group authorisations in that order, because each step needs ids given by an earlier
 * one. Links between rows are resolved by name. ScriptCommonIF connects both directions to the
 * script host.
 */
#include "OrvaneScript.h"

#include <algorithm>
#include <locale>
#include <map>
#include <set>
#include <sstream>

#include "CustomerReport.h"
#include "LogProcess.h"
#include "Notify.h"
#include "OrvaneCodes.h"
#include "ReliableEventProxy.h"
#include "StoreUtil.h"
#include "TNCustomerMgr.h"
#include "VUDOScriptBase.h"
#include "VUDOScriptErrMgr.h"
#include "VUDOText.h"
#include "ZetoCommonDBUtility.h"
#include "ZetoRes.h"
#include "qcustomer.h"

using orvane_store::Trace;

namespace {

// The same code as in the module's script registration record; ExportFunc and ImportFunc turn away
// other codes, so the two have to change together.
constexpr uint32_t kCmd = 0x650001;

// The message is the resource text of the key, or the key itself.
void Append(const std::string& object, int line, uint32_t code, const char* key) {
  const char* text = ZetoGetResString(key);
  const char* message = text != nullptr ? text : key;
  VUDO_script::TEScriptErrMgr* errors = VUDO_script::TEScriptErrMgr::Instance();
  if (errors == nullptr) return;
  errors->AppendScriptResult(object, line, code, message);
}

void SkipTrace(const char* type, const std::string& key) { Trace("[IN_DB_CONTINUE]%s key=%s", type, key.c_str()); }

// "Acme" and user 12 give "Acme|||12". The look-ups in the authorisation index use this form, so
// the index has to be keyed in the same way.
std::string Key(const std::string& name, int user) { return name + "|||" + std::to_string(user); }

// The objects an export and an import work through; they hold nothing.
class TEScriptCommon {
 public:
  // Virtual because the import object is deleted through a pointer to a base class.
  virtual ~TEScriptCommon() = default;
};

class TEScriptCommonExport : public TEScriptCommon {
 public:
  ~TEScriptCommonExport() override = default;
};

class TEScriptCommonImport : public TEScriptCommon {
 public:
  ~TEScriptCommonImport() override = default;
  // One customer: changed when its name is stored, added otherwise; the
  // automatically authorised users are then given the added one.
  virtual int UpdateCustomer(TNCustomerInfo& customer);
  // The customers of an import: their groups by name, a name the index
  // holds changed, the others added and entered into the index (pointing to
  // their element of `customers`) with the id the store gave them (0 when
  // refused); the authorisations created for the automatically authorised
  // users go to `autos`. Answers the first refused write's code, else 0.
  virtual int UpdateCustomer(std::list<TNCustomerInfo>& customers, const TNGroupNameIndex& groups,
                             TNCustomerNameIndex& byName, std::list<strCustomAndUser>& autos);
  // Traces the percentage (cut to an integer) and reports it to the client.
  void SendProgressToClient(double percent);
};

// Neither class adds behaviour to the base; PreImport creates the first one.
class TEScriptCommonImportAll : public TEScriptCommonImport {};
class TEScriptCommonImportName : public TEScriptCommonImport {};

// The added customers (their ids set) given to the automatically authorised
// users: the authorisations, the report and the clients' notice. Answers the
// first refused authorisation's code, else 0.
int AuthoriseAddedCustomers(const std::list<TNCustomerInfo>& added, std::list<strCustomAndUser>& autos) {
  int first = 0;
  std::list<int> autoUsers;
  TNCustomerMgr::GetAllUserIsAutoAuthorize(autoUsers);
  qcustomer::QAsnCustomerAuthorizeRpt rpt;
  for (int u : autoUsers) {
    // The report names the users once each, outside the customer loop, while the customers are
    // added to it in a separate loop further down.
    rpt.userIDList.Append()->Set(u);
    for (const TNCustomerInfo& c : added) {
      // Id 0 marks a customer the store did not take, so there is nothing to authorise.
      if (c.m_customerId == 0) continue;
      // One refused authorisation does not stop the others; only the first code is kept for the
      // answer, and the pair is left out of autos.
      if (int rc = TNCustomerMgr::InsertUserInfo(c.m_customerId, u)) {
        if (first == 0) first = rc;
        continue;
      }
      strCustomAndUser a;
      a.iCustomID = c.m_customerId;
      a.iuserID = u;
      autos.push_back(a);
    }
  }
  std::list<TNCustomerIDAndName> notice;
  for (const TNCustomerInfo& c : added) {
    if (c.m_customerId == 0) continue;
    TNCustomerIDAndName n;
    n.m_customerId = c.m_customerId;
    n.m_name = c.m_name;
    notice.push_back(n);
    rpt.customerIDList.Append()->Set(c.m_customerId);
  }
  // The authorisation event is sent only when there is at least one user and one customer with an
  // id. The notice after it goes out in either case.
  if (!autoUsers.empty() && rpt.customerIDList.Count() > 0) {
    rpt.action = 0;
    orvane_cmd::SendReliayEvent(orvane_cmd::kEventAuthorize, rpt);
    Trace("[UpdateCustomer] SendReliayEvent %d count", static_cast<int>(rpt.customerIDList.Count()));
  }
  orvane_cmd::NotifyAddCustomer(notice, autoUsers);
  return first;
}

int TEScriptCommonImport::UpdateCustomer(std::list<TNCustomerInfo>& customers, const TNGroupNameIndex& groups,
                                         TNCustomerNameIndex& byName, std::list<strCustomAndUser>& autos) {
  std::list<TNCustomerInfo> toUpdate, adds;
  for (TNCustomerInfo& c : customers) {
    // The id in the script belongs to the system that wrote it, so it only says that the customer
    // had a group. The group's name decides: a script id 7 with the name "North" becomes the id
    // "North" has here, or -1 when no such group exists.
    if (c.m_iGroupID != -1) {
      auto g = groups.find(c.m_groupName);
      if (g != groups.end()) {
        c.m_iGroupID = g->second->m_iGroupID;
      } else {
        Trace("[UpdateCustomer]can not find group,G:%s,C:%s", c.m_groupName.c_str(), c.m_name.c_str());
        c.m_iGroupID = -1;
      }
    }
    auto f = byName.find(c.m_name);
    if (f != byName.end()) {
      toUpdate.push_back(c);
      // The copy gets the id of the stored customer, because the script row does not carry a
      // usable one.
      toUpdate.back().m_customerId = f->second->m_customerId;
    } else {
      adds.push_back(c);
      // The index points to the element in `customers`, not to the copy in `adds`. That list
      // therefore has to outlive the index and must not lose elements; adding to a std::list keeps
      // the pointers valid.
      byName[c.m_name] = &c;
    }
  }
  Trace("[TEScriptCommonImport::UpdateCustomer]lstAdd(%d), lstUpdt(%d)", static_cast<int>(adds.size()),
        static_cast<int>(toUpdate.size()));
  // The first refused write: an import that lost a customer does not
  // answer success.
  unsigned long first = 0;
  CustomerReport report;
  {
    std::list<unsigned long> modified;
    TNCustomerMgr::ModifyCustomer(toUpdate, modified);
    if (!modified.empty() && modified.front() != 0)
      Trace("[TEScriptCommonImport::UpdateCustomer]ModifyCustomer error(%d)", static_cast<int>(modified.front()));
    std::list<TNCustomerInfo> changed;
    auto r = modified.begin();
    // Results are matched to customers by position, so both iterators move together, and a shorter
    // result list ends the walk. Only customers with result 0 are reported as changed.
    for (auto c = toUpdate.begin(); c != toUpdate.end() && r != modified.end(); ++c, ++r)
      if (*r == 0)
        changed.push_back(*c);
      else if (first == 0)
        first = *r;
    report.SendCustomerUpdateEvent(changed);
  }
  std::list<TNCustomerInfo> stored;
  std::list<unsigned long> results;
  TNCustomerMgr::AddCustomer(adds, stored, results);
  if (!results.empty() && results.front() != 0)
    Trace("[TEScriptCommonImport::UpdateCustomer]AddCustomer error(%d)", static_cast<int>(results.front()));
  std::list<TNCustomerInfo> accepted;
  {
    auto r = results.begin();
    for (auto c = adds.begin(); c != adds.end(); ++c) {
      // A refused customer is not stored under any id.
      const bool ok = r != results.end() && *r == 0 && c->m_customerId > 0;
      // A customer without a matching result counts as refused, just like one with an error code.
      if (r != results.end()) {
        if (first == 0) first = *r;
        ++r;
      }
      if (!ok) c->m_customerId = 0;
      // The id was given to the copy in `adds`; this carries it over to the element the index
      // points to. The name was entered above, so the look-up does not create an empty entry.
      byName[c->m_name]->m_customerId = c->m_customerId;
      if (ok) accepted.push_back(*c);
    }
  }
  // Clients hear of new customers before the authorisations for them are made and announced.
  report.SendCustomerAddEvent(accepted);
  const int authorised = AuthoriseAddedCustomers(accepted, autos);
  // A refused customer write takes precedence over a refused authorisation: codes 5 and 9 answer
  // 5.
  return first != 0 ? static_cast<int>(first) : authorised;
}

int TEScriptCommonImport::UpdateCustomer(TNCustomerInfo& customer) {
  TNCustomerInfo present;
  std::list<TNCustomerInfo> one{customer};
  std::list<unsigned long> results;
  std::list<TNCustomerInfo> added;
  // 0 means the name is already stored. The id found is put into the row, so the modification hits
  // that customer.
  if (TNCustomerMgr::GetCustomerByName(customer.m_name, present) == 0) {
    one.front().m_customerId = present.m_customerId;
    TNCustomerMgr::ModifyCustomer(one, results);
    if (!results.empty() && results.front() != 0)
      Trace("[TEScriptCommonImport::UpdateCustomer]ModifyCustomer error(%d)", static_cast<int>(results.front()));
  } else {
    std::list<TNCustomerInfo> stored;
    TNCustomerMgr::AddCustomer(one, stored, results);
    if (!results.empty() && results.front() != 0)
      Trace("[TEScriptCommonImport::UpdateCustomer]AddCustomer error(%d)", static_cast<int>(results.front()));
    // The list stays empty after a change, so the automatic authorisations are made for added
    // customers only.
    if (!results.empty() && results.front() == 0 && one.front().m_customerId > 0) added.push_back(one.front());
  }
  // Gives the caller the id the customer now has, either the stored one or the one set by
  // AddCustomer in the list passed to it.
  customer.m_customerId = one.front().m_customerId;
  std::list<strCustomAndUser> autos;
  AuthoriseAddedCustomers(added, autos);
  return 0;
}

int ExportCustomerInfo(VUDO_script::ScriptFile& file) {
  Trace("[ExportCustomerInfo]start export customer");
  std::list<TNCustomerInfo> customers;
  int rc = TNCustomerMgr::GetAllDBCustomer(customers);
  // A missing store interface does not end the export at this point; its code is still the answer
  // at the end. Other failures are reported as a single read error.
  if (rc != 0 && static_cast<uint32_t>(rc) != ORVANE_ERR_NO_INTERFACE) return static_cast<int>(ORVANE_ERR_READ);
  std::list<TNCustomerGroupInfo> groups;
  TNCustomerMgr::GetAllGroupInfo(groups);
  // Filled with the customers and used again for both kinds of authorisation rows, which carry the
  // customer's name.
  std::map<int, std::string> nameOf;
  if (!customers.empty())
    file.WriteText(VUDO_util::TEFormat("// Customer List (Total %d)\n", static_cast<int>(customers.size())));
  for (const TNCustomerInfo& c : customers) {
    nameOf[c.m_customerId] = c.m_name;
    VUDO_script::TScriptCmdRef cmd(kCmd);
    cmd.AddPara("custom_identity", 1, false, false, false);
    cmd.AddPara("custom_id", c.m_customerId, false, false, false);
    cmd.AddPara("customer_name", c.m_name, true, false);
    cmd.AddPara("customer_abbreviation", c.m_abbreviation, true, false);
    cmd.AddPara("customer_linkman", c.m_linkman, true, false);
    cmd.AddPara("customer_title", c.m_linkManJob, true, false);
    cmd.AddPara("customer_phone", c.m_phone, true, false);
    cmd.AddPara("customer_email", c.m_email, true, false);
    cmd.AddPara("customer_address", c.m_address, true, false);
    cmd.AddPara("customer_memo", c.m_memo, true, false);
    cmd.AddPara("customer_zipcode", c.m_zipcode, true, false);
    cmd.AddPara("customer_vpnid", c.m_iVpnID, false, false, false);
    cmd.AddPara("customer_vcnstate", c.m_vcn, false, false, false);
    // A group id that names no group gives no group: its empty name is not
    // that of a group whose name is empty.
    const bool inGroup = std::any_of(groups.begin(), groups.end(),
                                     [&c](const TNCustomerGroupInfo& g) { return g.m_iGroupID == c.m_iGroupID; });
    const std::string group = TNCustomerMgr::GetCustomerGroupNameByID(groups, c.m_iGroupID);
    for (const TNCustomerGroupInfo& g : groups)
      if (inGroup && g.m_strGroupName == group) {
        cmd.AddPara("customer_groupid", g.m_iGroupID, false, false, false);
        cmd.AddPara("customer_groupname", g.m_strGroupName, true, false);
        break;
      }
    file.WriteCmd(cmd);
  }
  for (const TNCustomerGroupInfo& g : groups) {
    VUDO_script::TScriptCmdRef cmd(kCmd);
    // Groups are written with the name of their parent as well as its id, because an import links
    // them by name.
    cmd.AddPara("custom_identity", 2, false, false, false);
    cmd.AddPara("customer_groupid", g.m_iGroupID, false, false, false);
    cmd.AddPara("customer_groupname", g.m_strGroupName, true, false);
    cmd.AddPara("customer_groupparent", g.m_iParentID, false, false, false);
    cmd.AddPara("customer_groupuserid", g.m_iUserID, false, false, false);
    cmd.AddPara("customer_groupparentname", TNCustomerMgr::GetCustomerGroupNameByID(groups, g.m_iParentID), true,
                false);
    file.WriteCmd(cmd);
  }
  std::list<strCustomAndUser> rows;
  TNCustomerMgr::GetAllCustomerAndUser(rows);
  std::map<int, std::string> users;
  for (const strCustomAndUser& r : rows) {
    auto n = nameOf.find(r.iCustomID);
    // An authorisation whose customer is not in the list is traced and still written, with an
    // empty name. The user group rows further down skip such a customer.
    if (n == nameOf.end()) Trace("[ExportCustomerInfo]can not find customerId,CustomID=%d", r.iCustomID);
    // Each user's name is looked up once and then taken from the map, however many customers the
    // user has.
    if (users.count(r.iuserID) == 0) {
      ZetoCommonDBUtility* utility = ZetoCommonDBUtility::Instance();
      if (utility == nullptr) {
        Trace("[ExportCustomerInfo] ZetoCommonDBUtility::Instance() return null");
        return -1;
      }
      // Zero-filled, so the name is an empty string if the look-up writes nothing.
      char name[512] = {};
      utility->ZetoGetUserName(static_cast<unsigned int>(r.iuserID), name);
      users[r.iuserID] = name;
    }
    VUDO_script::TScriptCmdRef cmd(kCmd);
    cmd.AddPara("custom_identity", 3, false, false, false);
    cmd.AddPara("customer_name", n != nameOf.end() ? n->second : std::string(), true, false);
    cmd.AddPara("custom_user", r.iuserID, false, false, false);
    cmd.AddPara("custom_username", users[r.iuserID], true, false);
    cmd.AddPara("custom_procID", r.iProcID, false, false, false);
    cmd.AddPara("custom_procHandle", r.iProcHandle, false, false, false);
    file.WriteCmd(cmd);
  }
  std::map<int, std::list<int>> byGroup;
  TNCustomerMgr::GetAllCustomerAndUserGroup(byGroup);
  std::map<int, std::string> groupNames;
  std::map<std::string, int> groupIds;
  TNCustomerMgr::GetAllUserGroupIdAndName(groupNames, groupIds);
  for (const auto& [g, ids] : byGroup) {
    auto gn = groupNames.find(g);
    // A user group row identifies its group by name alone, so a group without a known name cannot
    // be written.
    if (gn == groupNames.end()) {
      Trace("[ExportCustomerInfo]can not find UserGroupId,UserGroupId=%d", g);
      continue;
    }
    for (int id : ids) {
      auto n = nameOf.find(id);
      if (n == nameOf.end()) continue;
      VUDO_script::TScriptCmdRef cmd(kCmd);
      cmd.AddPara("custom_identity", 4, false, false, false);
      // In rows of kind 4 custom_username holds the name of the user group, not of a user; the
      // import reads it back in that sense.
      cmd.AddPara("custom_username", gn->second, true, false);
      cmd.AddPara("customer_name", n->second, true, false);
      file.WriteCmd(cmd);
    }
  }
  Trace("[ExportCustomerInfo]finish export customer,err=%d", rc);
  return rc;
}

// A failed load of what exists: traced (unless loadCustomData traced it)
// and logged, the import ends with it.
int LoadFailed(int rc, const char* what, int line, bool traced = false) {
  if (!traced) Trace("[loadCustomData]error=%d", rc);
  LogProcess::Error(static_cast<unsigned int>(rc), what, LocationInfo("orvane_unity", "ImportCustomerInfo", line));
  return rc;
}

void TEScriptCommonImport::SendProgressToClient(double percent) {
  Trace("[TEScriptCommonImport::SendProgressToClient]dprogress=%d", static_cast<int>(percent));
  VUDO_script::ImportScriptSendProgress(static_cast<int>(percent), nullptr);
}

int ImportCustomerInfo(TEScriptCommonImport& import, VUDO_script::ScriptFile& file) {
  Trace("[ImportCustomerInfo]start import customer");
  std::list<TNCustomerGroupInfo> groups;
  TNGroupNameIndex groupNames;
  if (int rc = loadCustomData(groupNames, groups)) return LoadFailed(rc, "load TNCustomerGroupInfo", 239, true);
  std::list<TNCustomerInfo> customers;
  // Any non-zero code ends the import here, including the one for a missing interface that the
  // export lets pass.
  if (int rc = TNCustomerMgr::GetAllCustomer(customers, 0)) return LoadFailed(rc, "load TNCustomerInfo", 248);
  TNCustomerNameIndex byName;
  IndexCustomersByName(byName, customers);
  std::map<int, std::string> nameById;
  std::set<int> vpnIds;
  for (const TNCustomerInfo& c : customers) {
    nameById[c.m_customerId] = c.m_name;
    // -1 stands for "no VPN" and is kept out of the set; otherwise one customer without a VPN
    // would block all further ones.
    if (c.m_iVpnID != -1) vpnIds.insert(c.m_iVpnID);
  }
  const std::string scriptName = file.GetFileName();
  std::list<strCustomAndUser> rows;
  if (int rc = TNCustomerMgr::GetAllCustomerAndUser(rows)) return LoadFailed(rc, "load strCustomAndUser", 262);
  // The key set: each row under the name of its customer and its user.
  for (strCustomAndUser& r : rows) r.strCustomName = nameById[r.iCustomID];
  TNAuthorisationIndex keys;
  IndexAuthorisationsByKey(keys, rows);

  // The reading loop only fills these lists and writes nothing to the store, so a cancelled import
  // or an early return from the loop leaves the stored customers unchanged.
  std::list<TNCustomerInfo> toAdd;
  std::vector<TNCustomerGroupInfo> newGroups;
  std::list<strCustomAndUser> auths;
  std::map<std::string, std::list<std::string>> groupAuths;
  uint32_t next = 0;
  // The loop ends at the first command of another code, without reading it.
  for (long n = 0; file.PeekCmdCode(next) && next == kCmd; ++n) {
    if (VUDO_script::IsImportCancel()) return static_cast<int>(VUDO_script::SCRIPT_ERR_CANCELED);
    // Progress is sent at the first command and then every 100 commands: n = 0, 100, 200.
    if (n % 100 == 0) {
      double step = 0, net = 0;
      VUDO_script::GetImportPercent(step, net);
      import.SendProgressToClient(step);
    }
    // Taken before ReadCmd moves the file on, so an error message can point to this command.
    const long line = file.GetLineNo();
    VUDO_script::TScriptCmdRef cmd;
    if (!file.ReadCmd(cmd)) break;
    int kind = 1;
    if (!cmd.GetPara("custom_identity", kind, true)) kind = 1;  // a missing integer reads as 0
    if (kind == 1) {
      TNCustomerInfo c;
      cmd.GetPara("customer_name", c.m_name, true);
      if (n == 0) Trace("[ImportCustomerInfo]first line=%d, name=%s", static_cast<int>(line), c.m_name.c_str());
      ErrObjHandler err;
      err.Set(scriptName, static_cast<int>(line));
      // A name already stored is reported to the user and the row is skipped; the stored customer
      // is not changed by it.
      if (byName.count(c.m_name) != 0) {
        SkipTrace("TNCustomerInfo", c.m_name);
        err.ReportNameExist(0);
        continue;
      }
      cmd.GetPara("customer_abbreviation", c.m_abbreviation, true);
      cmd.GetPara("customer_linkman", c.m_linkman, true);
      cmd.GetPara("customer_title", c.m_linkManJob, true);
      cmd.GetPara("customer_phone", c.m_phone, true);
      cmd.GetPara("customer_email", c.m_email, true);
      cmd.GetPara("customer_address", c.m_address, true);
      cmd.GetPara("customer_memo", c.m_memo, true);
      cmd.GetPara("customer_zipcode", c.m_zipcode, true);
      int v = -1;
      // The answer of GetPara decides, not the value in v, since v is shared by the three reads
      // and a missing integer reads as 0. The defaults are no VPN, VCN status 1 and no group.
      c.m_iVpnID = cmd.GetPara("customer_vpnid", v, true) ? v : -1;
      c.m_vcn = cmd.GetPara("customer_vcnstate", v, true) ? v : 1;
      c.m_iGroupID = cmd.GetPara("customer_groupid", v, true) ? v : -1;
      cmd.GetPara("customer_groupname", c.m_groupName, true);
      // A VPN id belongs to one customer, so a row that brings an id already stored is reported
      // and dropped, although its name is new.
      if (c.m_iVpnID != -1 && vpnIds.count(c.m_iVpnID) != 0) {
        SkipTrace("TNCustomerInfo", std::to_string(c.m_iVpnID));
        err.ReportVpnIdExist(0);
        continue;
      }
      toAdd.push_back(c);
    } else if (kind == 2) {
      TNCustomerGroupInfo g;
      if (!cmd.GetPara("customer_groupid", g.m_iGroupID, true)) g.m_iGroupID = -1;
      cmd.GetPara("customer_groupname", g.m_strGroupName, true);
      // An existing group is skipped with its parent and user as they are stored; customers can
      // still refer to it by name.
      if (groupNames.count(g.m_strGroupName) != 0) {
        SkipTrace("TNCustomerGroupInfo", g.m_strGroupName);
        continue;
      }
      int v = -1;
      // The parent id comes from the writing system; it is replaced through the parent's name once
      // the groups are stored.
      g.m_iParentID = cmd.GetPara("customer_groupparent", v, true) ? v : -1;
      g.m_iUserID = cmd.GetPara("customer_groupuserid", v, true) ? v : -1;
      cmd.GetPara("customer_groupparentname", g.m_parentName, true);
      newGroups.push_back(g);
    } else if (kind == 3) {
      strCustomAndUser a;
      cmd.GetPara("customer_name", a.strCustomName, true);
      std::string user;
      if (cmd.GetPara("custom_username", user, true)) {
        ZetoCommonDBUtility* utility = ZetoCommonDBUtility::Instance();
        if (utility == nullptr) return -1;
        unsigned int id = 0;
        // The user is looked up by name because ids may differ between systems; the exported
        // custom_user value is not read. A row whose user is unknown here is dropped without a
        // message.
        if (utility->ZetoGetUserIDByName(user, id) != 1) continue;
        a.iuserID = static_cast<int>(id);
      }
      cmd.GetPara("custom_procID", a.iProcID, true);
      cmd.GetPara("custom_procHandle", a.iProcHandle, true);
      // The first of two checks. It drops pairs stored before the import; those created
      // automatically during it are caught by the second check.
      if (keys.count(Key(a.strCustomName, a.iuserID)) != 0) {
        SkipTrace("strCustomAndUser", Key(a.strCustomName, a.iuserID));
        continue;
      }
      auths.push_back(a);
    } else if (kind == 4) {
      std::string group, customer;
      // Both names are needed. Nothing is looked up yet, because the customer may be one that this
      // same script adds.
      if (cmd.GetPara("custom_username", group, true) && cmd.GetPara("customer_name", customer, true))
        groupAuths[group].push_back(customer);
    }
  }
  // A refused write does not stop the import; the first one is its answer
  // unless the last step fails, so that an import that lost a write never
  // answers success.
  int lost = 0;
  // Keeps the first non-zero code: the results 0, 5, 7 leave lost at 5.
  auto note = [&lost](int rc) {
    if (lost == 0) lost = rc;
  };
  // Groups first, at the top of the tree; then their parents by name.
  if (!newGroups.empty()) {
    note(TNCustomerMgr::InsertCustomerGroup(newGroups));
    // The index is loaded again so that it includes the groups just stored with their ids. Without
    // this a new group whose parent is also new would not find it.
    if (int rc = loadCustomData(groupNames, groups)) return LoadFailed(rc, "load TNCustomerGroupInfo2", 441, true);
    for (TNCustomerGroupInfo& g : newGroups) {
      auto parent = groupNames.find(g.m_parentName);
      if (parent != groupNames.end()) g.m_iParentID = parent->second->m_iGroupID;
    }
    // The second pass over the same groups stores the parent links, which were not known when the
    // groups were inserted.
    note(TNCustomerMgr::UpdateCustomerGroup(newGroups));
  }
  // Customers, their groups by name; a name the index holds (one that came
  // earlier in the script) changes that customer, the others are added.
  std::list<strCustomAndUser> autos;
  // Has to follow the groups, because the customers' group ids are resolved through groupNames.
  note(import.UpdateCustomer(toAdd, groupNames, byName, autos));
  // New customers now have ids, so the names by id are completed first; the automatic
  // authorisations below take their names from this map.
  for (const auto& [name, c] : byName) nameById[c->m_customerId] = name;
  for (strCustomAndUser& a : autos) a.strCustomName = nameById[a.iCustomID];
  // The automatic authorisations join the index before the script's own are stored, so a pair
  // present in both is not inserted twice.
  IndexAuthorisationsByKey(keys, autos);
  // User authorisations of customers that now exist.
  std::string failed;
  for (strCustomAndUser& a : auths) {
    auto f = byName.find(a.strCustomName);
    if (f == byName.end()) {
      // Unknown names are collected and traced in portions once the text passes 2000 characters,
      // instead of one trace line per name.
      failed += a.strCustomName + "|";
      if (failed.size() > 2000) {
        Trace("[ImportCustomerInfo]failed customer,%s", failed.c_str());
        failed.clear();
      }
      continue;
    }
    // A customer the store refused holds id 0: its authorisation is not stored.
    if (f->second->m_customerId <= 0) continue;
    a.iCustomID = f->second->m_customerId;
    // The second check, now against an index that also holds the automatic authorisations made a
    // few steps above.
    if (keys.count(Key(a.strCustomName, a.iuserID)) == 0) note(TNCustomerMgr::InsertUserInfo(a));
  }
  if (!failed.empty()) Trace("[ImportCustomerInfo]failed customer,%s", failed.c_str());
  orvane_cmd::NotifyAddCustomer(auths);
  // User-group authorisations by the groups' names.
  std::map<int, std::string> names;
  std::map<std::string, int> ids;
  TNCustomerMgr::GetAllUserGroupIdAndName(names, ids);
  std::map<int, std::list<int>> existing, result;
  TNCustomerMgr::GetAllCustomerAndUserGroup(existing);
  // Every stored customer, read through the database module (none without
  // its interface).
  std::list<TNCustomerInfo> storedNow;
  // Read again from the store because the list from the start of the import does not hold the
  // customers added since.
  if (NMLDataBaseAccessIF* db = orvane_store::DbInterface()) {
    const uint32_t got = db->GetAllCustomer(storedNow);
    if (got != 0 && got != ORVANE_ERR_NO_INTERFACE)
      Trace("[ImportCustomerInfo]GetAllCustomer error,%d", static_cast<int>(got));
  }
  for (const auto& [group, customerNames] : groupAuths) {
    auto g = ids.find(group);
    if (g == ids.end()) {
      Trace("[ImportCustomerInfo]find UseGroupName error,%s", group.c_str());
      continue;
    }
    std::list<int>& entry = result[g->second];
    // A group without authorisations gets an empty list here, so each of its customers counts as
    // new.
    const std::list<int>& have = existing[g->second];
    for (const std::string& cn : customerNames) {
      auto c =
          std::find_if(storedNow.begin(), storedNow.end(), [&cn](const TNCustomerInfo& s) { return s.m_name == cn; });
      if (c == storedNow.end() || c->m_customerId < 0) {
        Trace("[ImportCustomerInfo]find CustomName error,%s", cn.c_str());
        continue;
      }
      // Only customers the group does not have yet are passed on. With 3 and 5 stored and 5, 9, 9
      // in the script, the entry is 9, 9 before the next two lines.
      if (std::find(have.begin(), have.end(), c->m_customerId) == have.end()) entry.push_back(c->m_customerId);
    }
    // unique removes equal neighbours only, so the sort has to come first.
    entry.sort();
    entry.unique();
  }
  const int rc = TNCustomerMgr::InsertCustomerUserGroup(result);
  orvane_cmd::NotifyAddCustomer(result);
  Trace("[ImportCustomerInfo]finish import customer,%d", rc);
  // The code of the last step wins over an earlier lost write: rc 4 with lost 5 answers 4, and rc
  // 0 with lost 5 answers 5.
  return rc != 0 ? rc : lost;
}

// The export object lives from PreExport to PostExport, the import object
// from the import start (PreImport) to its end (PostImport); outside them the
// calls do nothing.
class ScriptCommonIF : public VUDO_script::ScriptRegeisterIF {
 public:
  using VUDO_script::ScriptRegeisterIF::ExportFunc;
  using VUDO_script::ScriptRegeisterIF::ImportFunc;
  // The objects are the module's for the process's life: not deleted here.
  ~ScriptCommonIF() override {
    m_pImport = nullptr;
    m_pExport = nullptr;
  }
  int GetScriptIFKind(unsigned long) override { return 1; }
  void PreExport() override {
    // A repeated start keeps the object that is already there, so none is leaked.
    if (m_pExport == nullptr) m_pExport = new TEScriptCommonExport();
  }
  void PostExport() override {
    delete m_pExport;
    m_pExport = nullptr;
  }
  VUDO_script::TESingleReturn ExportFunc(unsigned long, unsigned long cmdCode, VUDO_script::ScriptFile* file) override {
    VUDO_script::TESingleReturn r;
    if (file == nullptr) {
      Trace("[ScriptCommonIF::ExportFunc]ScriptObj is null");
      return r;
    }
    // An export without its PreExport does nothing and answers the default result.
    if (m_pExport == nullptr) {
      Trace("[ScriptCommonIF::ExportFunc]m_pExport is null");
      return r;
    }
    if (cmdCode != kCmd) {
      Trace("[ScriptCommonIF::ExportFunc]Not supported cmd 0x%x", static_cast<unsigned>(cmdCode));
      return r;
    }
    // The int is widened to 64 bits with its sign: a result of -1 arrives as 0xFFFFFFFFFFFFFFFF.
    r.m_ulRetCode = static_cast<uint64_t>(ExportCustomerInfo(*file));
    return r;
  }
  VUDO_script::TESingleReturn ImportFunc(unsigned long, unsigned long cmdCode, VUDO_script::ScriptFile* file) override {
    VUDO_script::TESingleReturn r;
    if (file == nullptr) {
      Trace("[ScriptCommonIF::ImportFunc]ScriptObj is null");
      return r;
    }
    if (m_pImport == nullptr) {
      Trace("[ScriptCommonIF::ImportFunc]m_pImport is null");
      return r;
    }
    if (cmdCode != kCmd) {
      // The command is read and dropped first, then the code traced.
      VUDO_script::TScriptCmdRef skipped;
      // Reading moves the file past the command; otherwise the same unsupported command would
      // still be the next one.
      file->ReadCmd(skipped);
      Trace("[ScriptCommonIF::ImportFunc]Not supported cmd 0x%x", static_cast<unsigned>(cmdCode));
      return r;
    }
    // ImportCustomerInfo consumes the whole run of consecutive commands with this code, so one
    // call covers many rows.
    r.m_ulRetCode = static_cast<uint64_t>(ImportCustomerInfo(*m_pImport, *file));
    return r;
  }
  // The host's import start carries no flag: the import of all rows. The
  // customers' events of an import go out as one batch of sends.
  void PreImport() override {
    if (m_pImport == nullptr) m_pImport = new TEScriptCommonImportAll();
    // The batch opened here is closed in PostImport, so a started import has to reach PostImport
    // even when it fails or is cancelled.
    if (VUDO_util::ReliableEventProxy* proxy = VUDO_util::ReliableEventProxy::Instance()) proxy->BeginBatch();
  }
  void PostImport() override {
    delete m_pImport;
    m_pImport = nullptr;
    if (VUDO_util::ReliableEventProxy* proxy = VUDO_util::ReliableEventProxy::Instance()) {
      // Ends the batch after the import object is gone; no customer event of this import is added
      // later.
      proxy->EndBatch();
      orvane_store::TraceAtLevel(3, "End Import Customers");
    }
  }

 private:
  TEScriptCommonImport* m_pImport = nullptr;
  TEScriptCommonExport* m_pExport = nullptr;
};

}  // namespace

// The argument is not used. The message is placed at the script name and line given to Set, so Set
// has to come first.
void ErrObjHandler::ReportNameExist(int) {
  Append(m_strObjName, m_iRow, ORVANE_ERR_NAME_EXISTS, "TE_NW_CUSTOMER_NAME_EXIST");
}

// Works like ReportNameExist, with its own code and text, so the user can tell a taken VPN id from
// a taken name.
void ErrObjHandler::ReportVpnIdExist(int) {
  Append(m_strObjName, m_iRow, ORVANE_ERR_VPN_USED, "TEERRORCODE_VPNIDISEXIST");
}

std::string FormatNumberText(int value) {
  std::ostringstream out;
  // The classic locale keeps digit grouping out: 1234567 stays "1234567" whatever the global
  // locale is.
  out.imbue(std::locale::classic());
  out << std::fixed << value;
  if (!out) return "";
  std::istringstream in(out.str());
  std::string word;
  if (!(in >> word)) return "";
  return word;
}

// The caller takes over the object; the module keeps its pointer and reuses it for each
// registration.
VUDO_script::ScriptRegeisterIF* NewOrvaneScriptIF() { return new ScriptCommonIF(); }
