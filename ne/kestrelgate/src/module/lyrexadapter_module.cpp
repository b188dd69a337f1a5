#include "lyrexadapter_module.h"

#include <ace/Guard_T.h>
#include <ace/Thread_Mutex.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>

#include "TEAsyncIOMgr.h"
#include "TESensitiveCmdList.h"
#include "VUDOModuleFile.h"
#include "VUDOPath.h"
#include "VUDOTrace.h"
#include "ZetoAdapter.h"
#include "ZetoCfgFileName.h"
#include "ZetoProcess.h"
#include "ZetoReg.h"
#include "lyrexadapterpublic.h"
#include "lyrexadaptertrace.h"
#include "lyrexprotocolmgr.h"
#include "tl1protocolmgr.h"
#include "tl1tool.h"

namespace LyrexAdapter {

bool g_bEnableLyrexadapterTest = false;
bool g_bEnableHandleMessageThrd = true;
bool g_bEnableSMP = false;
bool g_bEnableHandleRptMsgThrd = true;
bool g_bNoNeLogin = false;
bool g_bDisconnectCleanBuffer = true;
bool g_bNoLoopback = false;
bool g_bNoApplyNMID = false;
int g_nQxDataCompressLimitLen = 4096;
int g_nMsgHandleMode = 1;
int g_nGneSendTimeoutMs = 30000;
int g_nGneSendQueueKB = 4096;
int g_nQxPartialMsgMax = 64;
int g_nQxPartialKBMax = 1024;
int g_nTL1PartialMsgMax = 64;
int g_nTL1PartialKBMax = 1024;
int g_nQxUnknownNeMax = 1024;
int g_nQxUnknownNeIdleSec = 300;
int g_nNmRecycleTestTimeInterval = 36;
int g_nNmRecycleTimeoutCount = 5;
int g_nMaxQxRspMsgSize = 3000;
bool g_bEnableAdapterLog = true;
bool g_bEnableAdapterPrint = false;
int g_nTraceQxDataMaxLength = 500;
int g_nOnSocketDelayFlagWithReason = 0;
bool g_bEnableFastDCNDetectFlag = true;
std::atomic<uint32_t> g_ulPrintNEQxAck{0};

void ResetSettings() {
  g_bEnableLyrexadapterTest = false;
  g_bEnableHandleMessageThrd = true;
  g_bEnableSMP = false;
  g_bEnableHandleRptMsgThrd = true;
  g_bNoNeLogin = false;
  g_bDisconnectCleanBuffer = true;
  g_bNoLoopback = false;
  g_bNoApplyNMID = false;
  g_nQxDataCompressLimitLen = 4096;
  g_nMsgHandleMode = 1;
  g_nGneSendTimeoutMs = 30000;
  g_nGneSendQueueKB = 4096;
  g_nQxPartialMsgMax = 64;
  g_nQxPartialKBMax = 1024;
  g_nTL1PartialMsgMax = 64;
  g_nTL1PartialKBMax = 1024;
  g_nQxUnknownNeMax = 1024;
  g_nQxUnknownNeIdleSec = 300;
  g_nNmRecycleTestTimeInterval = 36;
  g_nNmRecycleTimeoutCount = 5;
  g_nMaxQxRspMsgSize = 3000;
  g_bEnableAdapterLog = true;
  g_bEnableAdapterPrint = false;
  g_nTraceQxDataMaxLength = 500;
  g_nOnSocketDelayFlagWithReason = 0;
  g_bEnableFastDCNDetectFlag = true;
  g_ulPrintNEQxAck = 0;
}

uint32_t ParsePrintNEQxAck(const std::string& text) {
  if (text.empty()) return 0;
  int a = 0, b = 0;
  if (std::sscanf(text.c_str(), "%d-%d", &a, &b) < 1) {
    VUDO_util::GetDefaultDebugInterface()->Trace(3, "file:%s:%d,%s", "lyrexadapter_module", 94,
                                                 "sscanf PrintNEQxAck");
    a = b = 0;
  }
  // A negative number counts as a large one.
  if (static_cast<unsigned>(a) > 65535u || static_cast<unsigned>(b) > 65535u) a = b = 0;
  LyrexAdapterTrace(2, "PrintNEQxAck:%s, get NEID:%d-%d", text.c_str(), a, b);
  return (a != 0 && b != 0) ? static_cast<uint32_t>(a) * 65536u + static_cast<uint32_t>(b) : 0;
}

TEStrTokenizer::TEStrTokenizer(char* text, const std::string& delimiters, const std::string& overwrite)
    : m_pText(text), m_nLen(text ? std::strlen(text) : 0), m_strDelim(delimiters), m_strOverwrite(overwrite) {}

char* TEStrTokenizer::Next() {
  if (m_pText == nullptr) return nullptr;
  while (m_nPos < m_nLen && m_strDelim.find(m_pText[m_nPos]) != std::string::npos) ++m_nPos;
  if (m_nPos >= m_nLen) {
    m_nPos = 0;
    return nullptr;
  }
  char* start = m_pText + m_nPos;
  while (m_nPos < m_nLen && m_strDelim.find(m_pText[m_nPos]) == std::string::npos) ++m_nPos;
  if (m_nPos < m_nLen) {
    const size_t d = m_strDelim.find(m_pText[m_nPos]);
    if (d < m_strOverwrite.size() && m_strOverwrite[d] == '1') m_pText[m_nPos] = '\0';
    ++m_nPos;
  }
  return start;
}

namespace {

// Guards the reading of the adapter test switch; made when the library is
// loaded.
ACE_Thread_Mutex g_moduleMutex;

bool ReadInt(const char* key, int& value, const std::string& file) {
  return ZetoGetRegInt(key, value, file.c_str()) == 1;
}

void ReadEmsSettings(const std::string& ems) {
  int v = 0;
  if (ReadInt("bEnableHandleMessageThrd", v, ems)) g_bEnableHandleMessageThrd = v != 0;
  if (ReadInt("bEnableSMP", v, ems)) g_bEnableSMP = v != 0;
  if (ReadInt("bEnableHandleRptMsgThrd", v, ems)) g_bEnableHandleRptMsgThrd = v != 0;
  if (ReadInt("bNoNeLogin", v, ems)) g_bNoNeLogin = v != 0;
  if (ReadInt("bDisconnectCleanBuffer", v, ems)) g_bDisconnectCleanBuffer = v != 0;
  LyrexAdapterTrace(3, "g_bDisconnectCleanBuffer=%d", g_bDisconnectCleanBuffer ? 1 : 0);
  if (ReadInt("bNoLoopback", v, ems)) g_bNoLoopback = v != 0;
  if (ReadInt("bNoApplyNMID", v, ems)) g_bNoApplyNMID = v != 0;
  if (ReadInt("nQxDataCompressLimitLen", v, ems)) g_nQxDataCompressLimitLen = v > 0 ? v * 1024 : 0;
  if (ReadInt("MsgHandleMode", v, ems)) g_nMsgHandleMode = v;
  LyrexAdapterTrace(3, "g_nMsgHandleMode=%d", g_nMsgHandleMode);
  if (ReadInt("nGneSendTimeoutMs", v, ems) && v > 0) g_nGneSendTimeoutMs = v;
  if (ReadInt("nGneSendQueueKB", v, ems) && v > 0) g_nGneSendQueueKB = v;
  if (ReadInt("nQxPartialMsgMax", v, ems) && v > 0) g_nQxPartialMsgMax = v;
  if (ReadInt("nQxPartialKBMax", v, ems) && v > 0) g_nQxPartialKBMax = std::max(v, 256);
  if (ReadInt("nTL1PartialMsgMax", v, ems) && v > 0) g_nTL1PartialMsgMax = v;
  if (ReadInt("nTL1PartialKBMax", v, ems) && v > 0) g_nTL1PartialKBMax = std::max(v, 256);
  if (ReadInt("nQxUnknownNeMax", v, ems) && v > 0) g_nQxUnknownNeMax = v;
  if (ReadInt("nQxUnknownNeIdleSec", v, ems) && v > 0) g_nQxUnknownNeIdleSec = v;
}

void ReadTransSection() {
  static const std::list<std::string> kNames = {"MaxQxRspMsgSize",       "bEnableAdapterLog",   "bEnableAdapterPrint",
                                                "nTraceQxDataMaxLength", "nGNESocketDelayFlag", "Qx5MsgRegMode"};
  std::map<std::string, std::string> values;
  TransGetCfgParam("TRANS", kNames, values);  // without the section every key is absent
  int v = 0;
  if (TransGetCfgParamInt(values, "MaxQxRspMsgSize", v)) g_nMaxQxRspMsgSize = v > 2000 ? v : 2000;
  if (TransGetCfgParamInt(values, "bEnableAdapterLog", v)) g_bEnableAdapterLog = v != 0;
  if (TransGetCfgParamInt(values, "bEnableAdapterPrint", v)) g_bEnableAdapterPrint = v != 0;
  if (TransGetCfgParamInt(values, "nTraceQxDataMaxLength", v)) g_nTraceQxDataMaxLength = v;
  if (TransGetCfgParamInt(values, "nGNESocketDelayFlag", v) && v == 1) {
    g_nOnSocketDelayFlagWithReason = 1;
    LyrexAdapterTrace(2, "Check MODE g_nOnSocketDelayFlagWithReason: %d\n", g_nOnSocketDelayFlagWithReason);
  }
  const unsigned proc = ZetoGetProcId() & 0xFFFFu;
  if (proc == 4025 || proc == 4041 || proc == 164 || proc == 165) {
    if (!TransGetCfgParamInt(values, "Qx5MsgRegMode", v) || v > 0)
      SetQx5MsgRegExMode();
    else
      SetQx5MsgRegNormal();
  }
}

void ReadProcessTransFile() {
  std::string dir;
  const unsigned long rc = VUDO_util::GetProcessPath(dir);
  if (rc != 0) {
    LyrexAdapterTrace(3, "VUDO_util::GetProcessPath failed!%lu", rc);
    return;
  }
  std::string path = dir + "../../../etc/oss_cfg/trans/conf/";
  VUDO_util::ConvertAbsolutePath(path);
  if (!path.empty() && path.back() != '/') path += '/';
  path += VUDO_util::g_ProcName + ".cfg";
  int v = 0;
  if (ReadInt("bEnableFastDCNDetectFlag", v, path)) g_bEnableFastDCNDetectFlag = v > 0;
}

void ReadSettings() {
  std::string ems;
  bool emsKnown = false;
  {
    ACE_Guard<ACE_Thread_Mutex> lock(g_moduleMutex);
    emsKnown = VUDO_util::GetEmsCfgFile(ems) == 0;
    int v = 0;
    if (emsKnown && ReadInt("bEnableLyrexadapterTest", v, ems) && v > 0) g_bEnableLyrexadapterTest = true;
  }
  if (!emsKnown) return;  // every setting keeps its default
  ReadEmsSettings(ems);
  int v = 0;
  const char* procFile = ZetoGetCfgFileName();
  if (ReadInt("bEnableHandleRptMsgThrd", v, procFile))
    ZetoTL1ProtocolAdapter::Instance()->SetHandleRptMsgThrd(v != 0);
  std::string nemgr;
  if (VUDO_util::GetNemgrCfgFile(nemgr) != 0) {
    LyrexAdapterTrace(3, "ZetoLyrexadapInitFuncOption, VUDO_util::GetNemgrCfgFile failed.");
    return;
  }
  if (ReadInt("nNmRecycleTestTimeInterval", v, nemgr) && v > 0) g_nNmRecycleTestTimeInterval = v;
  if (ReadInt("nNmRecycleTimeoutCount", v, nemgr) && v > 0) g_nNmRecycleTimeoutCount = v;
  ReadTransSection();
  ReadProcessTransFile();
}

// Steps of start-up shared by the module object and LyrexAdapter::Init. The
// Qx print settings and no-print tables are read here; the rest of the Qx
// link layer (reactor, timers, Qx5 assembly) and the TL1 protocol manager
// start here once they are part of the adapter.
void StartUp(bool withAsyncIO, int* initFlag) {
  ReadSettings();
  TELyrexProtocolMgr::Instance()->Init();
  ZetoTL1ProtocolMgr::Instance()->Init();
  TESensitiveCmdList::Instance()->InitDefaultList();
  ZetoTool::init();
  // A host that never stops the module still ends the link layer's threads
  // before the process's static objects go.
  static const bool atExit = (std::atexit([] {
                                ZetoTL1ProtocolMgr::Destroy();
                                TELyrexProtocolMgr::Destroy();
                              }) == 0);
  (void)atExit;
  if (withAsyncIO && g_bDisconnectCleanBuffer) TEAsyncIOMgr::Instance()->CleanBuffer(0, true);
  RegisterTraceHexDataCBFunc(&LyrexAdapter::TraceHexData);
  if (initFlag != nullptr) *initFlag = 1;
  LoadNeVersionRules();
}

}  // namespace

void RereadAdapterTestSwitch() {
  std::string ems;
  if (VUDO_util::GetEmsCfgFile(ems) != 0) return;
  ACE_Guard<ACE_Thread_Mutex> lock(g_moduleMutex);
  int v = 0;
  if (ReadInt("bEnableLyrexadapterTest", v, ems) && v > 0) g_bEnableLyrexadapterTest = true;
}

int Init() {
  StartUp(false, nullptr);
  return 0;
}

}  // namespace LyrexAdapter

uint32_t LyrexGetPrintNEQxAckCfg() { return LyrexAdapter::g_ulPrintNEQxAck.load(); }

int KestrelgateModule::Init() {
  LyrexAdapter::StartUp(true, &m_nInitFlag);
  return 0;
}

int KestrelgateModule::Stop() {
  ZetoTL1ProtocolMgr::Instance();
  ZetoTL1ProtocolMgr::Destroy();
  ZetoTool::fini();
  TELyrexProtocolMgr::Instance();
  const int64_t result = TELyrexProtocolMgr::Destroy();
  m_nInitFlag = 0;
  return static_cast<int>(result);
}

namespace {
struct ModuleRegistrar {
  KestrelgateModule module;
  ModuleRegistrar() { ModuleMgr::Instance()->RegisterModule(&module); }
  ~ModuleRegistrar() { ModuleMgr::Instance()->UnregisterModule(&module); }
};
ModuleRegistrar& Registrar() {
  static ModuleRegistrar r;
  return r;
}
const bool g_registered = (Registrar(), true);
}  // namespace

KestrelgateModule* GetKestrelgateModule() { return &Registrar().module; }
