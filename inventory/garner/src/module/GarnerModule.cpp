// The module object "garner" (id 2760) of the inventory process: it offers no
// interface and registers no command; its start prepares the engines' tables
// and removes the temporary tables an earlier run left behind.
#include <list>
#include <string>

#include "GarnerEvents.h"
#include "GarnerInternal.h"
#include "InventoryDbEngineImpl.h"
#include "ModuleMgr.h"
#include "SatchelUtil.h"
#include "TEEventMgr.h"
#include "TESqlManager.h"

namespace VUDO_invda {

uint64_t DropExistAllTempTable() {
  const int kind = detail::DbKind();
  // Our servers keep their own catalogues; the engines' tables are the
  // session database's tables named "InvTmp_...".
  std::string list;
  if (kind == 3)
    list = "select name from sqlite_master where type = 'table' and name like 'InvTmp\\_%' escape '\\'";
  else if (kind == 4)
    list =
        "select table_name from information_schema.tables where table_schema = current_schema() and "
        "table_type = 'BASE TABLE' and table_name like 'invtmp\\_%' escape '\\'";
  else
    return INVDA_ERR_GENERAL;  // other servers: the catalogue's statement (not held here)
  // The listing is the clean-up's statement in both modes: the catalogue
  // holds none, since each server lists its tables its own way.
  const std::string id = "VUDO_invda::CInventoryDbEngineImplDAO::DropExistAllTempTable";
  dao::CSqlSession session("InventoryDB");
  dao::CExecResult r;
  detail::TraceSql(id, list);
  const dao::CExecStatus listed =
      impl_dao::CSqlSession_Impl::ExecSql_OnlyForFrame(session, id, dao::SQL_TYPE_ANY, list, dao::no_param, r);
  if (!listed.IsOK()) {
    detail::Dbg(1, "DropExistAllTempTable: the tables of an earlier run cannot be listed: %s",
                listed.GetErrMsg().c_str());
    return listed.GetErrCode() != 0 ? static_cast<uint64_t>(listed.GetErrCode()) : INVDA_ERR_GENERAL;
  }
  std::list<std::string> names;
  while (r.FetchNextRow()) names.push_back(r.GetValue(0).AsText());
  for (const std::string& n : names) {
    dao::CExecStatus st = session.DropTable(n);
    if (!st.IsOK()) detail::Dbg(1, "DropExistAllTempTable: %s stays: %s", n.c_str(), st.GetErrMsg().c_str());
  }
  detail::Dbg(2, "DropExistAllTempTable: %zu tables of an earlier run dropped", names.size());
  return 0;
}

class garner : public ModuleObject {
 public:
  garner() { ModuleMgr::Instance()->RegisterModule(this); }
  ~garner() override { ModuleMgr::Instance()->UnregisterModule(this); }
  std::string GetModuleName() override { return "garner"; }
  int GetModuleID() override { return 2760; }
  int Init() override {
    ns_satchel::HighLevelTimeLog timeLog("Init garner");
    Stop();  // a second start replaces the handler of the first
    m_pHandler = new CDAEventHandler();
    if (TEEventMgr* mgr = TEEventMgr::Instance()) {
      struct Entry {
        unsigned long id;
        CDAEventHandler::MemberHandler handler;
      };
      // The shelf report has no event of its own: its handler stays unmapped.
      const Entry entries[] = {{INVDA_EVT_NM_DELETED, &CDAEventHandler::OnNMDeleted},
                               {INVDA_EVT_NE_DELETED, &CDAEventHandler::OnNEDeleted},
                               {INVDA_EVT_CP_DELETED, &CDAEventHandler::OnCPDeleted},
                               {INVDA_EVT_PORT_DELETED, &CDAEventHandler::OnPortDeleted}};
      for (const Entry& e : entries) {
        // The answer is the handler's id, 0 when nothing was subscribed.
        if (mgr->SubscibeEvent(m_pHandler, e.id, 1, 0) <= 0)
          detail::Dbg(1, "garner: subscription to event 0x%lx failed", e.id);
        m_pHandler->Map(e.id, e.handler);
      }
    }
    uint64_t rc = EnsureGarnerTables();
    if (rc != 0) detail::ImplError(1, "Create the tables of the inventory engines", static_cast<int64_t>(rc), __LINE__);
    // The clean-up cannot fail the start.
    DropExistAllTempTable();
    GetInvDADebugInterface();
    m_iState = 1;
    return 0;
  }
  // Finalisation: the handler leaves every subscription and goes.
  int Stop() override {
    if (m_pHandler != nullptr) {
      if (TEEventMgr* mgr = TEEventMgr::Instance()) mgr->UnSubscibeEvent(m_pHandler, 0);
      delete m_pHandler;
      m_pHandler = nullptr;
    }
    m_iState = 3;
    return m_iState;
  }
  int State() const { return m_iState; }
  CDAEventHandler* Handler() const { return m_pHandler; }

 private:
  int m_iState = 0;
  CDAEventHandler* m_pHandler = nullptr;
};

namespace {
garner g_module;
}

}  // namespace VUDO_invda
