/*
 * Gives the query engine its helpers for SQL, client notices and XML parameters. A notice goes
 * from the SendNotifyMsgToClient overloads through one private function to the shared message
 * handler, which is bound to the data manager on first use and then kept. ParseXmlFile builds a
 * DOM tree and countChildElements copies it into a nested parameter set, with the string helpers
 * cleaning its text. SQL failures are traced and returned as codes, where 0 means success.
 */
#include "questorutils.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>

#include "BasicDataMgr.h"
#include "DaoSession.h"
#include "LocationInfo.h"
#include "LogProcess.h"
#include "LogTrace.h"
#include "MessageHandlers.h"
#include "PlinthTrace.h"
#include "XMLPlatformInit.h"

namespace Questor {

namespace {

// The holder of the message handler, made once under the first mutex; the
// handler and the data manager are bound under the second.
class CMessageHandlerHolder {
 public:
  BasicMessageHandler* getMessageHandler();
};

std::mutex g_holderMutex;
std::mutex g_bindMutex;
std::atomic<CMessageHandlerHolder*> g_pHolder{nullptr};
std::atomic<BasicMessageHandler*> g_pHandler{nullptr};
std::atomic<BasicDataMgr*> g_pDataMgr{nullptr};

// A failed initialisation is not kept; the next call tries again.
BasicMessageHandler* CMessageHandlerHolder::getMessageHandler() {
  if (BasicMessageHandler* bound = g_pHandler.load()) return bound;
  std::lock_guard<std::mutex> lock(g_bindMutex);
  if (BasicMessageHandler* bound = g_pHandler.load()) return bound;
  BasicDataMgr* dataMgr = BasicDataMgr::getInstance();
  if (dataMgr == nullptr || dataMgr->InitEnv(250, 10) != 0) return nullptr;
  BasicMessageHandler* handler = BasicMessageHandler::getInstance();
  if (handler == nullptr) return nullptr;
  handler->BindToDataMgr(dataMgr);
  g_pDataMgr = dataMgr;
  // Stored last: readers outside the mutex test g_pHandler alone, so a non-null value must mean
  // that the binding is finished.
  g_pHandler = handler;
  return handler;
}

std::string Transcode(const XMLCh* text) {
  if (text == nullptr) return std::string();
  char* c = xercesc::XMLString::transcode(text);
  std::string out = c != nullptr ? c : "";
  xercesc::XMLString::release(&c);
  return out;
}

}  // namespace

int KLDExecReadSQL(Plinth::TESqlManager& mgr, dao::CExecResult& result, const std::string& sql) {
  _TraceFunction trace(LocationInfo("questorutils", "KLDExecReadSQL", 119));
  std::string text = sql;
  int64_t rc = mgr.ExecSql(text, result);
  if (rc != 0)
    Plinth::TraceError(static_cast<uint64_t>(rc), "[KLDExecReadSQL] failed. iret = %ul", static_cast<unsigned>(rc));
  return static_cast<int>(rc);
}

// The first snprintf measures and the second writes: table T with values 1, 'a' gives 31
// characters. Both texts go in as they are, so the caller quotes the values.
std::string InsertValuesSql(const std::string& table, const std::string& values) {
  static const char* const kFmt = "insert into %s values ( %s )";
  const int n = std::snprintf(nullptr, 0, kFmt, table.c_str(), values.c_str());
  if (n <= 0) return std::string();
  std::string sql(static_cast<size_t>(n), '\0');
  std::snprintf(&sql[0], sql.size() + 1, kFmt, table.c_str(), values.c_str());
  return sql;
}

int KLDExecWriteSQL(const std::string& sql) {
  _TraceFunction trace(LocationInfo("questorutils", "KLDExecWriteSQL", 100));
  std::string text = sql;
  int64_t rc;
  {
    Plinth::TESqlManager mgr(nullptr);  // a session of its own, closed with it
    rc = mgr.ExecSql(text);
  }
  if (rc != 0)
    Plinth::TraceError(static_cast<uint64_t>(rc), "[KLDExecWriteSQL] failed. iret = %ul.", static_cast<unsigned>(rc));
  return static_cast<int>(rc);
}

BasicMessageHandler* getMessageHandler() {
  if (g_pHolder.load() == nullptr) {
    std::lock_guard<std::mutex> lock(g_holderMutex);
    if (g_pHolder.load() == nullptr) g_pHolder = new CMessageHandlerHolder();
  }
  return g_pHolder.load()->getMessageHandler();
}

void PrivateSendNotifyMsgToClient(const std::string& info, uint16_t procId, uint32_t procHandle, uint32_t errorCode) {
  // The handle picks the route: 0xFFFFFFFF sends nothing, 0 broadcasts to procId, and another
  // value such as 7 addresses that one process.
  if (procHandle == 0xFFFFFFFFu) return;
  BasicMessageHandler* handler = getMessageHandler();
  if (handler == nullptr) {
    Plinth::Trace("%s", "[PrivateSendNotifyMsgToClient] getMessageHandler() return nullptr");
    return;
  }
  AsnGdmIfNotifyMessage msg;
  // Widened from unsigned, so 0xFFFFFFFF is sent as 4294967295 and not as -1.
  msg.iErrorCode = static_cast<long long>(errorCode);
  msg.iLevel = 0;
  msg.iDevType = -1;
  msg.strInfo = info;
  if (procHandle != 0)
    handler->SendDFWAsynMsg(kCmdNotifyClient, procId, static_cast<uint16_t>(procHandle & 0xFFFFu), msg, 0);
  else
    handler->SendDFWBCMsgInLocalMDP(kCmdNotifyClient, msg, procId, 0);
}

void SendNotifyMsgToClient(const std::string& info, uint32_t errorCode, const AsnKLDQueryClientHandle* handle) {
  if (handle == nullptr) return;
  // A handle of -1 turns into 0xFFFFFFFF here, the value for which nothing is sent.
  PrivateSendNotifyMsgToClient(info, static_cast<uint16_t>(static_cast<long long>(handle->iProcID)),
                               static_cast<uint32_t>(static_cast<long long>(handle->iProcHandle)), errorCode);
}

void SendNotifyMsgToClient(uint32_t procHandle, const std::string& info, uint32_t errorCode) {
  PrivateSendNotifyMsgToClient(info, kClientProcType, procHandle, errorCode);
}

// Returns the number of elements in the file, or -1, in which case paras is left as it was. The
// set is not cleared first, so entries already in it stay unless they are overwritten.
int ParseXmlFile(const std::string& path, Plinth::CParaSet& paras) {
  _TraceFunction trace(LocationInfo("questorutils", "ParseXmlFile", 257));
  // fgMemoryManager, used below, is set by the platform's initialisation, so this has to come
  // first.
  if (!ZETOcommon::XMLPlatformInit()) return -1;
  // Exceptions of the XML library, here and in the parse, reach the caller.
  std::unique_ptr<xercesc::XercesDOMParser> parser(
      new xercesc::XercesDOMParser(nullptr, xercesc::XMLPlatformUtils::fgMemoryManager));
  if (parser == nullptr) {
    Plinth::Trace("%s", "xml parser is null.");
    return -1;
  }
  parser->setValidationScheme(xercesc::XercesDOMParser::Val_Never);
  parser->setDoNamespaces(true);
  parser->setDoSchema(true);
  parser->setLoadExternalDTD(false);
  parser->parse(path.c_str());
  xercesc::DOMDocument* doc = parser->getDocument();
  if (doc == nullptr || doc->getDocumentElement() == nullptr || parser->getErrorCount() != 0) {
    Plinth::Trace("%s", "cDomDocument is null.");
    return -1;
  }
  // The parser owns the document, so the tree is walked while the parser lives; paras receives
  // copies.
  return countChildElements(doc->getDocumentElement(), paras);
}

// Counts the elements at and below the node: an element a that holds two b elements gives 3, with
// both b under the same key inside the set of a. The count is thus not the number of keys.
int countChildElements(const xercesc::DOMNode* node, Plinth::CParaSet& paras) {
  _TraceFunction trace(LocationInfo("questorutils", "countChildElements", 208));
  if (node == nullptr) return 0;
  int count = 0;
  Plinth::CParaSet* childParas = nullptr;
  switch (node->getNodeType()) {
    case xercesc::DOMNode::ELEMENT_NODE: {
      std::string name = Transcode(node->getNodeName());
      const xercesc::DOMNamedNodeMap* attrs = node->getAttributes();
      if (attrs != nullptr) {
        for (XMLSize_t i = 0; i < attrs->getLength(); ++i) {
          const xercesc::DOMNode* attr = attrs->item(i);
          if (attr == nullptr) {
            LogProcess::Warn("!pAttributeNode", LocationInfo("questorutils", "countChildElements", 228));
            continue;
          }
          paras[name][Transcode(attr->getNodeName())] = Transcode(attr->getNodeValue());
        }
      }
      count = 1;
      childParas = &paras[name];
      break;
    }
    case xercesc::DOMNode::TEXT_NODE: {
      // Newlines go before the trim, so plain indentation ends up empty and is skipped; tabs and
      // inner spaces stay. A later text of the same parent replaces an earlier one.
      std::string text = TrimSpaces(RemoveAll(Transcode(node->getNodeValue()), "\n"));
      if (!text.empty()) paras["#text"] = text;
      return 0;
    }
    default:
      childParas = &paras[""];
      break;
  }
  for (const xercesc::DOMNode* c = node->getFirstChild(); c != nullptr; c = c->getNextSibling())
    count += countChildElements(c, *childParas);
  return count;
}

std::string TrimSpaces(const std::string& text) {
  size_t b = text.find_first_not_of(' ');
  if (b == std::string::npos) return std::string();
  size_t e = text.find_last_not_of(' ');
  return text.substr(b, e - b + 1);
}

std::string RemoveAll(const std::string& text, const std::string& what) {
  // An empty `what` would match at the same place for ever in the loop below, so the text is
  // returned early.
  if (text.empty() || what.empty()) return text;
  std::string out;
  size_t from = 0;
  // Matches are taken from left to right and the result is not searched again: removing ab from
  // aabb leaves ab.
  for (size_t pos; (pos = text.find(what, from)) != std::string::npos; from = pos + what.size())
    out.append(text, from, pos - from);
  out.append(text, from, std::string::npos);
  return out;
}

}  // namespace Questor
