/*
 * Writes ASN.1 messages to the trace in a form chosen by the caller's level or by a configured
 * one. Each AdvAsnTrace call with a message first refreshes the configured level from the
 * key-value file, then settles the mode and traces under one lock, so the lines of two messages do
 * not mix. The long form prints the message to text, strips comments and indentation, and cuts the
 * result into numbered sections. The two switches are atomics, since they are read and set outside
 * that lock.
 */
#include "AdvAsnTrace.h"

#include <ace/Guard_T.h>
#include <ace/RW_Thread_Mutex.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "AsnType.h"
#include "PlinthTrace.h"
#include "TNReqTimeoutIF.h"
#include "VUDOPath.h"
#include "VUDOText.h"
#include "VUDOTrace.h"
#include "ZetoProcess.h"
#include "securec.h"

namespace NSTN_util {
namespace {

// Together they bound a dump: Compact stops once it has more than 10 * 4000 = 40000 characters,
// and SectionDump ends with the eleventh section.
constexpr size_t kSection = 4000;
constexpr int kSectionLimit = 10;

std::atomic<int> g_level{1};
std::atomic<int> g_explicit{0};
// Serialises the lines of one message's trace; always taken for writing.
ACE_RW_Thread_Mutex g_traceLock;

// Comments (" --" to the end of the line) and indentation (four blanks to
// one) out of a plain stretch.
std::string Clean(std::string s) {
  // The line end stays, so "id 5 -- x\n" becomes "id 5\n". Without a line end "id 5 -- x" becomes
  // "id 5-- x", and p moves past the dashes so that the search goes on behind them.
  for (size_t p = s.find(" --"); p != std::string::npos; p = s.find(" --", p)) {
    const size_t lf = s.find('\n', p);
    if (lf != std::string::npos) {
      s.erase(p, lf - p);
    } else {
      s.erase(p, 1);  // only the blank goes when no line end follows
      p += 2;
    }
  }
  VUDO_util::ReplaceString(s, "    ", " ");
  return s;
}

std::string RemoveDashes(std::string s) {
  VUDO_util::ReplaceString(s, " --", "");
  return s;
}

// Walks the text from quote to quote. Plain stretches go through Clean; quoted ones keep their
// runs of blanks, which are part of the value, and lose only " --". The limit is tested after a
// quoted stretch, so the result can be longer than it, and a text without quotes is taken whole.
std::string Compact(const std::string& t0, size_t limit) {
  std::string out;
  const size_t n0 = t0.size();
  size_t pos = 0;
  while (pos < n0) {
    const size_t q = t0.find('\'', pos);
    if (q == std::string::npos) {
      size_t end = n0;
      const size_t cr = t0.find('\r', pos);
      if (cr != std::string::npos) {
        // A carriage return ends the text. The cut goes back to just behind the last line feed
        // before it, if that lies in this stretch. The test for cr > 0 keeps cr - 1 from wrapping
        // round.
        const size_t lf = cr > 0 ? t0.rfind('\n', cr - 1) : std::string::npos;
        end = lf != std::string::npos && lf >= pos ? lf + 1 : cr;
      }
      out += Clean(t0.substr(pos, end - pos));
      break;
    }
    out += Clean(t0.substr(pos, q - pos));
    const size_t q2 = t0.find('\'', q + 1);
    if (q2 == std::string::npos) {
      const size_t cr = t0.find('\r', q + 1);
      const size_t end = cr == std::string::npos ? n0 : cr;
      out += Clean(t0.substr(q + 1, end - (q + 1)));
      break;
    }
    const size_t q3 = t0.find('\'', q2 + 1);
    // A quote exactly seven characters after the closing one is taken as the start of the next
    // quoted stretch, and the stretch before it is not copied. Otherwise the copy runs on for five
    // characters behind the closing quote.
    if (q3 != std::string::npos && q3 == q2 + 7) {
      pos = q2 + 7;
    } else {
      const size_t end = std::min(q2 + 6, n0);
      out += RemoveDashes(t0.substr(q, end - q));
      pos = q2 + 6;
    }
    if (out.size() > limit) break;
  }
  return out;
}

// A format with a single %d ignores b. A failed format gives an empty string, and the caller's
// line is still traced without that part.
std::string Num(const char* fmt, int a, int b, const char* failText) {
  char buf[255];
  if (snprintf_s(buf, sizeof(buf), sizeof(buf) - 1, fmt, a, b) < 0) {
    Plinth::Trace(failText, -1);
    return std::string();
  }
  return buf;
}

// The section dump; false when the text cannot be compacted.
bool SectionDump(const AsnType* msg) {
  const std::string text = VUDO_util::toString(*msg);
  Plinth::Trace("AdvAsnTraceFix asn szie:%d", static_cast<int>(text.size()));
  std::string t;
  try {
    t = Compact(text, kSectionLimit * kSection);
  } catch (...) {
    Plinth::Trace("Exception: AdvAsnTrace error! Asn size:%d", static_cast<int>(text.size()));
    return false;
  }
  const size_t n = t.size();
  if (n == 0) return true;
  const char* typeName = msg->typeName();
  const std::string name = typeName != nullptr ? typeName : "";
  size_t start = 0;
  size_t end = n < kSection ? n - 1 : kSection - 1;
  int count = 0;
  for (;;) {
    std::string line;
    if (count == 0) {
      line = Num("Total Size: %d ", static_cast<int>(n), 0, "AdvAsnTraceFix snprintf_s 1 failed, errno: %d") + name +
             Num(" >>> Section(%d ~ %d)\n", 0, static_cast<int>(end), "AdvAsnTraceFix snprintf_s 2 failed, errno: %d");
    } else {
      line = name + Num(" >>> Section(%d ~ %d)\n", static_cast<int>(start), static_cast<int>(end),
                        "AdvAsnTraceFix snprintf_s 3 failed, errno: %d");
    }
    // A section runs on to the next line feed at or after end, but to no more than 4000
    // characters. The character at cut is not printed: 50000 letters without a line feed give cut
    // 3999, so 0 to 3998 are printed and the next section covers 4000 to 7999. The heading is
    // built before the cut and shows end, not cut.
    size_t cut = t.find('\n', end);
    if (cut == std::string::npos) cut = end;
    if (cut - start > kSection) cut = start + kSection;
    line.append(t, start, cut - start);
    if (++count > kSectionLimit) {
      line += " ...More Asn Not Print...";
      Plinth::Trace("%s", line.c_str());
      break;
    }
    Plinth::Trace("%s", line.c_str());
    start = cut + 1;
    end = n - cut < kSection + 1 ? n - 1 : cut + kSection;
    if (start >= n) break;
  }
  return true;
}

std::string ConfigFile() {
  const std::string root = VUDO_util::GetZETORootPath();
  return root.empty() ? std::string() : root + "/etc/oss_cfg/e2e/nml_common/common.cfg";
}

}  // namespace

int GetAdvAsnTraceLevel() { return g_level.load(); }
int GetExplicitTraceValue() { return g_explicit.load(); }

// A level from 1 to 4 is set directly and the file is not read; other values, such as -1, read
// both switches from the file. A failed read puts that switch back to its starting value, while a
// missing root path or time-out object leaves both as they are.
void RefreshAdvAsnTraceSwitch(int level) {
  if (level >= 1 && level <= 4) {
    Plinth::Trace("AdvAsnTrace Configuration Changed (%d -> %d)", g_level.load(), level);
    g_level = level;
    return;
  }
  const std::string file = ConfigFile();
  if (file.empty()) return;
  VUDO_util::TNReqTimeoutIF* cfg = VUDO_util::TNReqTimeoutIF::Instance();
  if (cfg == nullptr) return;
  int value = 0;
  if (!cfg->GetItemValue(file, "AdvanceAsnTrace", value)) {
    Plinth::Trace(" read AdvAsnTrace failed! file = %s", file.c_str());
    g_level = 1;
  } else if (value != g_level.load()) {
    Plinth::Trace("AdvAsnTrace Configuration Changed (%d -> %d)", g_level.load(), value);
    g_level = value;
  }
  value = 0;
  if (!cfg->GetItemValue(file, "bExplicityTrace", value)) {
    Plinth::Trace(" read bExplicityTrace failed! file = %s", file.c_str());
    g_explicit = 0;
  } else if (value != g_explicit.load()) {
    Plinth::Trace("ExplicityTrace Configuration Changed (%d -> %d)", g_explicit.load(), value);
    g_explicit = value;
  }
}

void AdvAsnTrace(const AsnType* msg, int level, int) {
  if (ZetoIsExit()) {
    Plinth::Trace("Zeto is exit: file:%s,line:%d ", "tntraceif", __LINE__);
    return;
  }
  if (msg == nullptr) {
    Plinth::Trace("Error:Input Parameter Error!");
    return;
  }
  RefreshAdvAsnTraceSwitch(-1);
  int mode = level;
  // Level -1 traces only when the configured level is 3, so a configured 4 gives nothing. Level 0
  // takes the configured level, and other values are used as they are.
  if (level == -1) {
    if (g_level.load() != 3) return;
    mode = 3;
  } else if (level == 0) {
    mode = g_level.load();
  }
  // A lock that cannot be taken does not stop the trace.
  ACE_Write_Guard<ACE_RW_Thread_Mutex> lock(g_traceLock);
  switch (mode) {
    case 1:
      VUDO_util::AsnTrace(msg);
      break;
    case 2: {
      const char* name = msg->typeName();
      Plinth::Trace("AATS>>> %s", name != nullptr ? name : "");
      break;
    }
    case 3:
    case 4:
      if (!SectionDump(msg)) {
        Plinth::Trace("use default asn trace");
        VUDO_util::AsnTrace(msg);
      }
      break;
    default:
      Plinth::Trace("Warning:Advance Trace Config Error!advTrace=%d", mode);
      VUDO_util::AsnTrace(msg);
      break;
  }
}

}  // namespace NSTN_util
