#pragma once
// A place where answers with one serial number arrive for a caller that is no
// task (or that waits outside its task's inbox): the application manager hands
// every answer carrying the slot's serial number and command code to it.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "ZetoClock.h"

class CmdMSG;

class ZetoAnswerSlot {
 public:
  // Registers the slot for `sn` (command code 0: any).
  ZetoAnswerSlot(uint16_t sn, uint32_t cmdCode);
  ~ZetoAnswerSlot();
  ZetoAnswerSlot(const ZetoAnswerSlot&) = delete;
  ZetoAnswerSlot& operator=(const ZetoAnswerSlot&) = delete;

  uint16_t Sn() const { return m_usSn; }
  uint32_t CmdCode() const { return m_ulCmdCode; }
  // The next answer (owned by the caller), or null when none came within
  // `timeoutMs` or the process is stopping. Work on a receiving thread of the
  // transport reads the subscription its answer comes on while it waits
  // (ZetoTransport::ReceiveWhileWaiting) when it can.
  CmdMSG* Wait(int timeoutMs);
  // The same with the time-out counted from when the slot was made (the
  // command's send) instead of from this call, on the system clock and, in
  // host-clock mode, on the host clock: commands sent together and waited
  // for one after the other all end one time-out after they went out.
  CmdMSG* WaitFromStart(int timeoutMs);
  // Framework use.
  void Push(CmdMSG* msg);
  // When set, a wait also ends once its time-out has passed on the host clock
  // (ZetoClock.h), so tests that advance a manual clock see the time-outs of
  // synchronous commands. Off by default; the system clock gives the same
  // time-outs either way.
  static void SetTimeoutsOnHostClock(bool on);

 private:
  CmdMSG* WaitUntil(std::chrono::steady_clock::time_point deadline, zeto::Clock::time_point hostDeadline);

  uint16_t m_usSn;
  uint32_t m_ulCmdCode;
  // When the slot was made, on the system clock and on the host clock.
  std::chrono::steady_clock::time_point m_start;
  zeto::Clock::time_point m_hostStart;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<CmdMSG*> m_queue;
  // A waiter reading the subscription instead of waiting on m_cv, and its
  // thread: a push from any other thread wakes it through the transport.
  bool m_reading = false;
  std::thread::id m_reader;
};
