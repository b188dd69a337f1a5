#pragma once
// The Qx link layer manager: the process-wide singleton every Qx road goes
// through. This part holds the Qx print settings read at start-up (what the
// trace prints of Qx traffic and which Qx4/Qx5 commands it leaves out), the
// loopback switches and the frame checksum; the commu map, timers and the
// send and receive paths build on it.

#include <ace/Thread_Mutex.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class TELyrexProtocolMgr {
 public:
  static TELyrexProtocolMgr* Instance();
  static void Destroy();

  // Reads the TRANS switches and the no-print command lists and rebuilds
  // both no-print tables. Called once at start-up.
  void ZetoCommuInitCfgEnv();

  bool IsPrintEQXLog() const { return m_bPrintEQXLog; }
  bool IsPrintPLQPLog() const { return m_bPrintPLQPLog; }
  bool IsPrintDCNTest() const { return m_bPrintDCNTest; }
  bool IsPrintLoopback() const { return m_bPrintLoopback; }
  bool IsForceLoopback() const { return m_bForceLoopback; }
  int GetRspRptTimeCostToLog() const { return m_nRspRptTimeCostToLog; }

  // Table lookups with the table value of a code: its first wire byte as
  // the low byte, the second as the high byte (0x4004 looks up 0x0440).
  bool IsQx5NoPrintCmd(uint16_t tableValue);
  bool IsQx4NoPrintCmd(uint16_t tableValue);
  // True when some position p holds a no-print code at p, p + 1 with two
  // zero bytes after it. Buffers under 4 bytes give false.
  bool HasQx5NoPrintCmd(const char* buf, long length);
  bool HasQx4NoPrintCmd(const char* buf, long length);

  // Sum of the bytes modulo 65536 (frame checksum of protocol type 3).
  uint16_t CalcChecksum(const unsigned char* data, long length) const;

  // The table value of a command code.
  static uint16_t TableValue(uint16_t code) { return static_cast<uint16_t>((code >> 8) | (code << 8)); }

 private:
  TELyrexProtocolMgr();
  ~TELyrexProtocolMgr();
  void FillQx5Table(const std::vector<uint16_t>& extra);
  void FillQx4Table(const std::vector<uint16_t>& extra);
  static bool Has(const unsigned char* table, const char* buf, long length);

  static TELyrexProtocolMgr* m_pInstance;

  // Process-wide switches, written once at start-up, read without a lock.
  bool m_bPrintEQXLog = false;
  bool m_bPrintPLQPLog = false;
  bool m_bPrintDCNTest = false;
  bool m_bPrintLoopback = false;
  bool m_bForceLoopback = false;
  int m_nRspRptTimeCostToLog = 5000;

  ACE_Thread_Mutex m_Qx5TableLock;
  ACE_Thread_Mutex m_Qx4TableLock;
  std::vector<unsigned char> m_Qx5NoPrint;  // 65536 entries
  std::vector<unsigned char> m_Qx4NoPrint;  // 65536 entries
};
