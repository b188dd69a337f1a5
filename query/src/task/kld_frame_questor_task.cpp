// Entry point of the query engine, its task manager and the top-n probe.
#include "kld_frame_questor_task.h"

#include <ace/Thread_Manager.h>

#include <cstdio>
#include <vector>

#include "CmdMSG.h"
#include "DaoCatalogue.h"
#include "DaoSession.h"
#include "MantlePaths.h"
#include "PlinthTrace.h"
#include "TESqlManager.h"
#include "ZetoAppMgr.h"
#include "ZetoTrim.h"
#include "kld_frame_questor_dbctrl.h"
#include "kld_frame_questor_timer.h"
#include "questorutils.h"

namespace Questor {

bool g_bSupportTopn = false;

namespace {

// The engine's statements, installed beside the library.
dao::CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule g_sql(dao::CataloguePathBesideModule(&g_sql,
                                                                                               "sql/questor.xml"));

bool g_bCalled = false;
bool g_bFirstResult = false;
std::string g_strXmlRootPath;

constexpr const char* kTopnStatement = "Questor::GlobalDAO::InitSupportTopnSQL__JoinSql";

}  // namespace

const std::string& GetXmlRootPath() { return g_strXmlRootPath; }

bool InitQuestorMgr(ZetoAppMgr* app, const char* xmlPath) {
  if (g_bCalled) {
    Plinth::Trace("%s", "[InitQuestorMgr] This function have been called.");
    // A later call reports what the first one achieved.
    return g_bFirstResult;
  }
  g_bCalled = true;
  std::string root;
  ns_mantlekit::EmfGetServerPath(root, "", "");
  std::vector<char> buf(root.begin(), root.end());
  buf.push_back('\0');
  ZetoTrim(buf.data());
  g_strXmlRootPath = buf.data();
  // The root comes with its own final slash; one slash goes between.
  while (!g_strXmlRootPath.empty() && g_strXmlRootPath.back() == '/') g_strXmlRootPath.pop_back();
  if (xmlPath == nullptr) {
    Plinth::Trace("%s", "[InitQuestorMgr] xmlPath is NULL.");
    return false;
  }
  g_strXmlRootPath += "/";
  g_strXmlRootPath += xmlPath;
  g_strXmlRootPath += "/";
  Plinth::Trace("[InitQuestorMgr] Init xml path is %s", g_strXmlRootPath.c_str());
  if (app == nullptr) app = ZetoAppMgr::Instance();
  auto* mgr = new CFrameQuestorTaskMgr(app, ACE_Thread_Manager::instance(), kQuestorTaskMgrId, 3, 20, true);
  if (mgr->InitEnv() == 0) {
    const char* text = "Questor TaskMgr Initial Failure (InitEnv)";
    std::printf("\n%s\n", text);
    Plinth::Trace("%s", text);
    delete mgr;
    return false;
  }
  if (app->TMInsertTaskMgr(mgr, true) != 0) {
    Plinth::Trace("%s", "[InitQuestorMgr] task manager 231 is taken.");
    delete mgr;
    return false;
  }
  g_bFirstResult = true;
  return true;
}

// ---- task manager ----

CFrameQuestorTaskMgr::CFrameQuestorTaskMgr(ZetoAppMgr* app, ACE_Thread_Manager* thrMgr, uint8_t id, int threadCount,
                                           int maxThreads, bool frameMgr)
    : ZetoTaskMgr(app, thrMgr, id, threadCount, maxThreads, frameMgr) {}

CFrameQuestorTaskMgr::~CFrameQuestorTaskMgr() = default;

int CFrameQuestorTaskMgr::InitEnv() {
  if (ZetoTaskMgr::InitEnv() == 0) return 0;
  if (g_pUnifyQueryCtrl == nullptr) g_pUnifyQueryCtrl = new CKLDUnifyQueryDBCtrl();

  auto* timer = new CKLDWinMemTimerTask(this, "questortimer");
  if (!TMInsertStaticTask(timer, kWinMemTimerTaskNo)) {
    Plinth::Trace("%s", " Questor Timer Task Initial Failure (InitEnv )!");
    DestroyTask(timer);
    timer = nullptr;
  }
  if (timer != nullptr) timer->InitTaskCmdReqProcess(nullptr);

  auto* progress = new CKLDReportProgressTimerTask(this);
  if (!TMInsertStaticTask(progress, kReportProgressTaskNo)) {
    Plinth::Trace("%s", " ReportProgress Timer Task Initial Failure (InitEnv )!");
    DestroyTask(progress);
    progress = nullptr;
  }
  if (progress != nullptr) progress->InitTaskCmdReqProcess(nullptr);

  GlobalDAO::InitSupportTopnSQL();
  return 1;
}

ZetoTask* CFrameQuestorTaskMgr::ZetoCreateTask(CmdMSG* msg) {
  if (msg == nullptr) return nullptr;
  switch (static_cast<uint16_t>(msg->m_ulCmdCode)) {
    case kCmdWindowHandle:
      return new CKLDWinMemTask(this, "FrameQuestorTask");
    case kCmdMemTableChgNotify:
      return new CKLDUQDataUpateTask(this, "CKLDUQDataUpateTask");
    default:
      return nullptr;
  }
}

// ---- command tasks ----

CKLDWinMemTask::CKLDWinMemTask(ZetoTaskMgr* mgr, const char* name) : ZetoTask(mgr, name) {}
CKLDWinMemTask::~CKLDWinMemTask() = default;

int CKLDWinMemTask::ZetoTaskCmdRecv(CmdMSG* msg) {
  // Window commands are served once the windowed queries exist in this
  // process; until then the command is logged and ends here.
  Plinth::Trace("[CKLDWinMemTask::ZetoTaskCmdRecv] : window command from %u/%u not served: no windowed queries",
                msg != nullptr ? msg->m_usSrcProcId : 0u, msg != nullptr ? msg->m_usSrcHandle : 0u);
  ZetoSetTaskState(3);
  return 0;
}

CKLDUQDataUpateTask::CKLDUQDataUpateTask(ZetoTaskMgr* mgr, const char* name) : ZetoTask(mgr, name) {}
CKLDUQDataUpateTask::~CKLDUQDataUpateTask() = default;

int CKLDUQDataUpateTask::ZetoTaskCmdRecv(CmdMSG* msg) {
  Plinth::Trace("[CKLDUQDataUpateTask::ZetoTaskCmdRecv] : change notice from %u/%u not applied: no windowed queries",
                msg != nullptr ? msg->m_usSrcProcId : 0u, msg != nullptr ? msg->m_usSrcHandle : 0u);
  ZetoSetTaskState(3);
  return 0;
}

// ---- top-n probe ----

namespace GlobalDAO {

bool SupportTopnOfVersion(const std::string& version) {
  std::string upper;
  UpperString(version, upper);
  if (upper.find("MICROSOFT") != std::string::npos) {
    Plinth::Trace("%s", "[InitSupportTopnSQL] : Microsoft support top n sql");
    return true;
  }
  size_t first = upper.find('/');
  if (first == std::string::npos) {
    Plinth::Trace("%s", "[InitSupportTopnSQL] : can not find '/'");
    return false;
  }
  size_t second = upper.find('/', first + 1);
  if (second == std::string::npos) {
    Plinth::Trace("%s", "[InitSupportTopnSQL] : can not find 2 '/'");
    return false;
  }
  std::string number = upper.substr(first + 1, second - first - 1);
  if (!(number < std::string("12.5.0"))) {
    Plinth::Trace("[InitSupportTopnSQL] : sybase support top n sql, ver = %s", version.c_str());
    return true;
  }
  Plinth::Trace("[InitSupportTopnSQL] : sybase not support top n sql, ver = %s", version.c_str());
  return false;
}

void InitSupportTopnSQL() {
  g_bSupportTopn = false;
  dao::CSqlSession session;
  std::string sql;
  dao::CExecStatus st = session.JoinAnySql(kTopnStatement, dao::no_param, sql);
  if (!st.IsOK() || sql.empty()) {
    Plinth::Trace("[InitSupportTopnSQL] : Exec sql faile.sql= %s.", sql.c_str());
    return;
  }
  Plinth::TESqlManager mgr(&session);
  dao::CCursorTable cursor;
  if (KLDExecReadSQL(mgr, cursor, sql) != 0) {
    Plinth::Trace("[InitSupportTopnSQL] : Exec sql faile.sql= %s.", sql.c_str());
    return;
  }
  if (!cursor.FetchNextRow()) {
    Plinth::Trace("[InitSupportTopnSQL] : no record sql = %s", sql.c_str());
    return;
  }
  std::string version;
  cursor >> version;
  g_bSupportTopn = SupportTopnOfVersion(version);
}

}  // namespace GlobalDAO

}  // namespace Questor
