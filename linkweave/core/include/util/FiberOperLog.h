#pragma once
// The operation-log side of the fibre module: the log entry handlers fill,
// its transfer into the system's operation-log record and the write, the
// module's language texts, the object record of fibre operations
// (TEFiberLog) and the number formatters the logs and messages share.

#include <ace/Thread_Mutex.h>

#include <cstdint>
#include <ctime>
#include <list>
#include <map>
#include <string>

#include "HostInvRecords.h"
#include "UtilMibLinkweave.h"
#include "UtilMibPortIndex.h"

class CmdMSG;
class ZetoLogInfo;
namespace asnfiber {
class AsnReleasePreAllotIpReq;
}

// Formats one value with a printf format (at most 100 characters) and trims
// the blanks around it.
std::string Float2Str(const std::string& format, float value);
std::string Double2Str(const std::string& format, double value);
// Removes the last character (an empty text stays empty).
void TrimLastChar(std::string& text);
// Seconds since the epoch of a broken-down UTC time, as decimal text.
std::string Tm2UTCStr(const tm& utc);

// The module's language texts: the text of a key, "" for a key the table
// does not hold (the host's resource texts are not asked). The table is made
// and filled once, at the first look-up, from "fiber.txt" of the installed
// language (<server path>common/inventory/res/<language>/fiber.txt, "key =
// text" lines; the first line of a key wins).
class FiberLangRes {
 public:
  // "" also when there is no table.
  static std::string GetResStr(const std::string& key);
  // The table, made and filled from the language file on first use under the
  // host's static-object lock; null when that lock cannot be taken.
  static FiberLangRes* Instance();
  // Fills the table from the language file of the installed language.
  void LoadAll();
  // Adds the pairs of one file (keys already in the table keep their text):
  // 0, or -1 when the file cannot be opened. The caller holds the table's
  // mutex where other threads may use the table.
  int LoadFile(const std::string& path);
  // Puts a text into the table (also over one read from the file).
  static void SetResStr(const std::string& key, const std::string& text);
  // Empties the table.
  static void Clear();
  // Releases the table at module shutdown, under the static-object lock: its
  // texts go, and the next look-up makes and fills a new one. 0 when there is
  // none; else the lock's result when it cannot be taken, or the unlock's.
  static int Release();

 private:
  FiberLangRes();  // fills the table (LoadAll)
  ~FiberLangRes() = default;
  static FiberLangRes* s_instance;
  std::map<std::string, std::string> m_mapRes;
  ACE_Thread_Mutex m_mutex;
};

// One operation to log, as a fibre handler describes it.
struct TEFiberOperLogInfo {
  uint32_t m_uiFirstID = 0;
  uint32_t m_uiSecondID = 0;
  uint64_t m_ulCmdCode = 0;
  uint32_t m_uiReserved = 0;
  uint64_t m_ulReserved = 0;
  std::string m_strDesc;
  uint32_t m_uiResult = 0;
  std::string m_strObject;
};

// The operation-log context of one thread, made empty (flag clear) on the
// thread's first use. While its flag is set, the thread's operation logs
// take their two ids (user, client) from it in place of their entries' and
// are written straight through the operation-log utility.
struct FiberOperLogContext {
  bool m_bActive = false;
  uint32_t m_uiFirstID = 0;
  uint32_t m_uiSecondID = 0;
  std::string m_strUserName;
  std::string m_strClientAddr;
};
// This thread's context.
FiberOperLogContext& CurrentFiberOperLogContext();

// Fills the record from the entry (its ids from the thread's context while
// that is set): 0 when it is to be written; 1 (nothing more filled) for a
// second id without a first; -2 for command code 0. Status 1 for 0x42008121
// (some items failed), else the result's low byte.
int32_t FillOperLogInfo(const TEFiberOperLogInfo& entry, ZetoLogInfo& record);
// Writes a record through the operation-log utility: 0 written, -2 without
// the utility, else the utility's answer.
int WriteOperLog(ZetoLogInfo& record);
// Writes one entry: while the thread's context is set through WriteOperLog,
// otherwise through the platform's writer, which takes the user and client
// of the request being served (a command's token, a REST caller; the system
// for a server process). 0 written, 1 skipped, -2 for command code 0, else
// the writer's code.
int WriteOneOperLogEntry(const TEFiberOperLogInfo& entry);

// The object of an operation on the system's operation log.
class TENWLog {
 public:
  virtual ~TENWLog() = default;
  std::string m_strObjName;
  std::string m_strModuleName;
};

class TEFiberLog : public TENWLog {
 public:
  // A fibre by its two end ports; the remarks follow port names without a
  // logical flag.
  TEFiberLog(const ns_utilmib::TNCPPortIndex& src, const ns_utilmib::TNCPPortIndex& snk, const std::string& fiberName,
             const std::string& srcRemark, const std::string& snkRemark);
  // A fibre by the NE, slot, shelf and port of its two ends.
  TEFiberLog(uint64_t srcNe, int srcSlot, int srcShelf, uint64_t srcPort, uint64_t snkNe, int snkSlot, int snkShelf,
             uint64_t snkPort, std::string fiberName);
  // A named object.
  explicit TEFiberLog(const std::string& objName);
  // A fibre by its id: "<FIBER_NAME_RES><name>, <FIBER_SRC_RES>[<source
  // port>], <FIBER_SNK_RES>[<sink port>]"; a fibre that is not cached is
  // named "<FIBER_NAME_RES><fallbackName>". Id 0 reads as an empty record
  // (the cache answers it without a look-up).
  TEFiberLog(int fiberID, const std::string& fallbackName);
  // A fibre and some of its jumpers: "<FIBER_NAME_RES><name>,
  // <FIBER_JUMPERNAME_RES>" and the names of the jumpers of the fibre's
  // jumper-id list whose ids are listed, in the fibre's order, joined by ", "
  // (none when a jumper of that list is not cached). Both texts empty when
  // the fibre is not cached.
  TEFiberLog(int fiberID, const std::list<int>& jumperIDs);
  // A rename: "<old>  ->  <new>".
  TEFiberLog(const std::string& oldName, const std::string& newName);
  // The addresses of a release request: "<SUCEED_RELEASE_IPLIST><released,
  // joined by ','>\n" when some were released, then
  // "<FAILED_RELEASE_IPLIST><the others>" when some were not (the names in
  // `notReleased`, matched exactly).
  TEFiberLog(const asnfiber::AsnReleasePreAllotIpReq& req, const std::list<std::string>& notReleased);
  ~TEFiberLog() override = default;

  // Writes the record as entries of at most 1023 characters of description
  // each (a longer one is split, never cut), all with the same numbers; kind
  // 1 first puts the "OPERATE_ON_NM" text in front of the description. 0
  // when every entry was written, 1 when skipped (client IP without user),
  // else the first failing write's code (the later pieces are not written).
  int WriteOperationLog(uint64_t cmdCode, uint32_t clientIP, uint32_t userID, uint32_t result, uint64_t extra,
                        uint32_t kind);
  // The same with the command code and client IP of the message, kind 3.
  int WriteOperationLog(const CmdMSG* msg, uint32_t userID, uint32_t result, uint64_t extra);
  // Puts a text in front of the description.
  void PrependText(const std::string& text) { m_strObjName = text + m_strObjName; }

  // "<NE>[-Shelf<n>]-[<slot>-]<board><sub-board>-<port>[(<port name>)][(<remark>)]",
  // e.g. "NE-12-Shelf2-5-LINE1-3". 0, or the code of the NE or port read
  // (output unchanged).
  unsigned int GetPortFullNameStr(const ns_utilmib::TNCPPortIndex& port, std::string& out, const std::string& remark,
                                  const std::string& subBoardName);

 private:
  // The object name from the fibre name and the two full port names.
  void BuildObjName(const std::string& fiberName, const std::string& src, const std::string& snk);
};

// Adds the current wane ("%10.2f"), length ("%10.3f") and medium of the
// fibre to the description, each on a line of its own, as the first three
// flags (wane, length, medium; missing ones 0) ask. 0, the cache's code, or
// -1 without the fibre type configuration.
int AddObjectLog(const std::list<int>& flags, int fiberID, TEFiberLog& log);

// One operation-log entry from two texts, without a record.
class TEFiberBatchLog {
 public:
  // Command code 0: -2. User id and client IP both 0: 0, nothing written.
  // kind 1 puts the "OPERATE_ON_NM" text in front of the object. A
  // description of 1024 characters or more is written in pieces cut after
  // whole comma-separated fields (at 1023 characters when the first field
  // alone is longer). 0, or the last write's code.
  static int addOperationLog(const std::string& object, const std::string& desc, uint64_t cmdCode, uint32_t clientIP,
                             uint32_t userID, uint32_t result, uint64_t extra, uint32_t kind);
};

// One operation log per fibre of the pairs (fibre, its result), by its two
// end ports and name; with `cancelled` the description starts with the
// "FIBER_CANCEL_DELETE" text ("Cancel Delete" when there is none).
void WriteDeleteFiberLog(const std::list<std::pair<ns_utilmib::TELinkweave, TESingleReturn>>& fibers,
                         uint64_t cmdCode, uint32_t kind, uint32_t clientIP, uint32_t userID, bool cancelled);

// A new time-based (version 1) UUID text; "" when none can be made.
std::string GenerateUUID();
