#pragma once
// Shared helpers of the command modules: SQL text escaping, the column-name
// check, a scope timer, the guard record over fibre records under creation
// and the sending of an answer frame for a task.

#include <sys/time.h>

#include <cstdint>
#include <list>
#include <string>
#include <vector>

class AsnType;
class ZetoGnlTask;

namespace ns_utilmib {
class TELinkweave;
class CLinkMgrModel;
}  // namespace ns_utilmib
namespace VUDO_fiber {
class CreateFiberInfo;
}

namespace ns_satchel {

// A value for SQL text between single quotes.
std::string EscapeSqlChar(const std::string& text);
// A value for a LIKE pattern: escaped for the quotes, then for the pattern.
std::string EscapeSqlLikeChar(const std::string& text);
// The escape character to name in the LIKE clause (" ESCAPE '<it>'").
std::string GetEscapeString();
// True when the trimmed name holds no quote, full stop, tab, blank or line feed.
bool UMIsValidColName(const std::string& name);

// Logs "<name>use time <n> ms" as a warning when the scope ends.
class HighLevelTimeLog {
 public:
  explicit HighLevelTimeLog(const char* name);
  ~HighLevelTimeLog();
  HighLevelTimeLog(const HighLevelTimeLog&) = delete;
  HighLevelTimeLog& operator=(const HighLevelTimeLog&) = delete;

 private:
  std::string m_strName;
  struct timeval m_tvStart;
};

// Records which fibre records a creation works on; owns nothing.
class EmIDCalcGuard {
 public:
  EmIDCalcGuard(ns_utilmib::TELinkweave* fiber, bool flag);
  explicit EmIDCalcGuard(std::list<ns_utilmib::TELinkweave>* fibers);
  explicit EmIDCalcGuard(std::vector<ns_utilmib::TELinkweave>* fibers);
  explicit EmIDCalcGuard(std::list<VUDO_fiber::CreateFiberInfo>* infos);
  EmIDCalcGuard(ns_utilmib::CLinkMgrModel* model, bool flag);
  explicit EmIDCalcGuard(std::list<ns_utilmib::CLinkMgrModel>* models);
  ~EmIDCalcGuard();

  void Init();

  ns_utilmib::TELinkweave* m_pFiber;
  std::list<ns_utilmib::TELinkweave>* m_pFiberList;
  std::vector<ns_utilmib::TELinkweave>* m_pFiberVec;
  std::list<VUDO_fiber::CreateFiberInfo>* m_pCreateInfoList;
  ns_utilmib::CLinkMgrModel* m_pLinkModel;
  std::list<ns_utilmib::CLinkMgrModel>* m_pLinkModelList;
  bool m_bFiberFlag;
  bool m_bLinkModelFlag;
};

// Sends `value` as the answer to the task's current request: byte 0 =
// msgClass, 24 = kind, 48 = taskMgrId, 16 = procNo; the receiver fields are
// the request's sender fields. Nothing is sent when the value does not encode
// within 100000 bytes or the task serves no request.
void SendClientNBCMsgEx(ZetoGnlTask* task, AsnType* value, uint8_t taskMgrId, uint16_t procNo, uint8_t kind,
                        uint8_t msgClass);

}  // namespace ns_satchel
