// The registry of inventory views that the NE managers register per kind.
#include <algorithm>
#include <set>

#include "GarnerInternal.h"
#include "InventoryDbEngineImpl.h"
#include "InventoryEngines.h"
#include "NEP.h"
#include "TESqlManager.h"

namespace VUDO_invda {

using detail::Num;
using detail::Txt;

namespace {
// Reads the views registered in tbl_RegInventoryView for the engine's m_iResourceType: for the
// whole kind, for one manager process type, or for the process that owns one NE. The query methods
// build both a literal statement and a statement id with parameters, and QueryViews decides
// through detail::Named() which of the two yields the SQL that runs. The literal begins with the
// select below, which stops at "ResourceType=", so the kind's number has to be appended first.
// Rows come back as RegViewInfo, and some paths then drop the views that CheckViewsExist cannot
// confirm.
const char* const kS =
    "select DbName, ViewName, viewUpdatable , iSupportQuery, iSupportAliasSet from tbl_RegInventoryView where "
    "ResourceType=";

// The NE-proxy process identity as statements take it: reflected as
// "CProcID" with the fields m_Type and m_Handle.
struct StmtProcID {
  uint16_t m_Type = 0;
  uint16_t m_Handle = 0;
  static refl::CClassInfor* ReflInitClassInfor(refl::CClassInfor*& slot) {
    return refl::CClassInfor::InitClassInfor(slot, "CProcID", sizeof(StmtProcID), refl::ReflCreateOf<StmtProcID>,
                                             refl::ReflDestroyOf<StmtProcID>, &ReflRegister);
  }
  static void ReflRegister(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum a) {
    REFL_FIELD(ci, a, StmtProcID, m_Type);
    REFL_FIELD(ci, a, StmtProcID, m_Handle);
  }
};

// The parameters of the one-NE query: the kind and the owner's identity.
struct OneViewParams {
  int32_t m_iResourceType = 0;
  StmtProcID neMgrOwnerProcID;
  static refl::CClassInfor* ReflInitClassInfor(refl::CClassInfor*& slot) {
    return refl::CClassInfor::InitClassInfor(slot, "QueryOneResourceViewInfoParams", sizeof(OneViewParams),
                                             refl::ReflCreateOf<OneViewParams>, refl::ReflDestroyOf<OneViewParams>,
                                             &ReflRegister);
  }
  static void ReflRegister(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum a) {
    REFL_FIELD(ci, a, OneViewParams, m_iResourceType);
    REFL_FIELD(ci, a, OneViewParams, neMgrOwnerProcID);
  }
};
}  // namespace

refl::CClassInfor* RegViewInfo::ReflInitClassInfor(refl::CClassInfor*& slot) {
  return refl::CClassInfor::InitClassInfor(slot, "RegViewInfo", sizeof(RegViewInfo), refl::ReflCreateOf<RegViewInfo>,
                                           refl::ReflDestroyOf<RegViewInfo>, &RegViewInfo::ReflRegister);
}

// The registrations follow the order of the select list above, from DbName to iSupportAliasSet,
// under names that differ from the columns. Keep both lists in step when a column is added.
void RegViewInfo::ReflRegister(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum a) {
  REFL_FIELD(ci, a, RegViewInfo, m_dbName);
  REFL_FIELD(ci, a, RegViewInfo, m_viewName);
  REFL_FIELD(ci, a, RegViewInfo, m_iviewUpdatable);
  REFL_FIELD(ci, a, RegViewInfo, m_iSupportQuery);
  REFL_FIELD(ci, a, RegViewInfo, m_iSupprttAliasSet);
}

// The id and the params matter only with the Named() switch on: JoinAnySql then receives sql,
// preset to the literal text, and whatever it leaves there is run.
uint64_t CInventoryDbEngineImpl::QueryViews(std::list<RegViewInfo>& out, const std::string& id,
                                            const dao::CParamSet& params, const std::string& text) {
  Plinth::TESqlManager mgr(m_pSession);
  std::string sql = text;
  if (detail::Named()) {
    dao::CExecStatus st = impl_dao::CSqlSession_Impl::JoinAnySql(*mgr.Session(), id, params, sql);
    if (!st.IsOK()) {
      detail::Dbg(1, "statement %s cannot be joined: %s", id.c_str(), st.GetErrMsg().c_str());
      // A failed join whose error code is 0 is returned as INVDA_ERR_GENERAL, so a caller that
      // tests for nonzero still sees the failure.
      return st.GetErrCode() != 0 ? static_cast<uint64_t>(st.GetErrCode()) : INVDA_ERR_GENERAL;
    }
  }
  detail::TraceSql(id, sql);
  const int64_t rc = mgr.QueryMultiRecordSet<RegViewInfo>(out, sql, "garner_unity", __LINE__);
  if (rc != 0) detail::Dbg(1, "statement %s failed: %d", id.c_str(), static_cast<int>(rc));
  return static_cast<uint64_t>(rc);
}

// Any nonzero result of the check removes the entry, so the list can end up empty although the
// query returned rows.
void CInventoryDbEngineImpl::CheckViewsExist(std::list<RegViewInfo>& views) {
  // The checks run on a session of their own, shared by the whole walk, and not on m_pSession.
  dao::CSqlSession walk;
  for (auto it = views.begin(); it != views.end();) {
    dao::CParamSet p;
    p.Set("dbName", Txt(it->m_dbName));
    p.Set("viewName", Txt(it->m_viewName));
    uint64_t rc = detail::Run(&walk, "VUDO_invda::CInventoryDbEngineImpl_DAO::checkViewExists", p, "", nullptr, true);
    if (rc != 0)
      it = views.erase(it);
    else
      ++it;
  }
}

uint64_t CInventoryDbEngineImpl::_QueryResourceViewInfo(std::list<RegViewInfo>& out, int32_t kindArg) {
  const std::string k = std::to_string(m_iResourceType);
  std::string text = kS + k;
  // The number already in the text comes from m_iResourceType, while kindArg only selects this
  // clause and the matching statement id. The views registered for kind 3, the NE kind, are then
  // listed as well.
  if (kindArg == INV_RES_NEEUQ) text += " or ResourceType=3";
  dao::CParamSet p;
  p.SetUnnamed(Num(m_iResourceType));
  uint64_t rc = QueryViews(out,
                           kindArg == INV_RES_NEEUQ
                               ? "VUDO_invda::CInventoryDbEngineImpl_DAO::QueryResourceViewInfo_2__JoinSql__branch_1"
                               : "VUDO_invda::CInventoryDbEngineImpl_DAO::QueryResourceViewInfo_2__JoinSql__branch_0",
                           p, text);
  if (rc == 0) CheckViewsExist(out);
  return rc;
}

// Tries to narrow the list to one manager process type, and falls back to the whole kind when the
// NEs given do not share one.
uint64_t CInventoryDbEngineImpl::_QueryResourceViewInfo(std::list<RegViewInfo>& out, const std::list<int32_t>& neIds,
                                                        int32_t kindArg) {
  const std::string k = std::to_string(m_iResourceType);
  const std::string x = kindArg == INV_RES_PORT ? " and ViewName <> 'view_inv_accport'" : "";
  bool oneManager = false;
  uint16_t procType = 0;
  // Narrowing is tried for 1 to 49 NEs, at one owner lookup each; with none, or with 50 and more,
  // the general query below is used.
  if (!neIds.empty() && neIds.size() <= 49) {
    std::set<uint16_t> types;
    bool ok = true;
    for (int32_t id : neIds) {
      CProcID owner;
      // The id passes through uint32_t so that a negative one is not sign-extended: -1 becomes
      // 4294967295, not a 64-bit value of all ones.
      if (NEP::GetDevOwner(owner, static_cast<uint64_t>(static_cast<uint32_t>(id))) != 0) {
        // One failed lookup gives up the narrowing but is no error, since the general query still
        // covers the NE.
        ok = false;
        break;
      }
      types.insert(owner.GetProcType());
    }
    // Owners of types 5, 5 and 5 leave one entry in the set and narrow the query; types 5 and 7
    // leave two and do not.
    if (ok && types.size() == 1) {
      oneManager = true;
      procType = *types.begin();
    }
  }
  if (oneManager) {
    std::string text = kS + k + " and NeMgrSvrProcType=" + std::to_string(procType) + x;
    dao::CParamSet p;
    p.Set("iProID", Num(procType));
    p.Set("m_iResourceType", Num(m_iResourceType));
    uint64_t rc = QueryViews(out,
                             kindArg == INV_RES_PORT
                                 ? "VUDO_invda::CInventoryDbEngineImpl_DAO::QueryResourceViewInfo__JoinSql__branch_1"
                                 : "VUDO_invda::CInventoryDbEngineImpl_DAO::QueryResourceViewInfo__JoinSql__branch_0",
                             p, text);
    if (rc == 0) CheckViewsExist(out);
    return rc;
  }
  std::string text = kS + k + x;
  // The "or" stands alone after the kind, because x is filled only for ports and is empty here.
  if (kindArg == INV_RES_NEEUQ) text += " or ResourceType=3";
  dao::CParamSet p;
  p.SetUnnamed(Num(m_iResourceType));
  const char* id =
      kindArg == INV_RES_PORT    ? "VUDO_invda::CInventoryDbEngineImpl_DAO::QueryResourceViewInfo__JoinSql_2__branch_1"
      : kindArg == INV_RES_NEEUQ ? "VUDO_invda::CInventoryDbEngineImpl_DAO::QueryResourceViewInfo__JoinSql_2__branch_2"
                                 : "VUDO_invda::CInventoryDbEngineImpl_DAO::QueryResourceViewInfo__JoinSql_2__branch_0";
  // On this path the list is returned as registered, without the existence check of the branch
  // above.
  return QueryViews(out, id, p, text);
}

uint64_t CInventoryDbEngineImpl::_QueryOneResourceViewInfo(std::list<RegViewInfo>& out, int32_t neId) {
  CProcID owner;
  int rc = NEP::GetDevOwner(owner, static_cast<uint64_t>(static_cast<uint32_t>(neId)));
  // Unlike the list overload, a failed lookup ends the call here, because the statement cannot be
  // built without the owner's type and handle.
  if (rc != 0) {
    detail::ImplError(1, "CInventoryShelfDBEngine get dev owner failed.", rc, __LINE__);
    return static_cast<uint64_t>(static_cast<uint32_t>(rc));
  }
  std::string text = kS + std::to_string(m_iResourceType) +
                     " and NeMgrSvrProcType=" + std::to_string(owner.GetProcType()) +
                     " and NeMgrSvrProcHandle=" + std::to_string(owner.GetHandle());
  detail::Dbg(1, "CInventoryDbEngineImpl::_QueryOneResourceViewInfo:%s", text.c_str());
  // The same three values as in the text, in reflected form, from which MakeParamSet makes the
  // parameters of the named statement.
  OneViewParams params;
  params.m_iResourceType = m_iResourceType;
  params.neMgrOwnerProcID.m_Type = owner.GetProcType();
  params.neMgrOwnerProcID.m_Handle = owner.GetHandle();
  return QueryViews(out, "VUDO_invda::CInventoryDbEngineImpl_DAO::QueryOneResourceViewInfo__JoinSql",
                    dao::MakeParamSet(params), text);
}

}  // namespace VUDO_invda
