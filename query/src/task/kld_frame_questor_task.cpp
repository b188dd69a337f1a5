// Entry point of the query engine, its task manager and the top-n probe.
#include "kld_frame_questor_task.h"

#include <ace/Thread_Manager.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <sstream>
#include <vector>

#include "AsnCodec.h"
#include "CmdMSG.h"
#include "DaoCatalogue.h"
#include "DaoSession.h"
#include "MantlePaths.h"
#include "PlinthTrace.h"
#include "SatchelCaller.h"
#include "TESqlManager.h"
#include "ZETOCheckAccess.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTrim.h"
#include "kld_175_tableobject.h"
#include "kld_frame_questor_175_mgr.h"
#include "kld_frame_questor_dbctrl.h"
#include "kld_frame_questor_timer.h"
#include "questorutils.h"

namespace Questor {

// Stays false until InitSupportTopnSQL has read a version that supports top-n, so code running
// earlier sees it as unsupported.
bool g_bSupportTopn = false;

namespace {

// The engine's statements, installed beside the library.
dao::CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule g_sql(dao::CataloguePathBesideModule(&g_sql,
                                                                                               "sql/questor.xml"));

// g_bCalled marks that initialisation was tried, g_bFirstResult that it succeeded. Both are needed
// for a repeated call to give the true outcome of the first.
bool g_bCalled = false;
bool g_bFirstResult = false;
std::string g_strXmlRootPath;

// Name under which the probe asks the session for its statement; the SQL text itself is not in the
// code.
constexpr const char* kTopnStatement = "Questor::GlobalDAO::InitSupportTopnSQL__JoinSql";

}  // namespace

// Empty until InitQuestorMgr has run. After a successful start the path ends in a slash, and
// callers append a file name directly.
const std::string& GetXmlRootPath() { return g_strXmlRootPath; }

// Sets the description path, then builds, prepares and inserts the engine's task manager. A null
// app means the process-wide instance, while a null xmlPath is a failure.
bool InitQuestorMgr(ZetoAppMgr* app, const char* xmlPath) {
  if (g_bCalled) {
    Plinth::Trace("%s", "[InitQuestorMgr] This function have been called.");
    // A later call reports what the first one achieved.
    return g_bFirstResult;
  }
  // Set before any work is done, so a failed first attempt is not repeated: later calls get false.
  g_bCalled = true;
  std::string root;
  ns_mantlekit::EmfGetServerPath(root, "", "");
  // ZetoTrim works in place on a C string, hence the writable copy with its own final zero.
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
  // With the root "/srv/app/" and the xmlPath "conf", the loop above leaves "/srv/app" and these
  // lines make "/srv/app/conf/".
  g_strXmlRootPath += "/";
  g_strXmlRootPath += xmlPath;
  g_strXmlRootPath += "/";
  Plinth::Trace("[InitQuestorMgr] Init xml path is %s", g_strXmlRootPath.c_str());
  if (app == nullptr) app = ZetoAppMgr::Instance();
  auto* mgr = new CFrameQuestorTaskMgr(app, ACE_Thread_Manager::instance(), kQuestorTaskMgrId, 3, 20, true);
  // The two calls report in opposite ways: InitEnv fails with 0, TMInsertTaskMgr succeeds with 0.
  // The manager is prepared before it is inserted, so the application does not get one without its
  // query control.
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
  // From here on the manager is left with the application; the deletes above belong to the paths
  // on which it was not taken.
  g_bFirstResult = true;
  return true;
}

// ---- task manager ----

CFrameQuestorTaskMgr::CFrameQuestorTaskMgr(ZetoAppMgr* app, ACE_Thread_Manager* thrMgr, uint8_t id, int threadCount,
                                           int maxThreads, bool frameMgr)
    : ZetoTaskMgr(app, thrMgr, id, threadCount, maxThreads, frameMgr) {}

CFrameQuestorTaskMgr::~CFrameQuestorTaskMgr() = default;

// Returns 1 on success and 0 on failure, as the base does. A failing base is the one cause of 0;
// trouble with a timer task or the top-n probe does not stop the engine.
int CFrameQuestorTaskMgr::InitEnv() {
  if (ZetoTaskMgr::InitEnv() == 0) return 0;
  // An existing control is kept, so whatever already uses it is not cut off by a second manager.
  if (g_pUnifyQueryCtrl == nullptr) g_pUnifyQueryCtrl = new CKLDUnifyQueryDBCtrl();

  // A task that does not go in as a static task is traced and still armed;
  // it stays with this manager as a task of its own.
  auto* timer = new CKLDWinMemTimerTask(this, "questortimer");
  if (!TMInsertStaticTask(timer, kWinMemTimerTaskNo))
    Plinth::Trace("%s", " Questor Timer Task Initial Failure (InitEnv )!");
  timer->InitTaskCmdReqProcess(nullptr);

  auto* progress = new CKLDReportProgressTimerTask(this);
  if (!TMInsertStaticTask(progress, kReportProgressTaskNo))
    Plinth::Trace("%s", " ReportProgress Timer Task Initial Failure (InitEnv )!");
  progress->InitTaskCmdReqProcess(nullptr);

  // The probe returns nothing. When the database cannot be asked, g_bSupportTopn stays false and
  // the engine starts all the same.
  GlobalDAO::InitSupportTopnSQL();
  return 1;
}

// Picks the task by the low 16 bits of the command code, so 0x00011234 is handled as 0x1234. Null,
// for no message or an unknown command, means that no task was made; otherwise the caller receives
// a newly allocated one.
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

// The whole command is handled within this call. The state is set to 3 and 0 returned whether the
// command was carried out, refused or dropped, so the result says nothing about success.
int CKLDWinMemTask::ZetoTaskCmdRecv(CmdMSG* msg) {
  HandleCommWithClient(msg, GetTaskMgr());
  ZetoSetTaskState(3);
  return 0;
}

namespace {

// The process's start time, the run's identity returned to clients.
const int32_t g_iProcStartTime = [] {
  time_t now = time(nullptr);
  return now == static_cast<time_t>(-1) ? -1 : static_cast<int32_t>(now);
}();

// The request's session is the message token's: the token is valid, its
// user is iUserID and strSessionID is the token itself.
bool SessionMatchesToken(CmdMSG* msg, int32_t userId, const std::string& sessionId) {
  std::string token;
  if (ZetoMsgGetToken(token, msg) < 0 || token.empty()) return false;
  // Both token calls report success with 0; any other value ends the check with a refusal.
  if (ZETOCheckAccess::isValidToken(token, false) != 0) return false;
  unsigned int tokenUser = 0;
  if (ZETOCheckAccess::getUserIDfromToken(token, tokenUser) != 0) return false;
  // Compared in 64 bits on purpose: a token user of 4294967295 and a request user of -1 would be
  // equal after the usual conversion to unsigned, but differ here.
  return static_cast<int64_t>(tokenUser) == userId && token == sessionId;
}

}  // namespace

int32_t ProcessStartTime() { return g_iProcStartTime; }

// Handles 0 (register), 1 (handshake) and 2 (release) for a client window. A null message, an
// undecodable body or another command number ends without an answer; a refused command is answered
// with iRegResult 0.
void CKLDWinMemTask::HandleCommWithClient(CmdMSG* msg, ZetoTaskMgr* mgr) {
  if (msg == nullptr) {
    Plinth::Trace("%s", "[CKLDWinMemTask::HandleCommWithClient] : pMsg is NULL");
    return;
  }
  AsnKLDWindowHandleReq req;
  // AsnDecode signals failure with 0, the reverse of most calls here.
  if (AsnDecode(req, reinterpret_cast<const char*>(msg->Body()), static_cast<long>(msg->BodyLen())) == 0) {
    Plinth::Trace("%s", "[CKLDWinMemTask::HandleCommWithClient] : AsnDecode failed.");
    return;
  }
  KLDQueryClientHandle h;
  h.iProcID = static_cast<uint16_t>(static_cast<long long>(req.oQueryClientHandle->iProcID));
  h.iProcHandle = static_cast<uint16_t>(static_cast<long long>(req.oQueryClientHandle->iProcHandle));
  h.iDeskID = static_cast<uint16_t>(static_cast<long long>(req.oQueryClientHandle->iDeskID));
  h.iControlHandle = static_cast<uint32_t>(static_cast<long long>(req.oQueryClientHandle->iControlHandle));
  // Process number 0 stands for the sender itself. All three process fields are then taken from
  // the message together, so that they describe one process; the control handle remains the
  // request's.
  if (h.iProcID == 0) {
    h.iProcID = msg->m_usSrcProcId;
    h.iProcHandle = msg->m_usSrcHandle;
    h.iDeskID = msg->m_usSrcDeskId;
  }
  UQSessionKey key;
  key.iUserID = static_cast<int32_t>(static_cast<long long>(req.iUserID));
  // Ends at the first zero byte or at Len(), whichever comes first. Padding left in the string
  // would make it differ from the token, and SessionMatchesToken demands an exact match.
  key.strToken = std::string(req.strSessionID.c_str(), strnlen(req.strSessionID.c_str(), req.strSessionID.Len()));
  int cmd = static_cast<int>(static_cast<long long>(req.iCmdType));
  AsnKLDWindowHandleRsp rsp;
  rsp.iCmdType = cmd;
  rsp.iProcHandle = g_iProcStartTime;
  // Tested before the window is touched, because the branches below treat whatever is not 0 or 1
  // as a release.
  if (cmd < 0 || cmd > 2) {
    Plinth::Trace("%s", "HandleCommWithClient, receive other cmd\n");
    return;
  }
  // A window command acts only for the session its message token proves,
  // and only on a window of the session's user: registering claims the
  // window, handshake and release need it to be the user's (or nobody's).
  CKLD175QuestorMgr* windows = CKLD175QuestorMgr::GetInstance();
  bool ok = SessionMatchesToken(msg, key.iUserID, key.strToken);
  if (!ok)
    Plinth::Trace("[CKLDWinMemTask::HandleCommWithClient] : command %d refused: the session is not the token's", cmd);
  // The owner is built from the request's user number, which counts for something only once the
  // token has confirmed it; hence this order.
  if (ok) {
    const UQWindowOwner owner = UQWindowOwner::User(static_cast<uint32_t>(key.iUserID));
    // ClaimWindow reports success with 0 and MayUseWindow with true, so the two sides are not
    // written alike.
    ok = cmd == 0 ? windows->ClaimWindow(h, owner) == 0 : windows->MayUseWindow(h, owner);
    if (!ok)
      Plinth::Trace("[CKLDWinMemTask::HandleCommWithClient] : command %d refused: the window is another caller's", cmd);
  }
  rsp.iRegResult = ok ? 1 : 0;
  // These two numbers go along with each kind of answer, to name the task in the sending process
  // that asked.
  const uint16_t taskId = msg->m_usSrcTaskId;
  const uint8_t taskMgrId = msg->m_ucSrcTmId;
  // The session learns of a registered or released window before the
  // client hears of it: a client that acts on the answer at once (releases
  // the window, registers it again) would otherwise race the session and
  // leave a released window listed or a registered one unlisted.
  if (cmd == 0) {
    if (ok) CUQSessionMgr::Instance()->AddWindow(key, h);
    CKLD175QuestorMgr::AnswerWindow(rsp, h, mgr, msg, taskId, taskMgrId);
  } else if (cmd == 1) {
    // A refused handshake gets a plain answer and does not reach HandshakeWindow; a refused
    // release likewise stays away from ReleaseWindow.
    if (ok)
      CKLD175QuestorMgr::HandshakeWindow(rsp, h, mgr, msg, taskId, taskMgrId);
    else
      CKLD175QuestorMgr::AnswerWindow(rsp, h, mgr, msg, taskId, taskMgrId);
  } else {
    if (ok) {
      // The session's removal is passed in as a callback, so ReleaseWindow can run it ahead of the
      // answer. It captures key and h by reference and must therefore not be kept beyond this
      // call.
      windows->ReleaseWindow(rsp, h, mgr, msg, taskId, taskMgrId, h.iControlHandle,
                             [&] { CUQSessionMgr::Instance()->RemoveWindow(key, &h, true); });
    } else {
      CKLD175QuestorMgr::AnswerWindow(rsp, h, mgr, msg, taskId, taskMgrId);
    }
  }
}

CKLDUQDataUpateTask::CKLDUQDataUpateTask(ZetoTaskMgr* mgr, const char* name) : ZetoTask(mgr, name) {}
CKLDUQDataUpateTask::~CKLDUQDataUpateTask() = default;

// A null message skips the caller check, as it has no caller, and is turned down by UQDataUpate.
// Refusals and failures are traced, and the result is 0 in either case.
int CKLDUQDataUpateTask::ZetoTaskCmdRecv(CmdMSG* msg) {
  // Change notices come from the engine of server processes only; anyone
  // else is refused before the notice touches a window. A notice is never
  // answered, so neither is its refusal.
  const uint32_t refused = msg != nullptr
                               ? ns_satchel::AsRightCheckRefusal(ns_satchel::CheckCaller(
                                     ns_satchel::CallerOf(msg), kCmdMemTableChgNotify, ns_satchel::CallerNeed::kServer))
                               : 0;
  if (refused != 0) {
    Plinth::Trace("[CKLDUQDataUpateTask::ZetoTaskCmdRecv] : change notice from process %u refused.",
                  static_cast<unsigned>(msg->m_usSrcProcId));
  } else if (UQDataUpate(msg) != 0) {
    Plinth::Trace("%s", "[CKLDUQDataUpateTask::ZetoTaskCmdRecv] : UQDataUpate failed.");
  }
  ZetoSetTaskState(3);
  return 0;
}

// Turns a change notice into a table, with the result type as the table's name. Returns 0 or an
// error code; after an error the table may be partly filled and must be thrown away, as
// UQDataUpate does.
int CKLDUQDataUpateTask::EncodeAsnMemChgNotify2Tbl(const AsnKLDMemTableChgNotify& msg, Plinth::CKLDTableObject& table,
                                                   std::string& resType, bool& notify) {
  try {
    std::ostringstream printed;
    // Printed before any check, so the trace also shows a notice that is then rejected.
    msg.Print(printed, 0, true);
    TraceText(printed.str());
    if (msg.poLstDataTable.get() == nullptr) {
      TraceText("[CKLDUQDataUpateTask::EncodeAsnMemChgNotify2Tbl] : oMemTableChgNotify.poLstDataTable == NULL.");
      return 0x42000030;
    }
    resType = msg.strResType.c_str();
    notify = static_cast<bool>(msg.bIsNotify);
    table.RemoveAll();
    table.SetTableName(resType.c_str());
    const AsnMemCellDataLstLst& rows = *msg.poLstDataTable.get();
    // A notice without rows is valid: the table stays empty and without columns, and the change is
    // still passed on.
    if (rows.size() == 0) return 0;
    const AsnMemCellDataLst* first = rows.First();
    if (first == nullptr) {
      TraceText(
          "[CKLDUQDataUpateTask::EncodeAsnMemChgNotify2Tbl] : oMemTableChgNotify.poLstDataTable->Curr() == NULL.");
      return 0x42000030;
    }
    // The first row alone defines the columns; later rows are measured against it.
    for (const AsnMemCellData& cell : *first) table.AddCol(cell.strName.c_str());
    size_t width = first->size();
    for (const AsnMemCellDataLst& row : rows) {
      // A row shorter than the first rejects the whole notice. A longer one is cut: with 3
      // columns, a row of 5 cells gives its first 3.
      if (row.size() < width) {
        TraceText(
            "[CKLDUQDataUpateTask::EncodeAsnMemChgNotify2Tbl] : oMemTableChgNotify.poLstDataTable RowData == NULL.");
        return 0x42000030;
      }
      table.AddRow(1);
      int r = table.GetRowCount() - 1;
      size_t c = 0;
      for (const AsnMemCellData& cell : row) {
        if (c++ >= width) break;
        // Cells find their column by name, so a row may list them in another order. A name the
        // first row did not have is passed over.
        int col = table.FindCol(cell.strName.c_str());
        if (col < 0) continue;
        // The length is given explicitly, so a value containing zero bytes is not cut short.
        std::string text(cell.octCellValue.c_str(), cell.octCellValue.Len());
        int kind = static_cast<int>(static_cast<long long>(cell.iValueType));
        // Kinds 13 to 16 and 23 to 25 are stored as integers, the others as text: "42" of kind 14
        // becomes the number 42, of kind 17 it stays "42". Integer text that is no number makes
        // std::stol throw, which ends in the 0x42000045 below.
        bool integer = (kind >= 13 && kind <= 16) || (kind >= 23 && kind <= 25);
        table.SetCellValue(col, r, integer ? TEValue(static_cast<int>(std::stol(text, nullptr, 10))) : TEValue(text));
      }
    }
    return 0;
  } catch (...) {
    TraceText("An unexpectable error occured![EncodeAsnMemChgNotify2Tbl]");
    return 0x42000045;
  }
}

// Decodes, converts, then passes the change on. Each failure returns before UQDataChgNotify, so a
// half-filled table does not reach the windows.
int CKLDUQDataUpateTask::UQDataUpate(CmdMSG* msg) {
  if (msg == nullptr) {
    Plinth::Trace("%s", "[CKLDUQDataUpateTask::UQDataUpate] : pMsg == NULL.");
    return 0x42000030;
  }
  AsnKLDMemTableChgNotify notice;
  if (AsnDecode(notice, reinterpret_cast<const char*>(msg->Body()), static_cast<long>(msg->BodyLen())) == 0) {
    Plinth::Trace("%s", "[CKLDUQDataUpateTask::UQDataUpate] : AsnDecode failed.");
    return 0x42000044;
  }
  Plinth::CKLDTableObject table;
  std::string resType;
  bool notify = true;
  int r = EncodeAsnMemChgNotify2Tbl(notice, table, resType, notify);
  if (r != 0) {
    Plinth::Trace("[CKLDUQDataUpateTask::UQDataUpate] : EncodeAsnMemChgNotify2Tbl failed.Ret=%s.",
                  IntToString(r).c_str());
    return r;
  }
  CKLDUnifyQueryDBCtrl::UQDataChgNotify(table, resType, notify);
  return 0;
}

// ---- top-n probe ----

namespace GlobalDAO {

// Decides from the version text alone, without a database call. A text naming Microsoft is
// accepted at once; otherwise the number is expected between the first two slashes, and a text
// with fewer than two slashes counts as unsupported.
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
  // For "ABC/12.5.3/X" the slashes are at 3 and 10, so 6 characters from position 4 are taken:
  // "12.5.3".
  std::string number = upper.substr(first + 1, second - first - 1);
  if (!(number < std::string("12.5.0"))) {
    Plinth::Trace("[InitSupportTopnSQL] : sybase support top n sql, ver = %s", version.c_str());
    return true;
  }
  Plinth::Trace("[InitSupportTopnSQL] : sybase not support top n sql, ver = %s", version.c_str());
  return false;
}

void InitSupportTopnSQL() {
  // Cleared first, so each early return below leaves top-n switched off, even if an earlier probe
  // had switched it on.
  g_bSupportTopn = false;
  dao::CSqlSession session;
  std::string sql;
  dao::CExecStatus st = session.JoinAnySql(kTopnStatement, dao::no_param, sql);
  if (!st.IsOK() || sql.empty()) {
    Plinth::Trace("[InitSupportTopnSQL] : Exec sql faile.sql= %s.", sql.c_str());
    return;
  }
  // The manager works on the session declared above it. Locals are destroyed in reverse order, so
  // the session outlives both the manager and the cursor.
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
  // One value of the first row is read as the version; further rows are not fetched.
  cursor >> version;
  g_bSupportTopn = SupportTopnOfVersion(version);
}

}  // namespace GlobalDAO

}  // namespace Questor
