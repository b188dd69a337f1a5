// The module "siteledger" (2762) of the inventory process: its 31 command
// registrations, the module-wide locks, the debug channel and Init, which
// loads the resource texts of the operation log.
#include "Siteledger.h"

#include <cstdarg>
#include <string>

#include "CHttpClient.h"
#include "DaoCatalogue.h"
#include "DataSource.h"
#include "MantlePaths.h"
#include "ModuleMgr.h"
#include "OnAsnCmdRecvLog.h"
#include "SatchelUtil.h"
#include "SiteCommands.h"
#include "SysConfReader.h"
#include "VUDOTrace.h"
#include "ZetoRes.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "asninv_slidewindow.h"
#include "asninventorymgr.h"
#include "qinventoryequipmenttree.h"
#include "qinventorysubrack.h"
#include "udao.h"

namespace {
// Ties the module to its host process through static objects: the registration rows, the module
// object and the catalogue paths are constructed in the order in which they stand here. Init later
// loads the texts, refreshes the shelf view and sets the trusted CA file, and Stop clears the data
// sources. A request reaches its handler directly or through Logged, which records the command
// code first. Messages go through SiteLog to the debug channel cached in g_debug, which stays null
// until a lookup succeeds.
VUDO_util::TEDebugInterface* g_debug = nullptr;
}  // namespace

// Only a successful lookup is cached; after a failure the next call tries again and, if need be,
// reports again.
VUDO_util::TEDebugInterface* GetSiteledgerDebugInterface() {
  if (g_debug != nullptr) return g_debug;
  VUDO_util::TEDebugInterface* d = VUDO_util::GetDebugInterface("inv_siteledger");
  if (d == nullptr) {
    // This message must not go through SiteLog, which calls this function first and would recurse
    // without end while the channel is absent.
    VUDO_util::GetDefaultDebugInterface()->Trace(
        3, "GetSiteledgerDebugInterface VUDO_util::GetDebugInterface inv_siteledger return null");
    return nullptr;
  }
  g_debug = d;
  return d;
}

void SiteLog(int level, const char* fmt, ...) {
  VUDO_util::TEDebugInterface* d = GetSiteledgerDebugInterface();
  // Without a channel the message is dropped, so logging never makes a caller fail.
  if (d == nullptr) return;
  va_list ap;
  va_start(ap, fmt);
  d->VTrace(level, fmt, ap);
  va_end(ap);
}

namespace siteledger {

// The local static is built on the first call, and the language makes that thread-safe. It is thus
// ready even for code that runs during static construction, and callers all share the same locks.
Locks& ModuleLocks() {
  static Locks locks;
  return locks;
}

// A const object at namespace scope has internal linkage by default. This declaration gives the
// pointer external linkage, so other source files can link to it; the definition alone would not.
extern const char* const kResourcePathPrefix;
const char* const kResourcePathPrefix = "/rest/resource/v3/instances/objects/";

}  // namespace siteledger

namespace {
// The view of placed shelves over the position table, when that table is
// there (another module may have left a view of its own under that name).
void RefreshShelfView() {
  dao::CSqlSession s;
  bool exists = false;
  // A failed check and an absent table end alike, quietly and without a view.
  if (!s.IsTableExists("tbl_inventory_PostionofShelf", exists).IsOK() || !exists) return;
  dao::CExecStatus st = s.ExecAnySql("SiteledgerTablesDAO::CreateViews__ExecSql", dao::no_param);
  // A failed statement is only logged. The function returns nothing, so Init goes on without a
  // fresh view.
  if (!st.IsOK()) SiteLog(1, "Create view view_phyRelation failed! %s", st.GetErrMsg().c_str());
}
}  // namespace

namespace INV_COMMON_MOUDULE {

// The object registers itself in its constructor, and its state word follows the life cycle: 0
// until Init completes, 1 after it, 3 after Stop.
class siteledger : public ModuleObject {
 public:
  siteledger() { ModuleMgr::Instance()->RegisterModule(this); }
  ~siteledger() override = default;
  std::string GetModuleName() override { return "siteledger"; }
  int GetModuleID() override { return 2762; }
  // Only a missing ZETOMsg instance makes this fail, with -1 and the state word unchanged. An
  // unknown server path, an unloaded resource file or a failed view is logged, and the module
  // still starts.
  int Init() override {
    ns_satchel::HighLevelTimeLog timer("Init siteledger");
    // Fetches the debug channel early, so a missing one is reported before the steps below want to
    // log.
    GetSiteledgerDebugInterface();
    std::string root;
    if (!ns_mantlekit::EmfGetServerPath(root, "", "")) SiteLog(1, "EmfGetServerPath failed...");
    ZETOcommon::ZETOMsg* msg = ZETOcommon::ZETOMsg::instance();
    if (msg == nullptr) return -1;
    // Roots "/srv/a" and "/srv/a/" both lead to "/srv/a/common/inventory/res/". An empty root gets
    // no slash, which leaves the path relative.
    if (!root.empty() && root.back() != '/') root += '/';
    const std::string path = root + "common/inventory/res/" + msg->getLanguage() + "/inventory_phy.res";
    ZetoInitResMgr();
    // Here 0 means failure, unlike the return value of Init. Log texts whose keys are then not
    // found come out empty, because FormatRes returns an empty string for them.
    if (ZetoAddResFileWithAbsolute(path.c_str()) == 0)
      SiteLog(1, "Initializing resource file inventory_phy.res failed...");
    RefreshShelfView();
    // A private CA of the resource service (deployment member
    // "siteledger"/"irTrustFile"): its HTTPS certificate is checked against it.
    const std::string trust = ZETOcommon::SysConfReader::Instance()->getText("siteledger/irTrustFile");
    // Without this setting the HTTP client's CA configuration is left as it is.
    if (!trust.empty()) {
      CHttpClient::setTrustedCAFile(trust);
      SiteLog(2, "resource service certificates are checked against %s", trust.c_str());
    }
    // Set last, so 1 tells that Init ran to its end, not that each step in it succeeded.
    m_state = 1;
    return 0;
  }
  int Stop() override {
    // The windows of the clients go with their tables.
    INV::CDataSourceMgr::GetInstance()->Clear();
    m_state = 3;
    return 0;
  }
  int Fini() override { return 0; }
  int State() const { return m_state; }

 private:
  int m_state = 0;
};

}  // namespace INV_COMMON_MOUDULE

namespace {

using siteledger::Handler;

// Handlers registered through this wrapper log the command before they run.
template <unsigned long Code, Handler H>
void Logged(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  // Code and H are template arguments, so each row gets a plain function of its own that fits the
  // handler signature and still knows its command. The code stands twice in such a row; a mismatch
  // would compile and log the wrong command.
  OnAsnCmdRecvLog(Code);
  H(req, rsp, task);
}

// The code is pasted into the variable's name, so it must be a literal, and registering the same
// code twice in this file fails to compile.
#define SL_ROW(code, tm, Req, Rsp, handler) \
  CRegisterAsnCmd_WhenLoadModule g_reg_##code(code, &Req::Create, &Rsp::Create, tm, &CreateZetoGnlTask, handler, false)

using namespace asninventorymgr;
using namespace qinventoryequipmenttree;
using namespace siteledger;

// The parentheses around the wrapped handler are needed: the preprocessor would otherwise split
// the macro argument at the comma between the template arguments.
SL_ROW(11534643, 1, AsnInventorySiteNewReq, AsnInventorySiteNewRsp, (&Logged<11534643, OnCreateSite>));
SL_ROW(11534644, 1, AsnInventorySiteDelReq, AsnInventorySiteDelRsp, (&Logged<11534644, OnDelSite>));
// Registered without Logged, so OnAsnCmdRecvLog is not called by this row; the handler is entered
// directly.
SL_ROW(11534645, 1, AsnInventorySiteModifyReq, AsnInventorySiteModifyRsp, &OnModifySite);
SL_ROW(11534646, 1, AsnInventorySiteQueryReq, AsnInventorySiteQueryRsp, &OnQuerySite);
SL_ROW(11534647, 1, AsnInventoryAddRackReq, AsnInventoryAddRackRsp, (&Logged<11534647, OnAddRackList>));
SL_ROW(11534648, 1, AsnInventoryDelRackReq, AsnInventoryDelRackRsp, (&Logged<11534648, OnDelRackList>));
SL_ROW(11534649, 1, AsnInventoryQueryRackListReq, AsnInventoryQueryRackListRsp, &OnQueryRackList);
SL_ROW(11534650, 1, AsnQueryRackListNotInSiteReq, AsnQueryRackListNotInSiteRsp, &OnQueryRackNotInSite);
// Uses the same message types as 11534645. Only the command code and the handler tell a marker
// change from a site change.
SL_ROW(11534651, 1, AsnInventorySiteModifyReq, AsnInventorySiteModifyRsp, (&Logged<11534651, OnSetSiteMarker>));
SL_ROW(11534695, 1, QAsnGetRoomNameReq, QAsnGetRoomNameRsp, &OnGetRoomName);
SL_ROW(11534696, 1, QAsnImportRoomNameReq, QAsnImportRoomNameRsp, &OnImportRoomName);
SL_ROW(11535624, 1, QAsnGetAllEquipmentRoomReq, QAsnGetAllEquipmentRoomRsp, &OnGetAllRooms);
SL_ROW(11535623, 243, QAsnCreateEqRoomReq, QAsnCreateEqRoomRsp, (&Logged<11535623, OnCreateSiteForScript>));
SL_ROW(11534685, 1, AsnGetSiteInfoReq, AsnGetSiteInfoRsp, (&Logged<11534685, OnGetNeSiteInfo>));
SL_ROW(2621541, 243, QAsnGetPhysicalLocationInfoReq, QAsnGetPhysicalLocationInfoRsp, &OnGetPhyLocInfo);
SL_ROW(11534652, 1, AsnInventoryRackNewReq, AsnInventoryRackNewRsp, (&Logged<11534652, OnCreateRack>));
SL_ROW(11534653, 1, AsnInventoryRackDelReq, AsnInventoryRackDelRsp, (&Logged<11534653, OnDelRack>));
SL_ROW(11534654, 1, AsnInventoryRackModifyReq, AsnInventoryRackModifyRsp, (&Logged<11534654, OnModifyRack>));
// asninv_slidewindow is not among the using directives above, so its types are qualified here.
SL_ROW(11534655, 1, asninv_slidewindow::AsnDmfSlideTableQueryReq, asninv_slidewindow::AsnDmfSlideTableQueryResp,
       &OnQueryRackWindow);
SL_ROW(11534657, 1, AsnQueryRackTypeReq, AsnQueryRackTypeRsp, &OnQueryRackType);
SL_ROW(11534658, 1, AsnInventoryAddShelfReq, AsnInventoryAddShelfRsp, (&Logged<11534658, OnAddShelf>));
SL_ROW(11534659, 1, AsnInventoryDelShelfReq, AsnInventoryDelShelfRsp, (&Logged<11534659, OnDelShelf>));
SL_ROW(11534660, 1, AsnInvQueryShelfPosReq, AsnInvQueryShelfPosRsp, &OnQueryShelfPos);
SL_ROW(11534661, 1, AsnQueryUninstallShelfReq, AsnQueryUninstallShelfRsp, &OnQueryUninstallShelf);
// Shares its message types with 11534654, as the site marker does with the site change.
SL_ROW(11534662, 1, AsnInventoryRackModifyReq, AsnInventoryRackModifyRsp, (&Logged<11534662, OnSetRackMarker>));
SL_ROW(11535628, 1, QAsnGetAllCabinetReq, QAsnGetAllCabinetRsp, &OnGetAllCabinets);
SL_ROW(11535627, 243, QAsnCreateCabinetReq, QAsnCreateCabinetRsp, (&Logged<11535627, OnCreateRackForScript>));
SL_ROW(11535625, 1, QAsnGetSubshelfInfoReq, QAsnGetSubshelfInfoRsp, &OnGetSubshelves);
SL_ROW(11535626, 1, QAsnSetSubshelfInfoReq, QAsnSetSubshelfInfoRsp, &OnImportSubShelf);
SL_ROW(11538423, 1, qinventorysubrack::QAsnGetSubRackInfoReq, qinventorysubrack::QAsnGetSubRackInfoRsp, &OnGetRackInfo);
SL_ROW(11534703, 1, AsnModifyRackPosDesReq, AsnModifyRackPosDesRsp, &OnModifyShelfPosDes);

// The constructor hands this object's address to ModuleMgr, and SiteledgerModuleState reads it
// later, hence the static lifetime. It stands after the rows, so the commands are registered
// before the module is.
INV_COMMON_MOUDULE::siteledger g_siteledger;

// The object passes its own address before it is constructed. That is valid as long as the address
// is only used as such and nothing is read through it.
dao::CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule g_catalogue(
    dao::CataloguePathBesideModule(&g_catalogue, "sql/siteledger.xml"));
dao::CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule g_racks(
    dao::CataloguePathBesideModule(&g_racks, "sql/siteledger_rack.xml"));
dao::CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule g_tables(
    dao::CataloguePathBesideModule(&g_tables, "sql/siteledger_tables.xml"));

}  // namespace

// One marker per served command code.
#define SL_MARK(code) \
  extern "C" __attribute__((visibility("default"))) void cmdcode___##code() {}
// Each marker is an exported, unmangled symbol such as cmdcode___11534643 with an empty body; its
// presence is all it offers. The list repeats the codes of the SL_ROW table, but the compiler does
// not compare the two, so a new command needs a line in both.
SL_MARK(11534643)
SL_MARK(11534644)
SL_MARK(11534645)
SL_MARK(11534646)
SL_MARK(11534647)
SL_MARK(11534648)
SL_MARK(11534649)
SL_MARK(11534650)
SL_MARK(11534651)
SL_MARK(11534695)
SL_MARK(11534696)
SL_MARK(11535624)
SL_MARK(11535623)
SL_MARK(11534685)
SL_MARK(2621541)
SL_MARK(11534652)
SL_MARK(11534653)
SL_MARK(11534654)
SL_MARK(11534655)
SL_MARK(11534657)
SL_MARK(11534658)
SL_MARK(11534659)
SL_MARK(11534660)
SL_MARK(11534661)
SL_MARK(11534662)
SL_MARK(11535628)
SL_MARK(11535627)
SL_MARK(11535625)
SL_MARK(11535626)
SL_MARK(11538423)
SL_MARK(11534703)

// The module's state word (0 loaded, 1 initialised, 3 stopped), for checks.
extern "C" __attribute__((visibility("default"))) int SiteledgerModuleState() { return g_siteledger.State(); }
