// The host module "tn_commondb": the clock database of virtual clock NEs,
// on tables of its own in "ClockDB".
#include <map>

#include "DaoCatalogue.h"
#include "HostModule.h"
#include "TNClockDataIF.h"
#include "ZetoHostLog.h"
#include "udao.h"

namespace {

// Keeps the virtual clock NEs in the database and hands them out through one shared data object,
// whose methods open a session per call. A failed statement is logged and turned into a single
// error code, so callers learn that something failed but find the cause only in the log.
// Initialising the module makes the tables, which has to come before any read or store.
int Code(const dao::CExecStatus& st, const char* what) {
  if (st.GetErrCode() == 0) return 0;
  ZetoHostLog(ZETO_HLOG_WARN, "tn_commondb", "%s failed: %s", what, st.GetErrMsg().c_str());
  return CLOCKDB_ERR_DB;
}

class ClockData : public TNClockDataIF {
 public:
  int GetAllVirtualClkNe(std::vector<TNVirtualClkNe>& nes) override {
    dao::CSqlSession s;
    dao::CExecResult r;
    int rc = Code(s.Select("HostClockDAO::GetAllVirtualClkNe__ExecSql", dao::no_param, r), "reading virtual NEs");
    if (rc != 0) return rc;
    while (r.FetchNextRow()) {
      TNVirtualClkNe ne;
      // Read as a 32-bit number, the form in which CreateVirtualClkNe stores it, and then narrowed
      // to the record's char.
      int32_t type = 0;
      r >> ne.m_iNeID >> ne.m_strNodeID >> ne.m_strNeName >> ne.m_strIP >> type >> ne.m_iPtpClockDomain;
      ne.m_cPtpClockType = static_cast<char>(type);
      nes.push_back(ne);
    }
    return 0;
  }
  int CreateVirtualClkNe(TNVirtualClkNe& ne) override {
    // The topology node has to exist first, because its id is also the key by which the new row is
    // found again below.
    if (ne.m_strNodeID.empty()) return CLOCKDB_ERR_NO_NODE;
    dao::CSqlSession s;
    dao::CParamSet p;
    p.Set("nodeID", dao::CParamValue(dao::ToDbValue(ne.m_strNodeID)));
    p.Set("neName", dao::CParamValue(dao::ToDbValue(ne.m_strNeName)));
    p.Set("neIP", dao::CParamValue(dao::ToDbValue(ne.m_strIP)));
    p.Set("ptpClockType", dao::CParamValue(dao::ToDbValue(static_cast<int32_t>(ne.m_cPtpClockType))));
    p.Set("ptpClockDomain", dao::CParamValue(dao::ToDbValue(ne.m_iPtpClockDomain)));
    int rc = Code(s.Insert("HostClockDAO::CreateVirtualClkNe__ExecSql", p), "storing a virtual NE");
    if (rc != 0) return rc;
    dao::CExecResult r;
    // The insert does not return the NE id it assigned, so it is looked up by node id, which must
    // therefore be unique to this NE.
    rc = Code(s.Select("HostClockDAO::GetVirtualClkNeID__ExecSql", ne.m_strNodeID, r), "reading a virtual NE id");
    if (rc == 0 && r.FetchNextRow()) r >> ne.m_iNeID;
    return rc;
  }
};

ClockData g_data;

class ClockDataAccess : public ModuleInterface {
 public:
  // Carries only the name and version; the data calls go through the free function at the end.
  ClockDataAccess() : ModuleInterface("NMLDataBaseAccessIF", 0x02010101) {}
};

class TnCommonDbModule : public ns_hostinv::HostModuleObject {
 public:
  TnCommonDbModule() : HostModuleObject("tn_commondb", 4120, false) { AddInterface(new ClockDataAccess()); }
  int Init() override {
    dao::CSqlSession s;
    // Runs at every start, so the statement has to cope with tables that already exist. On failure
    // the base Init is not reached.
    if (Code(s.ExecAnySql("HostClockDAO::CreateTables__ExecSql", dao::no_param), "making the clock tables") != 0)
      return CLOCKDB_ERR_DB;
    return HostModuleObject::Init();
  }
};

TnCommonDbModule g_module;

// Constructed after g_module, so the constructors above must not run any statement.
dao::CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule g_catalogue(
    dao::CataloguePathBesideModule(&g_catalogue, "sql/tn_commondb.xml"));

}  // namespace

namespace NMLDataBaseAccessIF {
::TNClockDataIF* TNClockDataIF() { return &g_data; }
}  // namespace NMLDataBaseAccessIF
