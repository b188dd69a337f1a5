#include "lyrexadaptertrace.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "TESensitiveCmdList.h"
#include "VUDOTrace.h"
#include "ZetoProcess.h"
#include "lyrexadapter_module.h"
#include "securec.h"

namespace {

std::atomic<LyrexTraceSink> g_sink{nullptr};
LyrexQxPrintHooks g_hooks;

VUDO_util::TEDebugInterface* DbgLog() {
  static VUDO_util::TEDebugInterface* s_pDbgLog = VUDO_util::GetDebugInterface("kestrelgate");
  return s_pDbgLog;
}

void Write(int level, const std::string& text) {
  LyrexTraceSink sink = g_sink.load();
  if (sink != nullptr) {
    sink(level, text);
    return;
  }
  VUDO_util::TEDebugInterface* log = DbgLog();
  if (log == nullptr) {
    VUDO_util::GetDefaultDebugInterface()->TraceText(1, "TE_LOG_IF_NOT_TRUE: NULL != s_pDbgLog");
    return;
  }
  log->TraceText(level, text);
}

// At most 2047 characters; a text cut there, like one that does not
// format, fails, and what was formatted is kept.
std::string Format2048(const char* format, va_list args, bool& failed) {
  char buf[2048];
  const int n = vsnprintf_s(buf, sizeof(buf), sizeof(buf) - 1, format, args);
  failed = n < 0;
  return std::string(buf);
}

// The source file's name, without its folders.
const char* BaseName(const char* path) {
  const char* s = std::strrchr(path, '/');
  return s ? s + 1 : path;
}

// The 4096-byte record buffer of one dump (at most 4095 characters).
class Record {
 public:
  void Append(const char* text, size_t n) {
    const size_t room = 4095 - m_text.size();
    m_text.append(text, n < room ? n : room);
  }
  void Append(const std::string& s) { Append(s.data(), s.size()); }
  void Hex(unsigned char b) {
    char h[4];
    std::snprintf(h, sizeof(h), "%02x ", b);
    Append(h, 3);
  }
  void Flush() {
    if (LyrexAdapter::g_bEnableAdapterLog) Write(1, m_text);
    m_text.clear();
  }
  std::string m_text;
};

std::string FirstLine(int type, unsigned long arg) {
  static const char* const kNames[] = {
      nullptr,
      "Thread:%4x, QX_SEND_DATA (from thread T%lu) >>>... \n",
      "Thread:%4x, QX_RECV_DATA (from thread T%lu) <<<... \n",
      "Thread:%4x, MML_SEND_DATA (from thread T%lu) >>>... \n",
      "Thread:%4x, TL1_RECV_DATA (from thread T%lu) <<<... \n",
      "Thread:%4x, TL1_SEND_DATA (from thread T%lu) <<<... \n",
      "Thread:%4x, MML_RECV_DATA (from thread T%lu) <<<... \n",
      "Thread:%4x, SBI_SEND_DATA (from thread T%lu) >>>... \n",
      "Thread:%4x, SBI_RECV_DATA (from thread T%lu) >>>... \n",
      "Thread:%4x, CMDANDFDC_SEND_DATA (from thread T%lu) >>>... \n",
      "Thread:%4x, CMDANDFDC_RECV_DATA (from thread T%lu) >>>... \n",
      "Thread:%4x, TL1_SBI_SEND_DATA (from thread T%lu) >>>... \n",
      "Thread:%4x, TL1_SBI_RECV_DATA (from thread T%lu) <<<... \n",
      "Thread:%4x, SMP_SEND_DATA (from thread T%lu) >>>... \n",
      "Thread:%4x, SMP_RECV_DATA (from thread T%lu) >>>... \n",
  };
  const char* fmt = (type >= 1 && type <= 14) ? kNames[type] : "Thread:%4x, Other Data... (from thread T%lu) \n";
  char buf[160];
  std::snprintf(buf, sizeof(buf), fmt, static_cast<unsigned>(pthread_self() & 0xFFFFFFFFu), arg);
  return buf;
}

bool IsTextType(int type) { return type == 4 || type == 5 || type == 9 || type == 10 || type == 11 || type == 12; }

uint32_t BigEndian32(const unsigned char* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Qx rules; 1 masked, otherwise 0 or -1 (the MML test follows).
int QxRules(const char* data, long length, int type) {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  if (length < 16) return 0;
  const unsigned packetType = (unsigned(p[8]) << 8) | p[9];
  if (packetType == 1 || packetType == 2) return 1;
  if (length > 19) {
    if (p[17] == 5) return 1;
    if (p[17] == 1) {
      const uint32_t ne = LyrexGetPrintNEQxAckCfg();
      uint32_t word = 0;
      if (type == 1) word = BigEndian32(p);
      if (type == 2) word = BigEndian32(p + 4);
      if (!(ne != 0 && ne == word)) return 1;
    }
    if (std::memcmp(p + 16, "@SBS", 4) == 0) return 0;
  }
  if ((type == 7 || type == 8) && g_hooks.IsQx5NoPrintCmd != nullptr && g_hooks.IsQx5NoPrintCmd(0xCA05)) return 1;
  if (length >= 18 && (p[17] == '0' || p[17] == '1' || p[17] == 0xB1) && (ZetoGetProcId() & 0xFFFFu) == 4071) {
    if (g_hooks.IsPrintEQXLog == nullptr || !g_hooks.IsPrintEQXLog()) return 1;
  }
  if (length >= 27) {
    if (p[26] > 4 && g_hooks.HasQx5NoPrintCmd != nullptr && g_hooks.HasQx5NoPrintCmd(data, length)) return 1;
    if (p[26] == 4 && g_hooks.HasQx4NoPrintCmd != nullptr && g_hooks.HasQx4NoPrintCmd(data, length)) return 1;
  }
  return -1;
}

}  // namespace

void LyrexSetTraceSink(LyrexTraceSink sink) { g_sink.store(sink); }
void LyrexSetQxPrintHooks(const LyrexQxPrintHooks& hooks) { g_hooks = hooks; }

// The text of a trace call; a formatting failure is reported.
static std::string TraceText(const char* format, va_list args) {
  bool failed = false;
  std::string text = Format2048(format, args, failed);
  if (failed)
    LyrexAdapterAssertReport(__FILE__, __LINE__, "nBuf >= 0",
                             "LyrexAdapterTrace, an output error occurs when call vsnprintf_s");
  return text;
}

void LyrexAdapterTrace(int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = TraceText(format, args);
  va_end(args);
  Write(level, text);
}

void LyrexAdapterPrint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = TraceText(format, args);
  va_end(args);
  if (text.size() <= 2046) text += "\n";
  Write(3, text);
}

void LyrexAdapterAssertReport(const char* file, int line, const char* cond, const char* reason) {
  // The source file is named without its extension.
  std::string name = BaseName(file);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  char buf[2048];
  std::snprintf(buf, sizeof(buf), "ASSERT: file %s, line %d assertion failed for '%s'.\n REASON: %s .\n", name.c_str(),
                line, cond, reason);
  Write(0, buf);
}

bool IsTraceMasked(const char* data, long length, int type) {
  if (data == nullptr) return true;
  switch (type) {
    case 1:
    case 2:
    case 7:
    case 8: {
      if (QxRules(data, length, type) == 1) return true;
      return TESensitiveCmdList::Instance()->IsSensitiveMmlCmd(data, static_cast<unsigned long>(length));
    }
    case 9:
    case 10:
      return TESensitiveCmdList::Instance()->IsSensitiveMmlCmd(data, static_cast<unsigned long>(length));
    case 4:
    case 5:
    case 11:
    case 12:
      if (length <= 4) return true;
      return TESensitiveCmdList::Instance()->IsSensitiveTL1Cmd(std::string(data + 4, static_cast<size_t>(length - 4)));
    default:
      return false;
  }
}

namespace LyrexAdapter {

bool IsHexDataTraced() { return g_bEnableAdapterLog || g_bEnableAdapterPrint; }

void TraceHexData(const char* data, int length, int type, unsigned long arg) {
  if (!IsHexDataTraced()) return;
  if (data == nullptr || length < 1) return;
  if (IsTraceMasked(data, length, type)) return;
  Record rec;
  rec.Append(FirstLine(type, arg));
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  if (!IsTextType(type)) {
    const long maxLen = g_nTraceQxDataMaxLength;
    long k = 1;
    for (long i = 0; i < length; ++i) {
      rec.Hex(p[i]);
      const long count = i + 1;
      if (count % 16 != 0) continue;
      rec.Append("\n", 1);
      if ((count >= k * maxLen || count > k * 1024) && count < length) {
        if (count > 261120) {
          rec.Append(" more data not print.");
          break;
        }
        char note[64];
        std::snprintf(note, sizeof(note), "Packet:%d, more data print next.", static_cast<int>(k));
        rec.Append(note);
        rec.Append("\n\n", 2);
        rec.Flush();
        rec.Append("\n", 1);
        ++k;
      }
    }
    rec.Append("\n\n", 2);
    rec.Flush();
    return;
  }
  long limit = g_nTraceQxDataMaxLength < 4096 ? g_nTraceQxDataMaxLength : 4096;
  bool cut = true;
  if (length < limit) {
    limit = length;
    cut = false;
  }
  long start = 4;
  if (type == 9 || type == 10) {
    if (length <= 16) return;
    for (int i = 0; i < 16; ++i) rec.Hex(p[i]);
    rec.Append("\n", 1);
    start = 16;
  } else if (length <= 4) {
    return;
  }
  long end = start;
  while (end < limit && p[end] != 0) ++end;
  if (end > start) rec.Append(data + start, static_cast<size_t>(end - start));
  rec.Append("\n", 1);
  if (cut) rec.Append("\n more data not print \n");
  rec.Append("\n\n", 2);
  rec.Flush();
}

void SMPTraceHexData(const char* frame, int length, int type, unsigned long arg) {
  if (frame == nullptr || length < 24) return;
  // The head: six big-endian words (destination NE, GNE, protocol id,
  // command, data length, serial), read into host order.
  const auto* u = reinterpret_cast<const unsigned char*>(frame);
  const uint32_t dstNe = BigEndian32(u), gne = BigEndian32(u + 4), proto = BigEndian32(u + 8),
                 cmd = BigEndian32(u + 12), dataLen = BigEndian32(u + 16), serial = BigEndian32(u + 20);
  static const char* const kCmd[] = {nullptr,
                                     "CMD_SMP_CONNCECT_GNE",
                                     "CMD_SMP_DISCONNECT_GNE",
                                     "CMD_SMP_NE_DATA_SEND \n",
                                     "CMD_SMP_NE_DATA_RECEIVE \n",
                                     "CMD_SMP_ADD_GNE",
                                     "CMD_SMP_DEL_GNE",
                                     "CMD_SMP_LOGIN_NE",
                                     "CMD_SMP_REGIST_NE",
                                     "CMD_SMP_GET_CONNSTATE"};
  std::string line = "SMP_HEAD NEID=" + std::to_string(dstNe) + ",GNEID=" + std::to_string(gne) +
                     ",DataLen=" + std::to_string(dataLen) + ",Searial=" + std::to_string(serial) + ",CMD=";
  line += (cmd >= 1 && cmd <= 9) ? kCmd[cmd] : std::to_string(cmd);
  if (cmd != 3 && cmd != 4) {
    line += " ";
    long n = 0;
    if (cmd != 7)  // log-in data carries the NE password
      while (24 + n < length && n < 4095 && frame[24 + n] != 0) ++n;
    line.append(frame + 24, static_cast<size_t>(n));
  }
  line += "\n";
  Write(1, line.substr(0, 2047));
  if ((cmd == 3 || cmd == 4) && length > 24) {
    int testType = -1;
    if (proto == 10) testType = 4;
    if (proto == 5 || proto == 7) testType = 9;
    if (proto == 2 || proto == 3 || proto == 4) testType = 2;
    if (testType < 0 && proto != 11) return;
    if (testType >= 0 && IsTraceMasked(frame + 24, length - 24, testType)) return;
    TraceHexData(frame + 24, length - 24, type, arg);
  }
}

}  // namespace LyrexAdapter

bool IsCompressDataTraced() { return LyrexAdapter::g_bEnableAdapterLog && LyrexAdapter::g_bEnableLyrexadapterTest; }

void TraceCompressData(const unsigned char* data, int length, bool send) {
  if (!IsCompressDataTraced()) return;
  if (data == nullptr || length <= 0) return;
  static const char kDigits[] = "0123456789abcdef";
  const size_t n = static_cast<size_t>(length);
  std::string text = send ? "QX_SEND_COMPRESS_DATA >>>...\n" : "QX_RECV_COMPRESS_DATA <<<...\n";
  text.reserve(text.size() + n * 3 + n / 16);
  for (size_t i = 0; i < n; ++i) {
    text.push_back(kDigits[data[i] >> 4]);
    text.push_back(kDigits[data[i] & 0xF]);
    text.push_back(' ');
    if ((i + 1) % 16 == 0) text.push_back('\n');
  }
  Write(3, text);
}
