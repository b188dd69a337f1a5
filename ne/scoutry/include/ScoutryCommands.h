#pragma once
// The clients' commands of NE auto-detection (messages of asnscoutry), run on
// task manager 1: the detection parameters (11534849 read, 11534850 set),
// the detected NEs by serial (11534851) and by filter (11534859), creation of
// NEs from detected records (11534852) and deletion of records (11534853).
// The three that change something check the caller (a server process, or a
// user holding the command's right) and write an operation log with the
// user of the token; the readers check nothing. No password is ever written
// to a log.
#include <cstdint>
#include <string>

class AsnType;
class CmdMSG;
class ZetoGnlTask;
class ZetoTaskMgr;
class AsnSingleReturn;
namespace ns_satchel {
enum class CallerNeed;
}

constexpr uint32_t SCOUTRY_CMD_GET_USR_PARAM = 11534849;
constexpr uint32_t SCOUTRY_CMD_SET_USR_PARAM = 11534850;
constexpr uint32_t SCOUTRY_CMD_GET_NE_INFO = 11534851;
constexpr uint32_t SCOUTRY_CMD_CREATE_NE = 11534852;
constexpr uint32_t SCOUTRY_CMD_DEL_NE_RECORD = 11534853;
constexpr uint32_t SCOUTRY_CMD_FILTER_NE = 11534859;

// The task factory of every command of the module: a generic task named
// "ZetoGnlTask" on the given task manager.
ZetoGnlTask* CreateScoutryCmdTask(ZetoTaskMgr* mgr);

void OnGetUsrParam(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnSetUsrParam(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnGetNEInfo(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnFilterNE(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnCreateNE(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnDelNERecord(AsnType* req, AsnType* rsp, ZetoGnlTask* task);

// One operation-log record of the module (object type 201, subtype 100),
// completed from the request message when one is given. 0 when written,
// else 2.
int32_t WriteScoutryLog(uint32_t userId, uint32_t clientIp, uint32_t cmdCode, const std::string& detail, int32_t result,
                        CmdMSG* request = nullptr);

// The text of a key of the module's resource file; empty when missing.
std::string ScoutryText(const char* key);
// One line of a create or delete log: the result format with the NE name
// and the success or failure text, through the 4096-byte format buffer
// (`failTrace` to the host trace when it did not fit).
std::string ScoutryResultLine(const std::string& name, bool ok, const char* failTrace);

// The caller check of the request `task` serves: 0, or the check's refusal
// code (0x42005079 for a user without the right; traced with `name`, a
// user's refusal is in the operation log).
int32_t ScoutryCheckCaller(ZetoGnlTask* task, ns_satchel::CallerNeed need, const char* name);
