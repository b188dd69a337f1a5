#include "lyrexadapterpublic.h"

#include <ace/OS_NS_stdio.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "LyrexAppProxy4Zeto.h"
#include "TELyrexAdapterFuncMgr.h"
#include "UserCfg.h"
#include "VUDOFilePath.h"
#include "ZetoCfgFileName.h"
#include "ZetoProcess.h"
#include "ZetoReg.h"
#include "lyrexadaptermgr.h"
#include "lyrexadaptertrace.h"
#include "qx4message.h"
#include "qx5adapter.h"
#include "tl1protocolmgr.h"

namespace {

std::atomic<TELyrexCommuMgrProxy*> g_commuProxy{nullptr};

std::vector<LyrexAdapter::VersionRange> g_osp, g_ospEncrypt, g_lct;

std::atomic<int> g_qx5Mode{0};
std::atomic<bool> g_qx5ModeSet{false};
std::atomic<int> g_qx5CtrlFlag{0};

bool InRanges(const std::vector<LyrexAdapter::VersionRange>& ranges, unsigned long v) {
  for (const auto& r : ranges)
    if (r.first <= v && v <= r.second) return true;
  return false;
}

bool ReadHexKey(const std::string& key, const std::string& file, uint64_t& out) {
  char buf[513] = {0};
  int len = sizeof(buf);
  if (ZetoGetRegString(key.c_str(), buf, len, file.c_str()) != 1) return false;
  out = std::strtoull(buf, nullptr, 16);  // "0x" is accepted; not a number gives 0
  return true;
}

std::string Indexed(const char* base, int i) { return std::string(base) + "_" + std::to_string(i); }

}  // namespace

TELyrexCommuMgrProxy::TELyrexCommuMgrProxy() { g_commuProxy.store(this); }

TELyrexCommuMgrProxy::~TELyrexCommuMgrProxy() {
  TELyrexCommuMgrProxy* self = this;
  g_commuProxy.compare_exchange_strong(self, nullptr);
}

TELyrexCommuMgrProxy* TELyrexCommuMgrProxy::Instance() {
  TELyrexCommuMgrProxy* p = g_commuProxy.load();
  if (p == nullptr) ACE_OS::printf("ASSERT: the %s Instance is nullptr!\n", "TELyrexCommuMgrProxy");
  return p;
}

bool GetAllQxRegRptCmd(unsigned short protocolType, std::list<unsigned short>& codes) {
  codes.clear();
  if (protocolType == 4) {
    TEQx4ProtocolAdapter::Instance()->GetAllRegRptCmd(codes);
    return true;
  }
  if (protocolType == 5) {
    TEQx5ProtocolAdapter::Instance()->GetAllRegRptCmd(codes);
    return true;
  }
  LyrexAdapterTrace(3, "GetAllQxRegRptCmd, inputpara error, nProtolType=%d", protocolType);
  return false;
}

bool GetAllTL1RegRptCmd(std::list<std::string>& commands) {
  commands.clear();
  ZetoTL1ProtocolAdapter::Instance()->GetAllRegRptCmd(commands);
  return true;
}

bool ZetoIsOspNeVersion(unsigned long v) {
  return InRanges(g_osp, v) || TELyrexAdapterFuncMgr::Instance()->IsFunctionSupport(0xC0DD, v);
}
bool ZetoIsOspEncryptNeVersion(unsigned long v) {
  return InRanges(g_ospEncrypt, v) || TELyrexAdapterFuncMgr::Instance()->IsFunctionSupport(0xC0DE, v);
}
bool ZetoIsSupportLct(unsigned long v) {
  return InRanges(g_lct, v) || TELyrexAdapterFuncMgr::Instance()->IsFunctionSupport(0xC0DF, v);
}

namespace {
unsigned long NeVersion(unsigned long neId) {
  unsigned long v = 0;
  LyrexAppProxy4Zeto* p = LyrexAppProxy4Zeto::Instance();
  if (p == nullptr || !p->GetNEVersion(v, neId)) return 0;
  return v;
}
}  // namespace

bool ZetoIsOspVersion(unsigned long neId) { return ZetoIsOspNeVersion(NeVersion(neId)); }
bool ZetoIsOspEncryptVersion(unsigned long neId) { return ZetoIsOspEncryptNeVersion(NeVersion(neId)); }

namespace LyrexAdapter {

void LoadNeVersionRules() {
  g_osp.clear();
  g_ospEncrypt.clear();
  g_lct.clear();
  if (VUDO_util::GetZETOEnvironment().empty()) {
    LyrexAdapterTrace(3, "Get envionment variable ZETO_ROOT fail!");
    return;
  }
  const std::string file = VUDO_util::GetCoreFile("osplct.cfg");
  int n = 0;
  if (ZetoGetRegInt("nOspVersionInfoPairNum", n, file.c_str()) == 1 && n >= 0) {
    for (int i = 0; i <= n; ++i) {
      uint64_t b = 0, e = 0, eb = 0;
      if (!ReadHexKey(Indexed("OspVerBegin", i), file, b) || !ReadHexKey(Indexed("OspVerEnd", i), file, e) ||
          !ReadHexKey(Indexed("OspEncryptVerBegin", i), file, eb))
        continue;
      g_osp.emplace_back(b, e);
      g_ospEncrypt.emplace_back(eb, e);
    }
  }
  int lct = 0;
  if (ZetoGetRegInt("bLCT", lct, ZetoGetCfgFileName()) != 1 || lct == 0) return;
  int m = 0;
  if (ZetoGetRegInt("nLctVersionInfoPairNum", m, file.c_str()) != 1 || m <= 0) return;
  for (int i = 0; i <= m; ++i) {
    uint64_t b = 0, e = 0, eb = 0;
    if (!ReadHexKey(Indexed("LctVerBegin", i), file, b) || !ReadHexKey(Indexed("LctVerEnd", i), file, e) ||
        !ReadHexKey(Indexed("LctEncryptVerBegin", i), file, eb))
      continue;
    g_lct.emplace_back(b, e);
  }
}

std::vector<VersionRange> GetOspVersionRanges() { return g_osp; }
std::vector<VersionRange> GetOspEncryptVersionRanges() { return g_ospEncrypt; }
std::vector<VersionRange> GetLctVersionRanges() { return g_lct; }

bool SetQx5MsgRegMode(int mode) {
  static std::mutex setLock;  // one setting at a time; the mode itself is read lock-free
  std::lock_guard<std::mutex> guard(setLock);
  if (g_qx5ModeSet.load()) {
    const int current = g_qx5Mode.load();
    if (current == mode) {
      LyrexAdapterTrace(2, "SetQx5MsgRegExMode same as current mode:%d", current);
      return true;
    }
    LyrexAdapterTrace(2, "SetQx5MsgRegExMode not support set repeat, current:%d, input:%d", current, mode);
    return false;
  }
  const int proc = static_cast<int>(ZetoGetProcId() & 0xFFFFu);
  int stored = mode;
  if (mode == 1 && proc == 178) {
    LyrexAdapterTrace(2, "SetQx5MsgRegExMode EmlPubService use mode %d", 0);
    stored = 0;
  } else if (mode == 2 && proc != 164 && proc != 165) {
    LyrexAdapterTrace(2, "SetQx5MsgRegExMode SBI Client mode not support by proc:%d", proc);
    return false;
  } else if (mode != 0 && mode != 1 && mode != 2) {
    return false;  // unknown mode: nothing stored, the mode stays unset
  }
  g_qx5Mode.store(stored);
  g_qx5ModeSet.store(true);
  LyrexAdapterTrace(2, "SetQx5MsgRegExMode, proc:%d, set mode:%d", proc, stored);
  return true;
}
int GetQx5MsgRegMode() { return g_qx5Mode.load(); }

bool SetQx5MsgRegExMode() {
  const unsigned proc = ZetoGetProcId() & 0xFFFFu;
  int mode = 1;
  if (proc == 178) mode = 0;
  if (proc == 164 || proc == 165) mode = 2;
  const bool ok = SetQx5MsgRegMode(mode);
  LyrexAdapterTrace(2, "SetQx5MsgRegExMode, proc:%d, mode:%d", static_cast<int>(proc), g_qx5Mode.load());
  return ok;
}
bool SetQx5MsgRegNormal() { return SetQx5MsgRegMode(0); }
bool IsQx5MsgRegNormal() { return g_qx5Mode.load() == 0; }
bool IsQx5MsgRegExMode() {
  const int m = g_qx5Mode.load();
  return m == 1 || m == 2;
}
int GetQx5CtrlFlag() { return g_qx5CtrlFlag.load(); }
void SetQx5CtrlFlag(int value) { g_qx5CtrlFlag.store(value); }
void ResetQx5MsgRegMode() {
  g_qx5Mode.store(0);
  g_qx5ModeSet.store(false);
}

int TransGetCfgParam(const std::string& section, const std::list<std::string>& names,
                     std::map<std::string, std::string>& values) {
  std::list<UserCfgName2Value> pairs;
  const int rc = Plinth::GetUserCfgInfoList(section, names, pairs);
  if (rc != 0) return rc;
  values.clear();
  for (const auto& p : pairs) values[p.strItemName] = p.strItemValue;
  return 0;
}

bool TransGetCfgParamInt(const std::map<std::string, std::string>& values, const std::string& key, int& out) {
  auto it = values.find(key);
  if (it == values.end() || it->second.empty()) return false;
  out = std::atoi(it->second.c_str());
  return true;
}

bool TransGetCfgParamString(const std::map<std::string, std::string>& values, const std::string& key,
                            std::string& out) {
  auto it = values.find(key);
  if (it == values.end()) return false;
  out = it->second;
  return true;
}

}  // namespace LyrexAdapter
