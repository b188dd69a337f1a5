#pragma once
// The NE protocol adapter's module entry and its settings.
//
// Every setting is a process-wide variable with its default, written while
// Init runs (before the adapter's threads start) and read afterwards without
// a lock. Sources: the EMS configuration file, the process configuration
// file, the NE-manager configuration file, user configuration section
// "TRANS" and the process transmission file.

#include <atomic>
#include <cstdint>
#include <string>

#include "ModuleMgr.h"

namespace LyrexAdapter {

// EMS configuration file.
extern bool g_bEnableLyrexadapterTest;   // false; only ever switched on
extern bool g_bEnableHandleMessageThrd;  // true
extern bool g_bEnableSMP;                // false
extern bool g_bEnableHandleRptMsgThrd;   // true
extern bool g_bNoNeLogin;                // false
extern bool g_bDisconnectCleanBuffer;    // true
extern bool g_bNoLoopback;               // false
extern bool g_bNoApplyNMID;              // false
extern int g_nQxDataCompressLimitLen;    // 4096 bytes; 0 = no compression
extern int g_nMsgHandleMode;             // 1
// Bounds on what GNEs can make the adapter hold (EMS file, each taken when
// greater than 0):
// - a GNE connection whose queued bytes are not taken within
//   nGneSendTimeoutMs is dropped; at most nGneSendQueueKB wait per connection;
// - at most nQxPartialMsgMax partly received messages of nQxPartialKBMax
//   kilobytes (at least 256) per NE, the oldest dropped first;
// - at most nTL1PartialMsgMax partly received TL1 responses of
//   nTL1PartialKBMax kilobytes of text (at least 256) per NE and
//   connection, and as many autonomous messages, the oldest of each kind
//   dropped first, a message alone over the bytes dropped too;
// - at most nQxUnknownNeMax commu infos of NEs the host did not register,
//   each dropped after nQxUnknownNeIdleSec seconds without a packet.
extern int g_nGneSendTimeoutMs;    // 30000
extern int g_nGneSendQueueKB;      // 4096
extern int g_nQxPartialMsgMax;     // 64
extern int g_nQxPartialKBMax;      // 1024
extern int g_nTL1PartialMsgMax;    // 64
extern int g_nTL1PartialKBMax;     // 1024
extern int g_nQxUnknownNeMax;      // 1024
extern int g_nQxUnknownNeIdleSec;  // 300
// NE-manager configuration file.
extern int g_nNmRecycleTestTimeInterval;  // 36
extern int g_nNmRecycleTimeoutCount;      // 5
// Section "TRANS".
extern int g_nMaxQxRspMsgSize;              // 3000, at least 2000
extern bool g_bEnableAdapterLog;            // true
extern bool g_bEnableAdapterPrint;          // false
extern int g_nTraceQxDataMaxLength;         // 500
extern int g_nOnSocketDelayFlagWithReason;  // 0
// Process transmission file.
extern bool g_bEnableFastDCNDetectFlag;  // true
// NE id of the "PrintNEQxAck" setting (0 = none).
extern std::atomic<uint32_t> g_ulPrintNEQxAck;

// Start-up of the adapter without the module object: the module's Init
// except the asynchronous I/O step and the initialised flag. Returns 0.
int Init();
// Reads the adapter test switch again (it can only be switched on).
void RereadAdapterTestSwitch();
// Puts every setting back to its default (for a process that reads them
// again from scratch).
void ResetSettings();

// The NE id of an "a-b" text: a * 65536 + b when both are non-zero and at
// most 65535, else 0 (an empty text gives 0).
uint32_t ParsePrintNEQxAck(const std::string& text);

// Splits a modifiable text into tokens at any of the delimiter characters.
// A delimiter whose flag is set is overwritten with a zero byte when it ends
// a token. Empty fields give no token.
class TEStrTokenizer {
 public:
  TEStrTokenizer(char* text, const std::string& delimiters, const std::string& overwrite);
  // The next token, or null at the end (the position then starts again).
  char* Next();

 private:
  char* m_pText;
  size_t m_nLen;
  size_t m_nPos = 0;
  std::string m_strDelim;
  std::string m_strOverwrite;  // '1' per delimiter that is overwritten
};

}  // namespace LyrexAdapter

// The NE id whose Qx acknowledgements are traced (0 when none).
uint32_t LyrexGetPrintNEQxAckCfg();

// The module object "kestrelgate" (module number 800). It offers no
// interfaces.
class KestrelgateModule : public ModuleObject {
 public:
  std::string GetModuleName() override { return "kestrelgate"; }
  int GetModuleID() override { return 800; }
  int Init() override;
  int Stop() override;
  int Fini() override { return 0; }
  int GetInitFlag() const { return m_nInitFlag; }

 private:
  int m_nInitFlag = 0;
};

// The module object of the library.
KestrelgateModule* GetKestrelgateModule();
