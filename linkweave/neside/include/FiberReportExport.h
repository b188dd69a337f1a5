#pragma once
// The CSV fibre report: a client starts an export of every fibre it may see
// (11535065), may cancel it (11535066) and polls its progress (11535067).
// One export runs per process at a time, in a detached thread of its own;
// the fibres are read from the database in batches and written one row each
// through a report stream (UTF-8 CSV with a byte order mark, or CSV in the
// local encoding).

#include <chrono>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <vector>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "HFSStream.h"
#include "ZetoClock.h"
#include "UtilMibLinkweave.h"

namespace FiberReportsExport {

// The report file; rows are written through the stream's cell rules.
class FiberReportStream {
 public:
  virtual ~FiberReportStream() = default;
  virtual void WriteHeader(const std::string& title, const std::string& userName, int total) = 0;
  virtual void WriteColumnTitles(const std::string& resourceKey) = 0;
  virtual void WriteRecord(const ns_utilmib::TELinkweave& fiber) = 0;
  virtual std::string QuoteValue(const std::string& text) = 0;
  virtual std::string FormatField(const std::string& text) = 0;
  // Creates the file: false when it cannot be made or something is already
  // at the path (nothing there is opened or changed).
  bool Open(const std::string& path);
  // False when a write or the close failed.
  bool Close();
  const std::string& Path() const { return m_file.path(); }

 protected:
  void Write(const std::string& text) { m_file << text; }
  HFS::ofstream m_file;
};

class CSVFiberReportStream : public FiberReportStream {
 public:
  void WriteHeader(const std::string& title, const std::string& userName, int total) override;
  void WriteColumnTitles(const std::string& resourceKey) override;
  void WriteRecord(const ns_utilmib::TELinkweave& fiber) override;
  // "-" for an empty text; a leading "+", "@", "-" or "=" gets a blank in
  // front (a spreadsheet never reads the cell as a formula); quotes doubled;
  // the whole enclosed in quotes.
  std::string QuoteValue(const std::string& text) override;
  // "\"\"" for an empty text, else QuoteValue.
  std::string FormatField(const std::string& text) override;
  // The 22 cells of a fibre's row, before quoting.
  static std::vector<std::string> RowCells(const ns_utilmib::TELinkweave& fiber);

 protected:
  void WriteLines(const std::string& bom, const std::string& title, const std::string& userName, int total);
};

// The same rows in the local encoding (no byte order mark).
class LECSVFiberReportStream : public CSVFiberReportStream {
 public:
  void WriteHeader(const std::string& title, const std::string& userName, int total) override;
  std::string QuoteValue(const std::string& text) override;
};

// Writes the row of every record whose fibre id is not 0, in list order.
void WriteFiberReportRows(FiberReportStream& writer, const std::list<ns_utilmib::TELinkweave>& fibres);

}  // namespace FiberReportsExport

// Results of the run command.
enum {
  FIBER_EXPORT_STARTED = 0,
  FIBER_EXPORT_BUSY = 1,
  FIBER_EXPORT_START_FAILED = 3,
  FIBER_EXPORT_NO_PARAMS = 5,
};

class CFiberReportsExport {
 public:
  enum { STATE_IDLE = 0, STATE_RUNNING = 1, STATE_CANCEL = 2 };
  static constexpr uint64_t kNoHolder = ~0ull;
  // How long a finished export stays its caller's for the asking before a
  // new run may take its record over.
  static constexpr std::chrono::minutes kFinishedHold{10};

  static CFiberReportsExport* Instance();

  // State and progress 0, no task, no path or parameters, no stream.
  void Reset();
  // A running export is marked cancel-requested (it runs on); otherwise the
  // record is reset.
  void Cancel();

  // The run command's work: one of the FIBER_EXPORT_* results. The export
  // runs as `userID` (the caller's user, 0 for a server process) and belongs
  // to `holder` (the caller: its user id, or lwcaller::kServerHolder). A
  // finished export's record is taken over (its caller had not asked for its
  // end); a running one answers FIBER_EXPORT_BUSY.
  int Run(const std::string& taskParam, const std::string& userInfo, int taskID, unsigned int userID,
          uint64_t holder);

  // True when `holder` may cancel or follow the recorded export: it started
  // it, or no export is recorded.
  bool HeldBy(uint64_t holder);

  // Each value read by itself under the record's lock. The result is the
  // finished export's (0 written, else its failure), read once the progress
  // is 100.
  int GetResult();
  int GetState();
  int GetProgress();
  int GetTaskID();
  // The report file of the export (its folder until the file is made).
  std::string GetPath();

  // <root>hfs_public/stockhost_report/
  static std::string GetReportBaseDir();
  // The report folder of a client's relative path: the base with the path
  // behind it ("\\" turned into "/"); "" for a path that starts with "/" or
  // holds ":", ".." or a control character.
  static std::string GetReportPath(const std::string& relative);
  // The batch size "FIBER_EXPORT_DEFAULT_NUM" of
  // <server>common/inventory/conf/inventory.cfg, 3000 when it cannot be read
  // or is not positive.
  static int GetExportDefaultNumFromCfg();
  // <folder>/Cable_Report_<local time>.csv for type 1 (UNKNOWN_Report_ for
  // others); "" without a folder.
  std::string GetReportFileName(int type);
  // The names an export tries for its report file when the one of its
  // second is taken (another export of the same second, another caller's
  // file): GetReportFileName, then <name>_1.csv up to _<tries - 1>.csv.
  static constexpr int kReportNameTries = 100;

  // Writes the report of the user's fibres (the thread's body). The report
  // file is created anew, never over a file already there (see
  // kReportNameTries); when no name is free the export fails (-1). A failed
  // export removes the file it made: no partial report stays behind.
  int Export(int type, const std::map<std::string, std::string>& params);

 private:
  CFiberReportsExport() = default;
  int Start(const std::map<std::string, std::string>& params);
  // The export thread's body, on its own copy of the parameters; -1 without
  // them.
  static int RunTask(std::unique_ptr<std::map<std::string, std::string>> params);
  // Creates the report file of this export through `stream`: its path, or
  // "" (logged) when none could be made.
  std::string CreateReportFile(int type, FiberReportsExport::FiberReportStream& stream);
  void SetProgress(int percent);
  // Removes the report file `file` of a failed export, when it lies inside
  // the report folder.
  static void RemovePartialReport(const std::string& file);

  std::shared_mutex m_lock;
  int m_iState = STATE_IDLE;
  int m_iProgress = 0;
  int m_iTaskID = -1;
  int m_iResult = 0;  // the finished export's
  zeto::Clock::time_point m_finishedAt{};
  std::string m_strPath;
  unsigned int m_uiUserID = 0;
  uint64_t m_holder = kNoHolder;  // who started the recorded export
  std::map<std::string, std::string> m_params;
};
