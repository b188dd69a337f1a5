/*
 * Keeps the list of client processes that receive the centre's broadcasts, in memory and, where
 * IsEnableXDAOCode allows it, in the database. LoadClients replaces the memory list with the
 * stored rows; AddClient then adds newcomers to memory first and to the table second. One
 * reader/writer lock guards the list and is not held during database work. The named SQL
 * statements come from a catalogue that is registered when the library is loaded.
 */
#include <ace/Guard_T.h>

#include <string>

#include "HubkeepClients.h"
#include "LocationInfo.h"
#include "LogProcess.h"
#include "PlinthTrace.h"
#include "ReflClassInfor.h"
#include "ReflRefrence.h"
#include "quillet.h"
#include "udao.h"

namespace Hubkeep {

namespace {

// Larger handles are stored as 0: 10000 is kept, 10001 becomes 0.
constexpr uint16_t kHandleLimit = 10000;

// CProcID as the client table's statements bind it: "m_Type" and "m_Handle",
// both unsigned 16-bit.
const refl::CClassInfor& ProcIdClass() {
  static refl::CClassInfor* slot = nullptr;
  static const refl::CClassInfor* ci = refl::CClassInfor::InitClassInfor(
      slot, "CProcID", sizeof(CProcID), []() -> void* { return new CProcID(0, 0); },
      [](void* p) { delete static_cast<CProcID*>(p); },
      [](refl::CClassInfor& c, refl::Enum::AccessSpecifierEnum a) {
        REFL_FIELD_NAMED(c, a, CProcID, m_usProcType, "m_Type");
        REFL_FIELD_NAMED(c, a, CProcID, m_usHandle, "m_Handle");
      });
  return *ci;
}

}  // namespace

namespace {
// Made empty when the library is loaded, destroyed when it is unloaded (or at
// process exit), the lock first made and last destroyed.
ACE_RW_Thread_Mutex g_clientListLock;
std::vector<CProcID> g_clientList;
}  // namespace

// Handed out so that a caller can hold the lock for as long as it uses the reference from
// MCClientList.
ACE_RW_Thread_Mutex& MCClientListLock() { return g_clientListLock; }

std::vector<CProcID>& MCClientList() { return g_clientList; }

// Returns a copy that can be changed or sent to without the lock; it is empty if the lock cannot
// be taken.
std::vector<CProcID> GetClients() {
  ACE_READ_GUARD_RETURN(ACE_RW_Thread_Mutex, guard, MCClientListLock(), std::vector<CProcID>());
  return MCClientList();
}

void AddClient(uint16_t procType, uint16_t procHandle) {
  if (procType == kMCProcType) {
    Plinth::Trace("[AddClient] procType = %d, not add.", procType);
    return;
  }
  uint16_t handle = procHandle <= kHandleLimit ? procHandle : 0;
  if (procType == 3003 || procType == 255) handle = 0;
  {
    // The search and the insertion share one write lock, so two threads cannot both add the same
    // client. The block ends before the database insert, which would otherwise hold up every
    // reader.
    ACE_WRITE_GUARD(ACE_RW_Thread_Mutex, guard, MCClientListLock());
    // The centre's equality, listed id on the left: the same type, and the
    // same handle or a listed handle of 0 or above 10000 (a new handle of 0
    // is not covered by a listed instance).
    for (const CProcID& c : MCClientList()) {
      // Leaves the whole function, so a known client is not inserted into the table again either.
      if (StoredCovers(c, CProcID(procType, handle))) return;
    }
    if (MCClientList().size() >= kMaxClients) {
      LogProcess::Warn("client list full (" + std::to_string(kMaxClients) + " processes): process (" +
                           std::to_string(procType) + "," + std::to_string(handle) + ") not added",
                       LocationInfo("nemgrs", "AddClient", __LINE__));
      return;
    }
    MCClientList().emplace_back(procType, handle);
  }
  if (!IsEnableXDAOCode()) return;
  const CProcID client(procType, handle);
  refl::CRefrence record;
  refl::helper::ChangeTypeTo_ClassType(record, ProcIdClass(), &client);
  dao::CSqlSession s;
  dao::CExecStatus st = s.Insert("Hubkeep::GlobalDAO::AddClient__ExecSql", record);
  // A failed insert is only logged: the client stays in memory and receives broadcasts, but a
  // later LoadClients will not find it.
  if (st.GetErrCode() != 0) {
    LogProcess::Warn("write data to tbl_HubkeepClient failed.", LocationInfo("nemgrs", "AddClient", __LINE__));
  }
}

uint32_t LoadClients() {
  std::vector<CProcID> loaded;
  if (IsEnableXDAOCode()) {
    dao::CSqlSession s;
    dao::CCursorTable r;
    dao::CExecStatus st = s.Select("Hubkeep::GlobalDAO::InitMoniNEMgrState__ExecSql", dao::no_param, r);
    if (st.GetErrCode() != 0) return ERR_HUBKEEP_DB;
    // No error code, yet not OK: reported as success, with the current list left as it is.
    if (!st.IsOK()) return 0;
    while (r.FetchNextRow()) {
      uint16_t type = 0, handle = 0;
      r >> type >> handle;
      if (type == kMCProcType) {
        Plinth::Trace("[InitMoniNEMgrState] procType = %d, not add.", kMCProcType);
        continue;
      }
      if (loaded.size() >= kMaxClients) {
        LogProcess::Warn("client table holds more than " + std::to_string(kMaxClients) + " rows: the rest not loaded",
                         LocationInfo("nemgrs", "LoadClients", __LINE__));
        break;
      }
      loaded.emplace_back(type, handle);
    }
  }
  ACE_WRITE_GUARD_RETURN(ACE_RW_Thread_Mutex, guard, MCClientListLock(), ERR_HUBKEEP_DB);
  // Swapped in only after all rows are read, so a database error above keeps the old list. Without
  // database access the loaded list is empty and clears the current one. The old entries are freed
  // after the lock, because loaded was declared before the guard.
  MCClientList().swap(loaded);
  return 0;
}

void ClearRuleTable() {
  if (!IsEnableXDAOCode()) return;
  dao::CSqlSession s;
  dao::CExecStatus st = s.Delete("Hubkeep::GlobalDAO::ClearRuleTable__ExecSql", dao::no_param);
  if (st.GetErrCode() != 0) {
    LogProcess::Warn("delete data of tbl_NEPartitionRule failed.", LocationInfo("nemgrs", "ClearRuleTable", __LINE__));
  }
}

int64_t CreateTables() {
  dao::CSqlSession s;
  return s.ExecAnySql("HubkeepDAO::CreateTables__ExecSql", dao::no_param).GetErrCode();
}

}  // namespace Hubkeep

// The object passes its own address, which lies inside this library, to locate the catalogue
// beside the module.
static dao::CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule g_hubkeepSql(
    dao::CataloguePathBesideModule(&g_hubkeepSql, "sql/hubkeep.xml"));
