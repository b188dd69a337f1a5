#pragma once
// The base of NE script export and import: the function-id list, the import
// progress gauge, process vote files, error-list files, script passwords, the
// database-backup wait and small script helpers.
#include <ace/Thread_Mutex.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CExpatImpl.h"
#include "VUDOProgress.h"
#include "VUDOScriptResult.h"

class ZetoGnlTask;
namespace BAKKREL {
class DBBackupGuard;
}

namespace VUDO_script {

// ---- function ids --------------------------------------------------------
// Operation codes whose ids script_funcid.xml lists.
constexpr uint64_t SCRIPT_OP_EXPORT = 2109767;   // "ScriptOperation"
constexpr uint64_t SCRIPT_OP_IMPORT = 2109771;   // "ScriptOperation"
constexpr uint64_t SCRIPT_OP_UPGRADE = 2109773;  // "UpgradeOperation"

class ScriptItemXMLParser : public VUDO_util::CExpatImpl<ScriptItemXMLParser> {
 public:
  ScriptItemXMLParser(std::vector<uint64_t>* out, uint64_t opCode);
  virtual ~ScriptItemXMLParser();
  // Reads the file in 256-byte pieces; false when the file was read and a
  // listed element's ids did not parse. A missing file reads as nothing.
  bool ParseFile(const char* fileName);
  void OnPostCreate();
  void OnStartElement(const XML_Char* name, const XML_Char** attrs);
  bool Ok() const { return m_bOk; }

 private:
  std::vector<uint64_t>* m_pOut = nullptr;
  uint64_t m_ulOpCode = 0;
  bool m_bOk = true;
};

// The full path of script_funcid.xml.
std::string GetScriptFuncIdFile();
// Appends the ids listed for the operation code; false after a "funcid" that
// does not parse.
bool GetAllSupportFuncID(std::vector<uint64_t>& ids, uint64_t opCode);

// ---- import progress gauge ----------------------------------------------
enum StepFlag { STEP_NE = 0, STEP_PORT = 1, STEP_NET = 2 };

class TESCGuageMgr {
 public:
  static TESCGuageMgr* Instance();
  static void Destroy();

  void Init();
  void SetFileCount(uint64_t neFiles, uint64_t portFiles);
  void SetPercent(double ne, double port, double net);
  void SendNeIncGuage(double inc, const char* text);
  void SendPortIncGuage(double inc, const char* text);
  void SendNetIncGuage(double inc, const char* text);
  void SendStepPercent(double inc, const char* text);
  void SendMutiNeIncGuage(ZetoGnlTask* task, double inc, const char* text);
  void SendMutiPortIncGuage(ZetoGnlTask* task, double inc, const char* text);
  void SendGuageToC(const char* text);
  void SendMutiGuageToC(ZetoGnlTask* task, const char* text);
  void SetStepPercent(StepFlag flag, double pct);
  double GetStepPercent();
  double GetNetIncGuage() const { return m_dNetPercent; }
  double GetTotalGuage();
  bool IsCanceled();

  // The percentage a running total is shown as: truncated, kept to its
  // lowest 8 bits, and 99 at most.
  static int ReportedPercent(double total);

  static TESCGuageMgr* m_pInstance;

 private:
  TESCGuageMgr();
  void AddAndReport(ZetoGnlTask* task, double change, const char* text);
  void Report(ZetoGnlTask* task, const char* text);

  uint64_t m_ulNeFileCount = 0;
  uint64_t m_ulPortFileCount = 0;
  double m_dNePercent = 0.6;
  double m_dPortPercent = 0.1;
  double m_dNetPercent = 0.3;
  double m_TotalGuage = 0.0;
  tm m_lastTime{};
  double m_dStepPercent = 0.0;
  std::string m_strLastText;
  ACE_Thread_Mutex m_lock;
};

void GetImportPercent(double& stepPercent, double& netPercent);
bool IsImportCancel();

// Registers a command task's client mission for the object's lifetime.
class TEGuageRegister : public VUDO_util::ClientMissionID {
 public:
  TEGuageRegister(ZetoGnlTask* task, int64_t missionNo);
  ~TEGuageRegister();

 private:
  ZetoGnlTask* m_pTask;
};

// ---- vote files and error lists -----------------------------------------
// The vote folder, $SSL_ROOT/procvote.
std::string GetProcVoteDir();
// "a_b.text", or "error" when either number is 0.
std::string GetProcVoteFileName(uint16_t a, uint16_t b);
int WriteProcFile(uint16_t a, uint16_t b);

class ProcessFileMgr {
 public:
  static ProcessFileMgr* Instance();
  static void Destroy();
  bool CheckIfCurrentProcVoted(uint16_t a, uint16_t b);
  int GetFilesInDir(std::vector<std::string>& names, const std::string& dir);
  int CreateADir(const char* dir);
  static ProcessFileMgr* m_pInstance;

 private:
  ProcessFileMgr() = default;
};

constexpr int PROCVOTE_ERR_OPENDIR = 1090614018;  // 0x41017302

void WriteErrInfo(const char* fileName, const TScriptManagementResult& result, const char* author,
                  uint64_t importVersion);

// ---- passwords -----------------------------------------------------------
// Name of the secure setting holding the 8-character key of old-form script
// passwords; without it the key of earlier versions is used.
extern const char* const OLD_SCRIPT_PWD_KEY_SETTING;
std::string GetOldScriptPwdKey();

int TEScriptEncryptPasswordEx(std::string& pwd, int scriptAlg);
int TEScriptDecryptPasswordEx(std::string& pwd, int scriptAlg);
// `keyInfo` names what the exporting install's texts were made under: the
// path of its "cryptoInfo" file (ZETOAESCipher::TransformCipher).
int TEScriptDecryptPasswordEx(std::string& pwd, std::string& keyInfo, int scriptAlg);
void TEDecryptPassword(std::string& group);
// The old form of a plain text (groups of 8 characters, each 16 hex digits)
// under the configured key: what scripts of earlier versions carry.
std::string TEEncodeOldPassword(const std::string& plain);

class TEStringSecGuard {
 public:
  TEStringSecGuard(std::string* a, std::string* b = nullptr) : m_pA(a), m_pB(b) {}
  virtual ~TEStringSecGuard();

 private:
  std::string* m_pA;
  std::string* m_pB;
};

// ---- database backup wait -------------------------------------------------
class TEDBBackUpChecker {
 public:
  explicit TEDBBackUpChecker(const char* guardName);
  ~TEDBBackUpChecker();
  // Waits (40 s at a time, at most 7200 s) while a database backup blocks
  // application functions; with `progress` the script progress rises by 1
  // per wait.
  void RunFirst(bool progress);

  // Test seams: the blocked test and the sleep (seconds).
  using BlockedFn = std::function<bool()>;
  using SleepFn = std::function<void(int)>;
  void SetBlockedFn(BlockedFn fn) { m_blocked = std::move(fn); }
  void SetSleepFn(SleepFn fn) { m_sleep = std::move(fn); }

 private:
  std::unique_ptr<BAKKREL::DBBackupGuard> m_pFrmBDBkp;
  BlockedFn m_blocked;
  SleepFn m_sleep;
};

// ---- small helpers --------------------------------------------------------
std::string GetNeMmlScriptRootDirectory();

class RestoreNEdataFlag {
 public:
  explicit RestoreNEdataFlag(bool flag);
  ~RestoreNEdataFlag();
  static bool GetFlagNESciptFileToRestoreNEdata() { return m_bExportRestoreNeData; }
  static bool m_bExportRestoreNeData;
};
bool GetFlagNESciptFileToRestoreNEdata(bool unused = false);

// The current time in UTC or in seconds since the epoch, and the server's
// local time of seconds, through the server-zone functions of VUDOTimeZone.h.
void GetSysTime(tm& utc);
void GetSysTime(int64_t& seconds);
void TEUTC2LOCAL(int64_t seconds, tm& local);

}  // namespace VUDO_script
