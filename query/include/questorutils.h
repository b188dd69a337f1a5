#pragma once
// Small services of the query engine: running one SQL statement with error
// tracing, notices to client processes (command 12322), and reading an XML
// query description into a parameter tree.

#include <cstdint>
#include <cstdio>
#include <string>

#include "DaoCursor.h"
#include "ParaSet.h"
#include "PlinthTrace.h"
#include "QuestorMsg.h"
#include "TESqlManager.h"

class BasicMessageHandler;

#include <xercesc/util/XercesDefs.hpp>

XERCES_CPP_NAMESPACE_BEGIN
class DOMNode;
XERCES_CPP_NAMESPACE_END

namespace Questor {

constexpr uint32_t kCmdNotifyClient = 12322;
constexpr uint16_t kClientProcType = 3003;

// Traces a text as it is.
inline void TraceText(const std::string& text) { Plinth::Trace("%s", text.c_str()); }
// Traces a printf-style text of up to 1023 characters; nothing when it
// cannot be formatted.
template <typename... Args>
void TraceFmt(const char* fmt, Args... args) {
  char buf[1024];
  int n = std::snprintf(buf, sizeof buf, fmt, args...);
  if (n >= 0) Plinth::Trace("%s", buf);
}

// The statement "insert into <table> values ( <values> )" of a temporary
// table's rows.
std::string InsertValuesSql(const std::string& table, const std::string& values);

// Runs a statement with the caller's manager into result: 0 or the
// data-access error code.
int KLDExecReadSQL(Plinth::TESqlManager& mgr, dao::CExecResult& result, const std::string& sql);
// Runs a statement that returns no rows on a session of its own.
int KLDExecWriteSQL(const std::string& sql);

// The process's message handler, bound to the data manager on first use;
// null while binding fails (a later call tries again).
BasicMessageHandler* getMessageHandler();

// A notice to one client process (handle 0: to every process of that id in
// the local message proxy; 0xFFFFFFFF: nothing is sent).
void PrivateSendNotifyMsgToClient(const std::string& info, uint16_t procId, uint32_t procHandle, uint32_t errorCode);
void SendNotifyMsgToClient(const std::string& info, uint32_t errorCode, const AsnKLDQueryClientHandle* handle);
void SendNotifyMsgToClient(uint32_t procHandle, const std::string& info, uint32_t errorCode);

// Reads an XML file into paras: the number of elements read, -1 on failure.
int ParseXmlFile(const std::string& path, Plinth::CParaSet& paras);
// Reads node's subtree into paras: the number of element nodes in it.
int countChildElements(const XERCES_CPP_NAMESPACE::DOMNode* node, Plinth::CParaSet& paras);

// Removes the spaces at both ends (only ' ').
std::string TrimSpaces(const std::string& text);
// Removes every occurrence of what from text.
std::string RemoveAll(const std::string& text, const std::string& what);

}  // namespace Questor
