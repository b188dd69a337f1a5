#pragma once
// Entry point of the query engine and its task manager. The host calls
// InitQuestorMgr once at start-up; the engine's task manager (id 999, held as
// 231) then makes the tasks of the window commands (12636) and of the memory
// table change notices (12653) and runs the engine's two timer tasks.

#include <string>

#include "KLDTableObject.h"
#include "QuestorMsg.h"
#include "ZetoTask.h"
#include "ZetoTaskMgr.h"

class ZetoAppMgr;

namespace Questor {

constexpr int kQuestorTaskMgrConfigId = 999;
constexpr uint8_t kQuestorTaskMgrId = static_cast<uint8_t>(kQuestorTaskMgrConfigId);  // 231
constexpr uint32_t kCmdWindowHandle = 12636;
constexpr uint32_t kCmdResChangeNotify = 12637;
constexpr uint32_t kCmdSlipTableProgress = 12639;
constexpr uint32_t kCmdMemTableChgNotify = 12653;
constexpr uint16_t kWinMemTimerTaskNo = 19;
constexpr uint16_t kReportProgressTaskNo = 17;

// Prepares the process for queries: the descriptor directory, the task
// manager and, through its start-up, the database control, the timer tasks
// and the top-n flag. True on success. Later calls return the first call's
// outcome without doing anything.
bool InitQuestorMgr(ZetoAppMgr* app, const char* xmlPath);

// The directory of the XML query descriptors ("<install root>/<dir>/").
const std::string& GetXmlRootPath();

// True when the database accepts "select top n".
extern bool g_bSupportTopn;

class CFrameQuestorTaskMgr : public ZetoTaskMgr {
 public:
  CFrameQuestorTaskMgr(ZetoAppMgr* app, ACE_Thread_Manager* thrMgr, uint8_t id, int threadCount, int maxThreads,
                       bool frameMgr);
  ~CFrameQuestorTaskMgr() override;
  int InitEnv() override;
  ZetoTask* ZetoCreateTask(CmdMSG* msg) override;
};

// The task of one window command of a client (register, handshake, release).
class CKLDWinMemTask : public ZetoTask {
 public:
  CKLDWinMemTask(ZetoTaskMgr* mgr, const char* name);
  ~CKLDWinMemTask() override;
  int ZetoTaskCmdRecv(CmdMSG* msg) override;
  // One window command: 0 register, 1 handshake, 2 release; the answer's
  // iRegResult is 1 when the command acted, 0 when its session was refused.
  void HandleCommWithClient(CmdMSG* msg, ZetoTaskMgr* mgr);
};

// The process's start time in seconds (-1 when the clock could not be read).
int32_t ProcessStartTime();

// The task of one memory-table change notice from another process.
class CKLDUQDataUpateTask : public ZetoTask {
 public:
  CKLDUQDataUpateTask(ZetoTaskMgr* mgr, const char* name);
  ~CKLDUQDataUpateTask() override;
  int ZetoTaskCmdRecv(CmdMSG* msg) override;
  int UQDataUpate(CmdMSG* msg);
  // The change table, resource type and flag of a decoded notice: 0, or
  // 0x42000030 for a notice without a row list or with a row short of
  // cells, 0x42000045 when the conversion throws.
  static int EncodeAsnMemChgNotify2Tbl(const AsnKLDMemTableChgNotify& msg, Plinth::CKLDTableObject& table,
                                       std::string& resType, bool& notify);
};

namespace GlobalDAO {
// Probes the database product and sets g_bSupportTopn.
void InitSupportTopnSQL();
// The decision on one version text (exposed for tests): true when top n is
// supported; the trace line of the decision goes to Plinth::Trace.
bool SupportTopnOfVersion(const std::string& version);
}  // namespace GlobalDAO

}  // namespace Questor
