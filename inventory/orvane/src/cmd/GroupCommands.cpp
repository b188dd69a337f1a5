// The customer-group commands (add, rename, move, delete) and the reads of
// customers together with the group tree.
#include <algorithm>
#include <cerrno>
#include <map>
#include <set>

#include "CmdUtil.h"
#include "OperLog.h"
#include "OrvaneCmds.h"
#include "PlinthDb.h"
#include "StoreUtil.h"
#include "ZetoCommonDBUtility.h"
#include "ZetoTask.h"
#include "asncustomer.h"
#include "asnglobal.h"
#include "qcommon.h"
#include "qcustomer.h"

using orvane_store::Trace;
using namespace orvane_cmd;

namespace {

constexpr int kRename = 2;
constexpr int kMove = 3;

// Inserts the ancestors of the group into the set. Bounded by the number of
// groups, so a tree that holds a cycle still ends.
void AddAncestorGroups(int groupId, const std::list<TNCustomerGroupInfo>& groups, std::set<int>& out) {
  std::map<int, int> parentOf;
  for (const TNCustomerGroupInfo& g : groups) parentOf.emplace(g.m_iGroupID, g.m_iParentID);
  int at = groupId;
  for (size_t steps = 0; steps <= parentOf.size(); ++steps) {
    auto f = parentOf.find(at);
    if (f == parentOf.end() || f->second == -1) return;
    if (!out.insert(f->second).second) return;
    at = f->second;
  }
}

enum class GroupOp { Add, Delete, Update };

// A group command's name and the texts it traces.
struct GroupHandler {
  const char* name;
  const char* tokenFailed;
  const char* end;
};

void GroupCommand(AsnType* reqType, AsnType* rspType, ZetoGnlTask* task, GroupOp op, const GroupHandler& h) {
  auto* req = dynamic_cast<asncustomer::AsnCustomerGroupOperationReq*>(reqType);
  auto* rsp = dynamic_cast<asncustomer::AsnCustomerGroupOperationRsp*>(rspType);
  if (req == nullptr || rsp == nullptr || task == nullptr) return;
  const Checked c = CheckCaller(h.tokenFailed, task, ns_satchel::CallerNeed::kRight);
  if (c.nobody) return;
  int user = 0;
  if (!c.User(user)) return;
  if (c.refused != 0) {
    FillResult(*rsp->resultList.Append()->result, c.refused);
    return;
  }
  AsnInt userId(user);
  int rc = 0;
  switch (op) {
    case GroupOp::Add:
      rc = TNCustomerMgr::InsertCustomerGroup(userId, req->customerGroupList, rsp->resultList);
      if (rc != 0) Trace("TNCustomerMgr::InsertCustomerGroup error!");
      break;
    case GroupOp::Delete:
      rc = TNCustomerMgr::DeleteCustomerGroup(userId, req->customerGroupList, rsp->resultList);
      if (rc != 0) Trace("TNCustomerMgr::DeleteCustomerGroup error!");
      break;
    case GroupOp::Update:
      rc = TNCustomerMgr::UpdateCustomerGroup(userId, static_cast<int>(req->operationId), req->customerGroupList,
                                              rsp->resultList);
      if (rc != 0) Trace("TNCustomerMgr::UpdateCustomerGroup error!");
      break;
  }
  orvane_store::TraceAtLevel(1, h.end);
}

}  // namespace

int TNCustomerMgr::UpdateCustomerGroup(const AsnInt& userId, int operation,
                                       const asncustomer::AsnCustomerGroupList& groups,
                                       asncustomer::AsnCustomerOperationRetList& results) {
  dao::CSqlSession session;
  ZetoGnlTask* task = dynamic_cast<ZetoGnlTask*>(ZetoGetCurrentTask());
  const int user = static_cast<int>(userId);
  std::list<TNCustomerGroupInfo> stored;
  int rc = GetAllGroupInfo(stored);
  if (rc != 0) {
    for (auto it = groups.begin(); it != groups.end(); ++it) {
      asncustomer::AsnCustomerOperationRet* r = results.Append();
      r->objID = it->customerGroupId;
      r->objName = it->customerGroupName;
      *r->result->retCode = static_cast<long long>(ORVANE_ERR_DB);
    }
    WriteLog(static_cast<uint32_t>(rc), task, Res("CMDCODE_GET_CUSTOM_FAIL"), user);
    return rc;
  }
  const std::string fmt = operation == kRename ? Res("CMDCODE_MODIFY_CUSTOMER_GROUP")
                          : operation == kMove ? Res("CMDCODE_MODIFY_PARENT_GROUP")
                                               : std::string();
  for (auto it = groups.begin(); it != groups.end(); ++it) {
    const int id = static_cast<int>(it->customerGroupId);
    const std::string name = it->customerGroupName.str();
    asncustomer::AsnCustomerOperationRet* r = results.Append();
    r->objID = id;
    r->objName = name;
    int code = 0;
    bool found = false;
    std::string oldName;  // the target's name, when the scan came to it
    if (stored.empty()) {
      code = static_cast<int>(ORVANE_ERR_NO_INTERFACE);
    } else {
      for (const TNCustomerGroupInfo& g : stored) {
        if (operation == kRename && g.m_strGroupName == name) {
          code = static_cast<int>(ORVANE_ERR_GROUP_NAME_EXISTS);
          break;
        }
        if (g.m_iGroupID == id) {
          found = true;
          oldName = g.m_strGroupName;
        }
      }
      if (code == 0 && !found) code = static_cast<int>(ORVANE_ERR_NO_INTERFACE);
      if (code == 0) {
        const dao::CExecStatus st = UpdateCustomerGroupRow(session, operation == kRename, operation == kMove, name, id,
                                                           static_cast<int>(it->parentId), user);
        code = static_cast<int>(Plinth::GetDBErrCode(st, "TNCustomerMgr::UpdateCustomerGroup"));
        // A name another caller took meanwhile: refused by the unique index.
        if (IsDuplicateGroupName(st)) code = static_cast<int>(ORVANE_ERR_GROUP_NAME_EXISTS);
      }
    }
    *r->result->retCode = code;
    WriteLog(static_cast<uint32_t>(code), task, Format(fmt, {oldName, name}, 4096, "sprintf_s failed at line 1984"),
             user);
  }
  return 0;
}

void OnAddGroup(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  GroupCommand(req, rsp, task, GroupOp::Add,
               {"OnAddGroup", "[OnAddGroup] CheckTokenUserValid failed.", "[OnAddGroup] end"});
}

void OnDelGroup(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  GroupCommand(req, rsp, task, GroupOp::Delete,
               {"OnDelGroup", "[OnDelGroup] CheckTokenUserValid failed.", "[OnDelGroup] end"});
}

void OnModifyGroup(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  GroupCommand(req, rsp, task, GroupOp::Update,
               {"OnModifyGroup", "[OnModifyGroup] CheckTokenUserValid failed.", "[OnModifyGroup] end"});
}

void OnShiftGroup(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  GroupCommand(req, rsp, task, GroupOp::Update,
               {"OnShiftGroup", "[OnShiftGroup] CheckTokenUserValid failed.", "[OnShiftGroup] end"});
}

void OnGetCustomerAndGroup(AsnType* reqType, AsnType* rspType, ZetoGnlTask* task) {
  auto* rsp = dynamic_cast<asncustomer::AsnCustomerQueryRsp*>(rspType);
  if (reqType == nullptr || rsp == nullptr || task == nullptr) return;
  const Checked c = CheckCaller("[OnGetCustomerAndGroup] CheckTokenUserValid failed.", task, ns_satchel::CallerNeed::kRight);
  if (!c.Admits(*rsp->result)) return;
  *rsp->result->retCode = 0;
  int user = 0;
  // Without a token user the handler ends: retCode 0, isSuccess false.
  if (!c.User(user)) return;
  std::string log = Res("CMDCODE_GET_CUSTOM_INFO");
  std::list<TNCustomerGroupInfo> groups;
  int rc = TNCustomerMgr::GetAllGroupInfo(groups);
  FillResult(*rsp->result, static_cast<uint32_t>(rc));
  if (rc != 0) {
    Trace("[OnGetCustomerAndGroup]GetCustomerGroup failed,errcode=%d", rc);
    WriteLog_subType(16, static_cast<uint32_t>(rc), task, Res("CMDCODE_GET_CUSTOM_FAIL", log.c_str()), user);
    return;
  }
  std::list<TNCustomerInfo> customers;
  TNCustomerMgr::GetAllCustomer(customers, user);
  if (ZetoCommonDBUtility::Instance() == nullptr) return;
  if (!ZetoCommonDBUtility::isInAdmins(static_cast<unsigned int>(user))) {
    std::set<int> keep;
    for (const TNCustomerInfo& c : customers) {
      keep.insert(c.m_iGroupID);
      if (c.m_iGroupID != -1) AddAncestorGroups(c.m_iGroupID, groups, keep);
    }
    groups.remove_if([&](const TNCustomerGroupInfo& g) {
      bool drop = g.m_iUserID != user && keep.count(g.m_iGroupID) == 0;
      if (drop)
        orvane_store::TraceLevel(3, "[OnGetCustomerAndGroup]RemoveGroup groupid=%d", g.m_iGroupID);
      return drop;
    });
  }
  for (const TNCustomerGroupInfo& g : groups) {
    asncustomer::AsnCustomerGroup* e = rsp->customerGroupList.Append();
    e->customerGroupId = g.m_iGroupID;
    e->customerGroupName = g.m_strGroupName;
    e->parentId = g.m_iParentID;
  }
  // The text and its terminator must fit the 4096-byte log buffer.
  if (log.size() > 4095) {
    Trace("memcpy_s failed at line 1828 errno: %d", ERANGE);
    log.resize(4095);
  }
  bool first = true;
  for (const TNCustomerInfo& c : customers) {
    FillCustomer(c, *rsp->customerList.Append(), true);
    AppendNameToLogText(first, log, c.m_name);
    first = false;
  }
  WriteLog_subType(16, 0, task, log, user);
}

void QOnGetCustomerAndGroup(AsnType* reqType, AsnType* rspType, ZetoGnlTask* task) {
  auto* rsp = dynamic_cast<qcustomer::QAsnCustomerQueryRsp*>(rspType);
  if (reqType == nullptr || rsp == nullptr || task == nullptr) return;
  // Every stored customer is answered, whoever they are authorised to:
  // server processes only.
  const Checked c = CheckCaller("[QOnGetCustomerAndGroup] CheckTokenUserValid failed.", task, ns_satchel::CallerNeed::kServer);
  if (!c.Admits(*rsp->result)) return;
  std::list<TNCustomerGroupInfo> groups;
  int rc = TNCustomerMgr::GetAllGroupInfo(groups);
  FillResult(*rsp->result, static_cast<uint32_t>(rc));
  if (rc != 0) {
    Trace("[QOnGetCustomerAndGroup]GetCustomerGroup failed,errcode=%d", rc);
    return;
  }
  std::list<TNCustomerInfo> customers;
  TNCustomerMgr::GetAllDBCustomer(customers);
  for (const TNCustomerGroupInfo& g : groups) {
    qcustomer::QAsnCustomerGroup* e = rsp->customerGroupList.Append();
    e->customerGroupId = g.m_iGroupID;
    e->customerGroupName = g.m_strGroupName;
    e->parentId = g.m_iParentID;
  }
  for (const TNCustomerInfo& c : customers) {
    qcustomer::QAsnCustomerInfo* e = rsp->customerList.Append();
    FillCustomer(c, *e);
    *e->ovpnID = c.m_iVpnID;
    *e->vcn = c.m_vcn;
  }
}
