/*
 * Shared helpers for the scoutry module: wiping secrets, tracing, joining ids into text, and
 * describing its record classes to the reflection layer. A trace call formats its text once, hands
 * it to the debug interface and then to an observer, if one is set. The observer and the debug
 * interface are process-wide atomics, so setting and reading them takes no lock. The rest keeps no
 * state here.
 */
#include "ScoutryUtil.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <locale>
#include <sstream>

#include "ScoutryRecords.h"
#include "securec.h"
#include "VUDOTrace.h"

namespace {
// Null means nobody listens; a later store replaces the former observer, so there is one at a
// time.
std::atomic<ScoutryLineObserver> g_observer{nullptr};

std::string Format(const char* fmt, va_list args) {
  va_list copy;
  // The measuring pass uses up its va_list, so it works on a copy and leaves args for the second
  // pass. For "abc" n is 3: the buffer gets 4 bytes for the terminator, then shrinks to 3.
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  // An encoding error (negative) and an empty result both give an empty string.
  if (n <= 0) return std::string();
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(&out[0], out.size(), fmt, args);
  out.resize(static_cast<size_t>(n));
  return out;
}
}  // namespace

void WipeSecret(std::string& text) {
  // Must come before clear(), which would leave a string of length zero with nothing to wipe.
  SecureWipe(text);
  text.clear();
}

VUDO_util::TEDebugInterface* GetScoutryDebugInterface() {
  static std::atomic<VUDO_util::TEDebugInterface*> kept{nullptr};
  VUDO_util::TEDebugInterface* c = kept.load();
  if (c != nullptr) return c;
  c = VUDO_util::GetDebugInterface("scoutry");
  // The default is not kept, so the next call looks up "scoutry" again.
  if (c == nullptr) return VUDO_util::GetDefaultDebugInterface();
  kept.store(c);
  return c;
}

void ScoutryTrace(int level, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const std::string text = Format(fmt, args);
  va_end(args);
  GetScoutryDebugInterface()->TraceText(level, text);
  // Loaded once into a local, so a concurrent reset to null cannot fall between test and call. The
  // observer runs on the tracing thread.
  if (ScoutryLineObserver o = g_observer.load()) o(level, text);
}

void SetScoutryLineObserver(ScoutryLineObserver observer) { g_observer.store(observer); }

std::string JoinIds(const std::vector<uint64_t>& ids, const std::string& separator) {
  std::ostringstream out;
  // The classic locale keeps digit grouping out of the ids, whatever the global locale.
  out.imbue(std::locale::classic());
  for (uint64_t id : ids) out << id << separator;
  std::string s = out.str();
  if (separator.empty()) return s;
  // Each id is followed by a separator, so the last match is the trailing one: 7 and 8 with ","
  // give "7,8," and then "7,8". An empty list has no match.
  const size_t at = s.rfind(separator);
  if (at != std::string::npos) s.erase(at);
  return s;
}

// The records as the data-access layer binds them.
#define SCOUTRY_REFL_CLASS(C)                                                                                   \
  refl::CClassInfor* C::ReflInitClassInfor(refl::CClassInfor*& slot) {                                         \
    return refl::CClassInfor::InitClassInfor(slot, #C, sizeof(C), refl::ReflCreateOf<C>, refl::ReflDestroyOf<C>, \
                                             &C::ReflRegister);                                                 \
  }
// Each class listed here also needs its own ReflRegister below, whose address the macro passes on.
SCOUTRY_REFL_CLASS(TransGNEParam)
SCOUTRY_REFL_CLASS(TransNERecord)
SCOUTRY_REFL_CLASS(TECreatePara)
SCOUTRY_REFL_CLASS(TEUserPara)
SCOUTRY_REFL_CLASS(TENEFilter)
#undef SCOUTRY_REFL_CLASS

void TransGNEParam::ReflRegister(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum a) {
  REFL_FIELD(ci, a, TransGNEParam, mGneType);
  REFL_FIELD(ci, a, TransGNEParam, mGneID);
  REFL_FIELD(ci, a, TransGNEParam, mGneName);
  REFL_FIELD(ci, a, TransGNEParam, mIpAddr);
  REFL_FIELD(ci, a, TransGNEParam, mPort);
  REFL_FIELD(ci, a, TransGNEParam, mTp4GNEAddr);
  REFL_FIELD(ci, a, TransGNEParam, mTp4GNESAP);
}

void TransNERecord::ReflRegister(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum a) {
  REFL_FIELD(ci, a, TransNERecord, mSerial);
  REFL_FIELD(ci, a, TransNERecord, mNeId);
  REFL_FIELD(ci, a, TransNERecord, mPhyID);
  REFL_FIELD(ci, a, TransNERecord, mName);
  // Registered as a single field; its members are not listed here.
  REFL_FIELD(ci, a, TransNERecord, mGne);
  REFL_FIELD(ci, a, TransNERecord, mResult);
  REFL_FIELD(ci, a, TransNERecord, mIsNewTunnel);
}

void TECreatePara::ReflRegister(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum a) {
  REFL_FIELD(ci, a, TECreatePara, mCreate);
  REFL_FIELD(ci, a, TECreatePara, mUpload);
  REFL_FIELD(ci, a, TECreatePara, mSSL);
  REFL_FIELD(ci, a, TECreatePara, mUsrName);
  REFL_FIELD(ci, a, TECreatePara, mPasswd);
}

void TEUserPara::ReflRegister(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum a) {
  REFL_FIELD(ci, a, TEUserPara, mEnableOld);
  REFL_FIELD(ci, a, TEUserPara, mEnableNew);
  REFL_FIELD(ci, a, TEUserPara, mPara);
}

void TENEFilter::ReflRegister(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum a) {
  REFL_FIELD(ci, a, TENEFilter, neName);
  REFL_FIELD(ci, a, TENEFilter, gatewayName);
  REFL_FIELD(ci, a, TENEFilter, gatewayAddr);
  REFL_FIELD(ci, a, TENEFilter, neStatus);
}
