#pragma once
// Scope and request tracing: traced function scopes, the tracking record of a
// request chain, and a logging assertion.

#include <sys/time.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "LocationInfo.h"

class CmdMSG;

// The tracking record of a request chain.
class TrackInfo {
 public:
  TrackInfo() = default;
  // Reads a host command message given as its bytes (header and body; the
  // command code at byte 20, the body length L at byte 44, and a tagged
  // 24-byte trailer ending at byte 48 + L when L >= 34). A message without a
  // tagged trailer starts a new chain here. Null or short input gives zeros.
  TrackInfo(const void* message, size_t size);
  // The same for a host command message (null gives zeros); its trailer
  // counts only when the message is flagged as carrying one.
  explicit TrackInfo(const CmdMSG* message);

  static uint32_t GenerateSerailNum();
  static TrackInfo parseTrackInfo(const std::string& text);
  // Lower-case hex fields joined by "|"; empty when m_nCurrentCmd is 0.
  std::string toString() const;

  uint32_t m_nProcInfo = 0;
  uint64_t m_nOriginCmd = 0;
  uint64_t m_nCurrentCmd = 0;
  uint32_t ValidID = 0;
};

// Writes "==>" on entry and "<==[n ms]" on exit at level Trace; with
// TimeExpand, calls taking TimeThreshold ms or more also go to "TaskLog".
class _TraceFunction {
 public:
  explicit _TraceFunction(const LocationInfo& location);
  ~_TraceFunction();
  _TraceFunction(const _TraceFunction&) = delete;
  _TraceFunction& operator=(const _TraceFunction&) = delete;

 private:
  LocationInfo m_location;
  struct timeval m_start;
};

// Tracks the handling of one host command message (its bytes, see TrackInfo).
class _InterProcTrack {
 public:
  _InterProcTrack(const void* message, size_t size, const LocationInfo& location);
  _InterProcTrack(const CmdMSG* message, const LocationInfo& location);
  ~_InterProcTrack();
  _InterProcTrack(const _InterProcTrack&) = delete;
  _InterProcTrack& operator=(const _InterProcTrack&) = delete;
};

// A false condition writes a Fixme line; returns the condition.
bool _Log_Affirm(bool condition, unsigned int code, const char* text, const LocationInfo& location);

// Elapsed milliseconds from `start` to now (unsigned; a clock going back
// gives a huge value).
uint64_t LogElapsedMs(const struct timeval& start);
