#include "ZetoTaskCreator.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>

#include "ZetoHostLog.h"
#include "ZetoTask.h"

namespace {
std::atomic<const ZetoAsnCodec*> g_codec{nullptr};
}

void ZetoSetAsnCodec(const ZetoAsnCodec* codec) { g_codec.store(codec); }
const ZetoAsnCodec* ZetoGetAsnCodec() { return g_codec.load(); }

ZetoTaskCreator* ZetoTaskCreator::Instance() {
  static ZetoTaskCreator* inst = new ZetoTaskCreator();
  return inst;
}

int ZetoTaskCreator::RegisterCmd(const CmdTableEntry& entry) {
  if (entry.m_ulCmdCode == 0 || entry.m_pfnHandler == nullptr || entry.m_ulTaskMgrId > 255) return -1;
  uint32_t code = static_cast<uint32_t>(entry.m_ulCmdCode);
  std::lock_guard<std::mutex> lock(m_mutex);
  Record& r = m_records[code];
  if (r.entry.m_pfnHandler != nullptr || r.raw != nullptr)
    ZetoHostLog(ZETO_HLOG_WARN, "taskmgr", "command 0x%x registered again; the later registration holds", code);
  r.entry = entry;
  r.raw = nullptr;
  return 0;
}

int ZetoTaskCreator::RegisterCmdTable(const CmdTableEntry* table) {
  if (table == nullptr) return 0;
  int n = 0;
  for (const CmdTableEntry* e = table; e->m_ulCmdCode != 0 || e->m_pfnHandler != nullptr || e->m_ulTaskMgrId != 0;
       ++e) {
    if (RegisterCmd(*e) == 0) ++n;
  }
  return n;
}

int ZetoTaskCreator::RegisterRawCmd(uint32_t cmdCode, uint8_t taskMgrId, ZetoGnlTaskFactoryFn taskFactory,
                                    ZetoRawCmdHandler fn) {
  if (cmdCode == 0 || fn == nullptr) return -1;
  std::lock_guard<std::mutex> lock(m_mutex);
  Record& r = m_records[cmdCode];
  r.entry = CmdTableEntry{};
  r.entry.m_ulTaskMgrId = taskMgrId;
  r.entry.m_ulCmdCode = cmdCode;
  r.entry.m_pfnCreateTask = taskFactory;
  r.raw = fn;
  return 0;
}

void ZetoTaskCreator::UnregisterCmd(uint32_t cmdCode, ZetoAsnCmdHandler handler) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_records.find(cmdCode);
  if (it == m_records.end()) return;
  if (handler != nullptr && it->second.entry.m_pfnHandler != handler) return;
  m_records.erase(it);
}

void ZetoTaskCreator::UnregisterCmdTable(const CmdTableEntry* table) {
  if (table == nullptr) return;
  for (const CmdTableEntry* e = table; e->m_ulCmdCode != 0 || e->m_pfnHandler != nullptr || e->m_ulTaskMgrId != 0;
       ++e)
    UnregisterCmd(static_cast<uint32_t>(e->m_ulCmdCode), e->m_pfnHandler);
}

bool ZetoTaskCreator::Find(uint32_t cmdCode, Record& out) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_records.find(cmdCode);
  if (it == m_records.end()) return false;
  out = it->second;
  return true;
}

std::string ZetoTaskCreator::ServingModule(uint32_t cmdCode) {
  Record r;
  if (!Find(cmdCode, r)) return "";
  const void* fn =
      r.raw != nullptr ? reinterpret_cast<const void*>(r.raw) : reinterpret_cast<const void*>(r.entry.m_pfnHandler);
  Dl_info info{};
  if (fn == nullptr || dladdr(fn, &info) == 0 || info.dli_fname == nullptr) return "";
  std::string file = info.dli_fname;
  const size_t slash = file.rfind('/');
  if (slash != std::string::npos) file.erase(0, slash + 1);
  if (file.size() <= 6 || file.compare(0, 3, "lib") != 0 || file.compare(file.size() - 3, 3, ".so") != 0) return "";
  return file.substr(3, file.size() - 6);
}

std::vector<std::pair<uint32_t, const void*>> ZetoTaskCreator::Registered() {
  std::vector<std::pair<uint32_t, const void*>> out;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    out.reserve(m_records.size());
    for (const auto& kv : m_records) {
      const Record& r = kv.second;
      const void* fn = r.raw != nullptr ? reinterpret_cast<const void*>(r.raw)
                                        : reinterpret_cast<const void*>(r.entry.m_pfnHandler);
      out.emplace_back(kv.first, fn);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

CRegisterAsnCmd_WhenLoadModule::CRegisterAsnCmd_WhenLoadModule(unsigned long cmdCode, ZetoAsnFactory reqFactory,
                                                               ZetoAsnFactory rspFactory, unsigned char taskMgrId,
                                                               ZetoGnlTaskFactoryFn taskFactory,
                                                               ZetoAsnCmdHandler handler, bool)
    : m_ulCmdCode(static_cast<uint32_t>(cmdCode)), m_pfnHandler(handler) {
  CmdTableEntry e{};
  e.m_ulTaskMgrId = taskMgrId;
  e.m_ulCmdCode = cmdCode;
  e.m_pfnCreateTask = taskFactory;
  e.m_pfnCreateReq = reqFactory;
  e.m_pfnCreateRsp = rspFactory;
  e.m_pfnHandler = handler;
  if (ZetoTaskCreator::Instance()->RegisterCmd(e) != 0)
    ZetoHostLog(ZETO_HLOG_ERROR, "taskmgr", "command 0x%lx not registered (no code or no handler)", cmdCode);
}

// The registration ends with the object, so that an unloaded library leaves no
// handler behind.
CRegisterAsnCmd_WhenLoadModule::~CRegisterAsnCmd_WhenLoadModule() {
  ZetoTaskCreator::Instance()->UnregisterCmd(m_ulCmdCode, m_pfnHandler);
}

TEAutoRegisterTask::TEAutoRegisterTask(const TETaskHandlerStru* table) : m_pTable(table) {
  ZetoTaskCreator::Instance()->RegisterCmdTable(table);
}

TEAutoRegisterTask::~TEAutoRegisterTask() { ZetoTaskCreator::Instance()->UnregisterCmdTable(m_pTable); }

ZetoGnlTask* CreateTETask(ZetoTaskMgr* mgr) { return new ZetoGnlTask(mgr, "TETask"); }
