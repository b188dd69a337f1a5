// Operation-log records of released addresses and of deleted fibres, and
// the UUID texts of new links.
#include <ace/UUID.h>

#include <algorithm>
#include <list>
#include <memory>
#include <mutex>

#include "AsnFiberPortIp.h"
#include "FiberDebug.h"
#include "FiberOperLog.h"
#include "PlinthOperLog.h"
#include "TNFiberAdapter.h"
#include "VUDOText.h"
#include "ZETOaudit.h"
#include "ZetoRes.h"

using ns_utilmib::TELinkweave;

TEFiberLog::TEFiberLog(const asnfiber::AsnReleasePreAllotIpReq& req, const std::list<std::string>& notReleased) {
  m_strModuleName = FiberLangRes::GetResStr("FIBER_MODULE_NAME");
  std::string released;
  std::string kept;
  for (const asnfiber::AsnIPPortInfo& p : req.olstPortIp) {
    const std::string ip = VUDO_util::TEIP2Str(static_cast<uint32_t>(p.portIp.Value()));
    const bool notDone = std::find(notReleased.begin(), notReleased.end(), ip) != notReleased.end();
    (notDone ? kept : released) += ip + ",";
  }
  if (!released.empty()) {
    released.pop_back();
    m_strObjName += FiberLangRes::GetResStr("SUCEED_RELEASE_IPLIST") + released + "\n";
  }
  if (!kept.empty()) {
    kept.pop_back();
    m_strObjName += FiberLangRes::GetResStr("FAILED_RELEASE_IPLIST") + kept;
  }
}

void WriteDeleteFiberLog(const std::list<std::pair<TELinkweave, TESingleReturn>>& fibers, uint64_t cmdCode,
                         uint32_t kind, uint32_t clientIP, uint32_t userID, bool cancelled) {
  TNAdapterGuard guard;
  // The entries of one operation reach the database together, under the
  // caller found once.
  ZETOaudit::CWriteBatch batch;
  Plinth::OperLogCallerScope caller;
  for (const auto& pair : fibers) {
    const TELinkweave& f = pair.first;
    TEFiberLog log(f.GetSrcPort(), f.GetSnkPort(), f.m_strName, "", "");
    if (cancelled) {
      const char* text = ZetoGetResString("FIBER_CANCEL_DELETE");
      log.PrependText(text != nullptr && *text != '\0' ? text : "Cancel Delete");
    }
    log.WriteOperationLog(cmdCode, clientIP, userID, static_cast<uint32_t>(pair.second.m_ulResult), 0, kind);
  }
}

std::string GenerateUUID() {
  // One generator for the process: its start reads the host's interfaces.
  static ACE_Utils::UUID_Generator* generator = [] {
    auto* g = new ACE_Utils::UUID_Generator();
    g->init();
    return g;
  }();
  static std::mutex mutex;
  std::unique_ptr<ACE_Utils::UUID> uuid;
  {
    std::lock_guard<std::mutex> lock(mutex);
    uuid.reset(generator->generate_UUID(0x0001, 0x80));
  }
  if (!uuid) return std::string();
  const ACE_CString* text = uuid->to_string();
  return text != nullptr ? std::string(text->c_str()) : std::string();
}
