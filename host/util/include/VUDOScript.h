#pragma once
// NE script export and import. Modules register script interfaces for the
// command codes they own (ScriptManagerIF::Register); an export asks every
// registered interface to write its commands into one script file, an import
// hands each command read back to the interface of its code.
//
// Script file: UTF-8 text, one command a line,
//   [<section>] name=value,name="text",...
// where the section names the command (from its registration) and texts are
// quoted with \" and \\ escaped; lines starting with "//" are comments.

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ZetoTask;

namespace VUDO_script {

// Result of one export or import call: an unsigned 64-bit code (0 success;
// -1 is all 64 bits set) and two texts.
struct TESingleReturn {
  uint64_t m_ulRetCode = 0;
  std::string m_strText1;
  std::string m_strText2;
};

// One script command: its code and named parameters in order.
class TScriptCmdRef {
 public:
  explicit TScriptCmdRef(uint32_t cmdCode = 0) : m_ulCmdCode(cmdCode) {}
  uint32_t GetCmdCode() const { return m_ulCmdCode; }
  void SetCmdCode(uint32_t code) { m_ulCmdCode = code; }
  // An integer; with asChar the value is written as the character of that
  // code (read back as a one-character text). The other flags are kept.
  void AddPara(const std::string& name, int32_t value, bool asChar, bool mandatory, bool hex);
  // A text; quoted unless `quoted` is false (then it must hold no ',').
  void AddPara(const std::string& name, const std::string& value, bool quoted, bool mandatory);
  // The parameter's value: true when present. A missing integer reads as 0,
  // a missing text as empty; a value that is no integer reads as 0 (false).
  bool GetPara(const std::string& name, int32_t& value, bool last) const;
  bool GetPara(const std::string& name, std::string& value, bool last) const;
  const std::vector<std::pair<std::string, std::string>>& Params() const { return m_params; }
  void SetParam(const std::string& name, const std::string& text) { m_params.emplace_back(name, text); }

 private:
  uint32_t m_ulCmdCode;
  std::vector<std::pair<std::string, std::string>> m_params;  // name, text as written
};

// A command read from or written to a script file.
class TScriptCmd : public TScriptCmdRef {
 public:
  using TScriptCmdRef::TScriptCmdRef;
};

// What an interface registers for: one command code and its section.
struct TScriptRegRecord {
  uint32_t m_ulCmdCode = 0;
  int m_iOrder = 0;  // the command group: export order among interfaces (lower first)
  int m_iKind = 0;   // kept for the registering module
  std::string m_strSection;
};

class ScriptFile;

// Base of a module's script interface. The manager hands each of the
// interface's own ExportFunc/ImportFunc calls the group of the registration
// and the command code, with the open script file.
class ScriptRegeisterIF {
 public:
  virtual ~ScriptRegeisterIF() = default;
  // 1 for a command with data, 2 for one the interface accepts without work.
  virtual int GetScriptIFKind(unsigned long cmdCode) = 0;
  virtual void PreExport() {}
  virtual TESingleReturn ExportFunc(unsigned long group, unsigned long cmdCode, ScriptFile* file) = 0;
  virtual TESingleReturn ExportFunc(unsigned long group, unsigned long cmdCode, ScriptFile& file) {
    return ExportFunc(group, cmdCode, &file);
  }
  virtual void PostExport() {}
  virtual void PreImport() {}
  virtual TESingleReturn ImportFunc(unsigned long group, unsigned long cmdCode, ScriptFile* file) = 0;
  virtual TESingleReturn ImportFunc(unsigned long group, unsigned long cmdCode, ScriptFile& file) {
    return ImportFunc(group, cmdCode, &file);
  }
  virtual void PostImport() {}
  virtual bool IsIFSupportUnconfigedState(unsigned long) { return false; }
  virtual void setScriptType(int type) { m_iScriptType = type; }
  virtual int getScriptType() { return m_iScriptType; }

 private:
  int m_iScriptType = 0;
};

// Codes of the script file and manager.
enum {
  SCRIPT_ERR_OPEN = 0x42008260,      // the file cannot be opened or written
  SCRIPT_ERR_SYNTAX = 0x42008261,    // a line is not a command of a known section
  SCRIPT_ERR_NO_IF = 0x42008262,     // no interface registered for a code
  SCRIPT_ERR_CANCELED = 0x42008271,  // the import was cancelled
};

// The script type of an export of the whole network.
constexpr int kWholeNetworkScript = 9;

// A script file being written (export) or read (import).
class ScriptFile {
 public:
  // Sections by command code, from the manager's registrations.
  explicit ScriptFile(std::map<uint32_t, std::string> sections);
  // Closes a file still open.
  virtual ~ScriptFile();
  ScriptFile(const ScriptFile&) = delete;
  ScriptFile& operator=(const ScriptFile&) = delete;

  // The operations the script interfaces use, in their slot order.
  // Reads the next command; false at the end.
  virtual bool ReadCmd(TScriptCmdRef& cmd);
  // True when the command was written (false for a code without a section,
  // or a failed write).
  virtual bool WriteCmd(const TScriptCmdRef& cmd);
  // 0, or the failure of the write.
  virtual int WriteText(const std::string& text);
  // The code of the next command: false at the end (or at a line that is not
  // a command).
  virtual bool PeekCmdCode(uint32_t& code) {
    code = GetNextCmdCode();
    return code != 0;
  }
  // The path given to OpenForRead/OpenForWrite.
  virtual const std::string& GetFileName() const { return m_strPath; }
  // The line number (from 1) of the next command; of the last line read at
  // the end.
  virtual long GetLineNo();
  // The folder of the path ("." when it names none).
  virtual std::string GetFileDir() const;

  // The same write as WriteCmd.
  bool WriteCommand(const TScriptCmdRef& cmd) { return WriteCmd(cmd); }
  int OpenForWrite(const std::string& path);
  int OpenForRead(const std::string& path);
  // 0 once every line has been written; the first failure otherwise.
  int Close();
  // The code of the next command (0 at the end of the file, or at a line that
  // is not a command: ReadError() tells).
  uint32_t GetNextCmdCode();
  int ReadError() const { return m_iReadError; }
  // Commands read so far.
  long ReadCount() const { return m_lRead; }
  // Called after each command read, with the count read so far (the manager
  // follows an import's progress through it).
  void SetReadObserver(std::function<void(long)> observer) { m_onRead = std::move(observer); }
  // The NEs chosen for an export, and whether every NE was chosen.
  void SetExportNEs(const std::list<uint64_t>& neIds, bool allNEs) {
    m_lstExportNEs = neIds;
    m_bSelectedAllNE = allNEs;
  }
  const std::list<uint64_t>& GetExportNEs() const { return m_lstExportNEs; }
  bool IsSelectedAllNE() const { return m_bSelectedAllNE; }

 private:
  bool Peek();
  std::map<uint32_t, std::string> m_sections;
  std::map<std::string, uint32_t> m_codes;
  FILE* m_fp = nullptr;
  bool m_bWrite = false;
  int m_iWriteError = 0;
  int m_iReadError = 0;
  bool m_bHave = false;
  long m_lRead = 0;
  TScriptCmdRef m_next;
  std::string m_strPath;
  long m_lLine = 0;      // lines read from the file
  long m_lNextLine = 0;  // line of the command peeked
  std::list<uint64_t> m_lstExportNEs;
  bool m_bSelectedAllNE = true;
  std::function<void(long)> m_onRead;
};

// The import gauge the manager feeds while it imports: told when an import
// starts and, before each command, the percentage of commands read so far.
class ScriptImportGaugeIF {
 public:
  virtual ~ScriptImportGaugeIF() = default;
  virtual void ImportBegin() = 0;
  virtual void ImportStep(int percentRead) = 0;
};

class ScriptManagerIF {
 public:
  // The process's manager, made on first use.
  static ScriptManagerIF* Instance();

  // 0; registering the same code again replaces the interface.
  int Register(const TScriptRegRecord& record, ScriptRegeisterIF* scriptIF);
  // The registration a module makes again when it starts: the interface
  // takes the record's code in place of the one registered before (or is
  // added). 0.
  int ReRegister(const TScriptRegRecord& record, ScriptRegeisterIF* scriptIF);
  // 0 when that interface was registered for the code.
  int Unregister(const TScriptRegRecord& record, ScriptRegeisterIF* scriptIF);

  // Writes every registered command code, interface by interface in order,
  // into a new file. 0 or the first failure (the export goes on). The whole
  // network: every NE chosen, script type 9.
  int ExportScript(const std::string& path);
  // The same for the NEs chosen, with the interfaces set to the script type.
  int ExportScript(const std::string& path, const std::list<uint64_t>& neIds, int scriptType);
  // Reads the file back; each command goes to the interface of its code.
  // 0, SCRIPT_ERR_CANCELED, or the first failure.
  int ImportScript(const std::string& path);
  // Cancels the running import (polled by the interfaces). When the import
  // runs on a task with a client mission, the mission is cancelled with the
  // progress manager as well, as a cancel from the client would.
  void CancelImport();
  // True once the running import was cancelled: by CancelImport, or by the
  // client of the importing task's mission.
  bool IsCancel() const;
  // The gauge fed during imports (one per process; null: none): told at an
  // import's start and after each command read.
  void SetImportGauge(ScriptImportGaugeIF* gauge) { m_pGauge = gauge; }

  // Progress of the running import: the percentage of commands read (as the
  // interfaces read them), and the last percentage reported with
  // ImportScriptSendProgress. The gauge is told the same percentage.
  void GetImportPercent(int& stepPercent, int& increment) const;
  void SendProgress(int percent, const char* text);
  int GetLastProgress() const { return m_iLastProgress; }

 private:
  ScriptManagerIF() = default;
  struct Entry {
    TScriptRegRecord record;
    ScriptRegeisterIF* scriptIF;
  };
  std::vector<Entry> Entries();
  int Export(const std::string& path, const std::list<uint64_t>& neIds, bool allNEs, int scriptType);
  std::mutex m_mutex;
  std::vector<Entry> m_entries;
  std::atomic<bool> m_bCancel{false};
  std::atomic<ZetoTask*> m_pImportTask{nullptr};
  std::atomic<ScriptImportGaugeIF*> m_pGauge{nullptr};
  std::atomic<int> m_iLastProgress{0};
  std::atomic<long> m_lRead{0};
  std::atomic<long> m_lTotal{0};
};

// Reports import progress to the user (the running task's progress mission
// when there is one).
void ImportScriptSendProgress(int percent, const char* text);
// An interface asks the script base library's VUDO_script::GetImportPercent
// and IsImportCancel for the running import's progress and cancel: the
// manager feeds that gauge, and its cancels reach the progress manager.

}  // namespace VUDO_script
