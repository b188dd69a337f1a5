// The Qx link layer manager: print settings and no-print command tables.
#include "lyrexprotocolmgr.h"

#include <ace/Guard_T.h>
#include <ace/Object_Manager.h>
#include <ace/Recursive_Thread_Mutex.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <new>
#include <shared_mutex>

#include "TESensitiveCmdList.h"
#include "VUDOPath.h"
#include "VUDOTrace.h"
#include "ZetoReg.h"
#include "lyrexadapter_module.h"
#include "lyrexadapterpublic.h"
#include "lyrexadaptertrace.h"
#include "qx5adapter.h"
#include "qx5snregistry.h"
#include "qxframing.h"
#include "qxpacket.h"
#include "securec.h"

TELyrexProtocolMgrImpl_* TELyrexProtocolMgrImpl_::m_pInstance = nullptr;

namespace {

constexpr uint16_t kQx4DcnTest = 0xFDDD;
constexpr uint16_t kQx5DcnTest = 0x6110;
const uint16_t kQx4Codes[] = {0x4001, 0x4004, 0x4006};
const uint16_t kQx5Codes[] = {
    0x6101, 0x6102, 0x6105, 0x6108, 0x6109, 0x6122, 0x6123, 0x6126, 0x6129, 0x612A, 0x6149, 0x614A, 0x614C, 0x614F,
    0x6A21, 0x6A29, 0x6A38, 0x6A3A, 0x6A3B, 0x6A4E, 0x6A64, 0x6AA4, 0x6AA9, 0x6AAA, 0x6AAB, 0x6AAC, 0x6AAD, 0x6B5C,
    0x6B5D, 0x6B65, 0x6B66, 0x6B9A, 0x6C95, 0x6C96, 0x6D01, 0x7797, 0x7E64, 0x7E65, 0x7F67, 0x7F68, 0x8253, 0x8254,
    0x84D4, 0x84D5, 0x8729, 0x8751, 0x8752, 0x8DAE, 0x8DAF, 0x8DD2, 0x8DD3, 0x8E07, 0x8E08, 0x8E13, 0x8E14, 0x8EB3,
    0x8EB5, 0x8FA8, 0x9170, 0x9171, 0x917D, 0x917E, 0x917F, 0x9183, 0x9184, 0x93AC, 0x9459, 0x9467, 0x9542, 0x9543,
    0x98C0, 0x98C1, 0x9A00, 0x9AB7, 0x9AB8, 0x9AB9, 0x9ABA, 0x9D33, 0x9D34, 0xA2C5, 0xA2C6, 0xA2C7, 0xA2C8, 0xB010,
    0xB011, 0xB013, 0xB021, 0xB093, 0xB094, 0xB19E, 0xB19F, 0xB2A4, 0xB2A5, 0xB2BE, 0xB2CA};
static_assert(sizeof(kQx5Codes) / sizeof(kQx5Codes[0]) == 95, "95 built-in Qx5 codes");

// The comma-separated pieces of a list (the module's tokenizer: empty pieces
// give none); `codes` reads each as a decimal number up to its comma.
std::vector<std::string> Names(std::string text) {
  std::vector<std::string> out;
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back('\0');
  LyrexAdapter::TEStrTokenizer tok(buf.data(), ",", "1");
  for (char* t = tok.Next(); t != nullptr; t = tok.Next()) out.emplace_back(t);
  return out;
}

std::vector<uint16_t> Codes(const std::string& text) {
  std::vector<uint16_t> out;
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back('\0');
  LyrexAdapter::TEStrTokenizer tok(buf.data(), ",", "0");
  for (char* t = tok.Next(); t != nullptr; t = tok.Next())
    out.push_back(static_cast<uint16_t>(std::strtoul(t, nullptr, 10) & 0xFFFFu));
  return out;
}

// A key of the configuration file into a cleared 1024-byte buffer.
bool ReadRegString(const char* key, const std::string& file, std::string& out) {
  char buf[1024];
  std::memset(buf, 0, sizeof(buf));
  int len = sizeof(buf) - 1;
  if (ZetoGetRegString(key, buf, len, file.c_str()) != 1) return false;
  out = buf;
  return true;
}

bool HookPrintEQX() { return TELyrexProtocolMgr::Instance()->IsPrintEQXLog(); }
bool HookQx5NoPrint(unsigned short v) { return TELyrexProtocolMgr::Instance()->IsQx5NoPrintCmd(v); }
bool HookHasQx5(const char* p, long n) { return TELyrexProtocolMgr::Instance()->HasQx5NoPrintCmd(p, n); }
bool HookHasQx4(const char* p, long n) { return TELyrexProtocolMgr::Instance()->HasQx4NoPrintCmd(p, n); }

}  // namespace

TELyrexProtocolMgrImpl_::~TELyrexProtocolMgrImpl_() { Stop(); }

TELyrexProtocolMgrImpl_* TELyrexProtocolMgr::Instance() {
  if (TELyrexProtocolMgrImpl_::m_pInstance == nullptr) {
    ACE_Recursive_Thread_Mutex* lock = ACE_Static_Object_Lock::instance();
    if (lock == nullptr) return nullptr;
    ACE_Guard<ACE_Recursive_Thread_Mutex> g(*lock);
    if (TELyrexProtocolMgrImpl_::m_pInstance == nullptr) {
      TELyrexProtocolMgrImpl_::m_pInstance = new (std::nothrow) TELyrexProtocolMgrImpl_();
      if (TELyrexProtocolMgrImpl_::m_pInstance == nullptr) {
        LyrexAdapterTrace(3, "Allocate TELyrexProtocolMgrImpl_ failure! \n");
        return nullptr;
      }
      LyrexQxPrintHooks hooks;
      hooks.IsPrintEQXLog = &HookPrintEQX;
      hooks.IsQx5NoPrintCmd = &HookQx5NoPrint;
      hooks.HasQx5NoPrintCmd = &HookHasQx5;
      hooks.HasQx4NoPrintCmd = &HookHasQx4;
      LyrexSetQxPrintHooks(hooks);
    }
  }
  return TELyrexProtocolMgrImpl_::m_pInstance;
}

namespace {

// Reader threads hold the gate shared while they hand a packet to the
// manager; Destroy holds it alone. Readers that come while a Destroy waits
// turn back before the gate, so that a stream of packets cannot hold the
// Destroy off. (The gate is taken before the static object lock, by both.)
std::shared_mutex& RecvGate() {
  static std::shared_mutex* gate = new std::shared_mutex();
  return *gate;
}
std::atomic<bool> g_closing{false};

}  // namespace

int32_t TELyrexProtocolMgr::DeliverRecvData(int handle, const TEByteVec& buf, uint64_t protocol) {
  auto dropped = [&] {
    const int total = buf.size() < QX_PACKET_HEAD_LEN ? 0 : QxPacketLength(buf);
    return total > 0 ? static_cast<int32_t>(total) : static_cast<int32_t>(QX_SHORT_BUFFER);
  };
  if (g_closing.load()) return dropped();
  std::shared_lock<std::shared_mutex> g(RecvGate());
  if (g_closing.load()) return dropped();
  return Instance()->HandleRecvData(handle, buf, protocol);
}

int64_t TELyrexProtocolMgrImpl_::DestroySelf() {
  const bool instance = m_pInstance == this;
  delete this;
  if (instance) m_pInstance = nullptr;
  return 0;
}

int64_t TELyrexProtocolMgr::Destroy() {
  g_closing = true;
  std::unique_lock<std::shared_mutex> gate(RecvGate());
  // The reactor thread and the response assembly end before the static
  // object lock is taken: their timers make singletons under that lock.
  if (TELyrexProtocolMgrImpl_::m_pInstance != nullptr) TELyrexProtocolMgrImpl_::m_pInstance->Quiesce();
  int64_t result = -1;
  ACE_Recursive_Thread_Mutex* lock = ACE_Static_Object_Lock::instance();
  if (lock != nullptr) {
    ACE_Guard<ACE_Recursive_Thread_Mutex> g(*lock);
    if (TELyrexProtocolMgrImpl_::m_pInstance != nullptr) {
      LyrexSetQxPrintHooks(LyrexQxPrintHooks());
      TELyrexProtocolMgrImpl_::m_pInstance->DestroySelf();
    }
    result = 0;
  }
  g_closing = false;
  return result;
}

void TELyrexProtocolMgrImpl_::ZetoCommuInitCfgEnv() {
  std::string ems;
  if (VUDO_util::GetEmsCfgFile(ems) != 0) {
    LyrexAdapterTrace(3, "ZetoCommuInitCfgEnv GetEmsCfgFile fail.");
    return;
  }
  static const std::list<std::string> kNames = {"IsPrintEQXLog",  "IsPrintPLQPLog",        "bPrintDCNTest",
                                                "bPrintLoopback", "bForceLoopback",        "PrintNEQxAck",
                                                "Qx5ControlFlag", "nRsp_Rpt_TimeCostToLog"};
  std::map<std::string, std::string> values;
  LyrexAdapter::TransGetCfgParam("TRANS", kNames, values);  // without the section every key is absent

  std::string text;
  auto textSwitch = [&](const char* key) {
    return LyrexAdapter::TransGetCfgParamString(values, key, text) && !text.empty() && std::atoi(text.c_str()) != 0;
  };
  m_bPrintEQXLog = textSwitch("IsPrintEQXLog");
  m_bPrintPLQPLog = textSwitch("IsPrintPLQPLog");
  int v = 0;
  if (LyrexAdapter::TransGetCfgParamInt(values, "bPrintDCNTest", v)) m_bPrintDCNTest = v > 0;
  if (LyrexAdapter::TransGetCfgParamInt(values, "bPrintLoopback", v)) m_bPrintLoopback = v > 0;
  if (LyrexAdapter::TransGetCfgParamInt(values, "bForceLoopback", v)) m_bForceLoopback = v > 0;
  if (LyrexAdapter::TransGetCfgParamString(values, "PrintNEQxAck", text)) {
    const uint32_t ne = LyrexAdapter::ParsePrintNEQxAck(text);
    LyrexAdapter::g_ulPrintNEQxAck = ne;
    uint16_t counter = 0;
    if (ne != 0 && TEQx5SnRegistry::Instance()->GetCurrentSN(ne, counter))
      LyrexAdapterTrace(2, "NE QxSN, nePhyID:%#lx(%lu-%lu), SN counter:%u", static_cast<unsigned long>(ne),
                        static_cast<unsigned long>(ne >> 16), static_cast<unsigned long>(ne & 0xFFFF), counter);
    if (ne != 0)
      LyrexAdapterTrace(2, "Global QxSN, SN counter:%lu", TEQx5ProtocolAdapter::Instance()->GetCurrentSerialNo());
  }
  if (LyrexAdapter::TransGetCfgParamInt(values, "Qx5ControlFlag", v)) LyrexAdapter::SetQx5CtrlFlag(v);
  if (LyrexAdapter::TransGetCfgParamInt(values, "nRsp_Rpt_TimeCostToLog", v) && v >= 0) m_nRspRptTimeCostToLog = v;

  std::vector<uint16_t> qx4, qx5;
  std::vector<std::string> tl1;
  if (ReadRegString("NotPrintQx4CmdList", ems, text)) {
    LyrexAdapterTrace(2, "trans_ems NotPrintQx4CmdList Get Succeed %s", text.c_str());
    qx4 = Codes(text);
  }
  if (ReadRegString("NotPrintQx5CmdList", ems, text)) {
    LyrexAdapterTrace(2, "trans_ems Get NotPrintQx5CmdList Succeed %s", text.c_str());
    qx5 = Codes(text);
  }
  if (ReadRegString("NotPrintTL1CmdList", ems, text)) {
    LyrexAdapterTrace(2, "trans_ems NotPrintTL1CmdList Get Succeed %s", text.c_str());
    tl1 = Names(text);
  }
  FillQx5Table(qx5);
  FillQx4Table(qx4);
  TESensitiveCmdList::Instance()->SetNotPrintTL1CmdList(tl1);
}

void TELyrexProtocolMgrImpl_::FillQx5Table(const std::vector<uint16_t>& extra) {
  ACE_Guard<ACE_Thread_Mutex> g(m_Qx5TableLock);
  if (memset_s(m_Qx5NoPrint.data(), m_Qx5NoPrint.size(), 0, m_Qx5NoPrint.size()) != EOK)
    VUDO_util::GetDefaultDebugInterface()->Trace(3, "file:%s:%d,%s", "lyrexprotocolmgr", __LINE__,
                                                 "TE_CHECK_SECUREC_RET: memset_s(m_Qx5NoPrint) != EOK");
  if (!m_bPrintDCNTest) m_Qx5NoPrint[TableValue(kQx5DcnTest)] = 1;
  for (uint16_t c : kQx5Codes) m_Qx5NoPrint[TableValue(c)] = 1;
  for (uint16_t c : extra) m_Qx5NoPrint[TableValue(c)] = 1;
}

void TELyrexProtocolMgrImpl_::FillQx4Table(const std::vector<uint16_t>& extra) {
  ACE_Guard<ACE_Thread_Mutex> g(m_Qx4TableLock);
  if (memset_s(m_Qx4NoPrint.data(), m_Qx4NoPrint.size(), 0, m_Qx4NoPrint.size()) != EOK)
    VUDO_util::GetDefaultDebugInterface()->Trace(3, "file:%s:%d,%s", "lyrexprotocolmgr", __LINE__,
                                                 "TE_CHECK_SECUREC_RET: memset_s(m_Qx4NoPrint) != EOK");
  if (!m_bPrintDCNTest) m_Qx4NoPrint[TableValue(kQx4DcnTest)] = 1;
  for (uint16_t c : kQx4Codes) m_Qx4NoPrint[TableValue(c)] = 1;
  for (uint16_t c : extra) m_Qx4NoPrint[TableValue(c)] = 1;
}

bool TELyrexProtocolMgrImpl_::IsQx5NoPrintCmd(uint16_t tableValue) {
  ACE_Guard<ACE_Thread_Mutex> g(m_Qx5TableLock);
  return m_Qx5NoPrint[tableValue] != 0;
}

bool TELyrexProtocolMgrImpl_::IsQx4NoPrintCmd(uint16_t tableValue) {
  ACE_Guard<ACE_Thread_Mutex> g(m_Qx4TableLock);
  return m_Qx4NoPrint[tableValue] != 0;
}

bool TELyrexProtocolMgrImpl_::Has(const unsigned char* table, const char* buf, long length) {
  if (buf == nullptr || length < 4) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(buf);
  for (long i = 0; i + 4 <= length; ++i) {
    const uint16_t v = static_cast<uint16_t>(p[i] | (p[i + 1] << 8));
    if (table[v] != 0 && p[i + 2] == 0 && p[i + 3] == 0) return true;
  }
  return false;
}

bool TELyrexProtocolMgrImpl_::HasQx5NoPrintCmd(const char* buf, long length) {
  ACE_Guard<ACE_Thread_Mutex> g(m_Qx5TableLock);
  return Has(m_Qx5NoPrint.data(), buf, length);
}

bool TELyrexProtocolMgrImpl_::HasQx4NoPrintCmd(const char* buf, long length) {
  ACE_Guard<ACE_Thread_Mutex> g(m_Qx4TableLock);
  return Has(m_Qx4NoPrint.data(), buf, length);
}

uint16_t TELyrexProtocolMgrImpl_::CalcChecksum(const unsigned char* data, long length) const {
  return QxCalcChecksum(data, length);
}
