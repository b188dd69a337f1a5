#include "Layout.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "LogContext.h"
#include "LogFileUtils.h"
#include "LogProcess.h"
#include "LogText.h"
#include "securec.h"

namespace {
std::string BaseName(const LocationInfo& loc) {
  std::string f = loc.getFileName();
  size_t sep = f.find_last_of("/\\");
  if (sep != std::string::npos) f = f.substr(sep + 1);
  return f.empty() ? "NULL" : f;
}
bool ErrorLevel(const LogEvent* e) { return static_cast<int>(e->m_nLevel) >= 5; }

// " [<class>::<method>|<file>|<line>]" of a place with a file, as
// LocationInfo's getClassName, getMethodName and the base name give them,
// written into `out` without making each piece a string of its own.
void AppendPlace(std::string& out, const LocationInfo& loc) {
  out += " [";
  if (const char* fn = loc.getFunction()) {
    std::string_view cut(fn);
    cut = cut.substr(0, cut.find('('));
    std::string_view cls;
    size_t p = cut.find("::");
    if (p != std::string_view::npos) {
      cls = cut.substr(0, p);
      size_t blank = cls.rfind(' ');
      if (blank != std::string_view::npos) cls = cls.substr(blank + 1);
    }
    std::string_view method = cut;
    size_t blank = method.find(' ');
    if (blank != std::string_view::npos) method = method.substr(blank + 1);
    p = method.find("::");
    if (p != std::string_view::npos) {
      method = method.substr(p + 2);
    } else {
      blank = method.find(' ');
      if (blank != std::string_view::npos) method = method.substr(blank + 1);
    }
    if (!cls.empty()) out.append(cls.data(), cls.size()).append("::");
    out.append(method.data(), method.size());
  } else {
    const std::string cls = loc.getClassName();
    if (!cls.empty()) out.append(cls).append("::");
    out += loc.getMethodName();
  }
  out += '|';
  std::string_view file(loc.getFileName());
  size_t sep = file.size();
  while (sep > 0 && file[sep - 1] != '/' && file[sep - 1] != '\\') --sep;
  file = file.substr(sep);
  if (file.empty())
    out += "NULL";
  else
    out.append(file.data(), file.size());
  out += '|';
  char num[16];
  const auto r = std::to_chars(num, num + sizeof(num), loc.getLine());
  out.append(num, static_cast<size_t>(r.ptr - num));
  out += ']';
}
}  // namespace

std::string LogFileHeader() { return "Start This Log File: " + getFormatUnderlineDate(LogNow()) + "\n\n"; }

CStringFormat::CStringFormat() { m_strBuffer.reserve(256); }
CStringFormat::~CStringFormat() = default;

CStringFormat& CStringFormat::operator<<(const char* text) {
  if (text == nullptr || *text == '\0') return *this;
  // One piece is cut at 4096000 bytes.
  m_strBuffer.append(text, strnlen(text, 4096000));
  return *this;
}

CStringFormat& CStringFormat::operator<<(const std::string& text) {
  // Like the C string form: the text ends at its first NUL.
  m_strBuffer.append(text.data(), strnlen(text.data(), text.size() < 4096000 ? text.size() : 4096000));
  return *this;
}

CStringFormat& CStringFormat::operator<<(int value) {
  char buf[16];
  const auto r = std::to_chars(buf, buf + sizeof(buf), value);
  m_strBuffer.append(buf, static_cast<size_t>(r.ptr - buf));
  return *this;
}

namespace {
// The pieces of a line as CStringFormat takes them (each ends at its first
// NUL and after 4096000 bytes), appended straight to the line.
constexpr size_t kPieceMax = 4096000;
void Put(std::string& out, const char* text, size_t len) {
  if (len > kPieceMax) len = kPieceMax;
  const void* nul = std::memchr(text, '\0', len);
  out.append(text, nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - text) : len);
}
void Put(std::string& out, const std::string& text) { Put(out, text.data(), text.size()); }
void Put(std::string& out, const char* text) {
  if (text != nullptr) out.append(text, strnlen(text, kPieceMax));
}
template <size_t N>
void PutLiteral(std::string& out, const char (&text)[N]) {
  out.append(text, N - 1);
}
void Put(std::string& out, int value) {
  char buf[16];
  const auto r = std::to_chars(buf, buf + sizeof(buf), value);
  out.append(buf, static_cast<size_t>(r.ptr - buf));
}
}  // namespace

// The worker writes every line through here: the line is written into one
// string reserved once, without a formatter's temporaries.
void DevLayout::format(std::string& output, const LogEvent* event) {
  if (event == nullptr) return;
  std::string out;
  out.reserve(256 + event->m_strMessage.size());
  PutLiteral(out, "[");
  Put(out, getFormatTime(event->m_time));
  PutLiteral(out, "],");
  Put(out, event->getLevelName());
  PutLiteral(out, ",[T");
  Put(out, static_cast<int>(event->m_nThreadId));
  PutLiteral(out, "],");
  const bool error = ErrorLevel(event);
  const LogEventContext* captured = event->m_pContext.get();
  if (error) {
    const char* names[3] = {"OperInfo", "ResInfo", "DevInfo"};
    const char* labels[3] = {"Oper=[", "Res=[", "Dev=["};
    for (int i = 0; i < 3; ++i) {
      std::string v = captured != nullptr ? (i == 0   ? captured->operInfo
                                             : i == 1 ? captured->resInfo
                                                      : captured->devInfo)
                                          : LogContext::get(names[i]);
      if (!v.empty()) {
        Put(out, labels[i]);
        Put(out, v);
        PutLiteral(out, "], ");
      }
    }
  }
  Put(out, event->m_strMessage);
  const LocationInfo& loc = event->m_location;
  if (loc.getFileName() != LocationInfo::NA_FILE) {
    const size_t at = out.size();
    AppendPlace(out, loc);
    // As one piece: cut at its first NUL.
    const void* nul = std::memchr(out.data() + at, '\0', out.size() - at);
    size_t len =
        nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - (out.data() + at)) : out.size() - at;
    if (len > kPieceMax) len = kPieceMax;
    out.resize(at + len);
  }
  if (error) {
    std::vector<std::string> contextEntries, callStack;
    if (captured != nullptr) {
      contextEntries = captured->contextEntries;
      callStack = captured->callStack;
    } else {
      if (!LogContext::isContextEmpty()) {
        std::string entry;
        while (LogContext::popContext(entry) && entry != LOG_CONTEXT_MARKER) contextEntries.push_back(entry);
      }
      if (!LogContext::isCallStackEmpty()) {
        std::string entry;
        while (LogContext::popCallStack(entry)) callStack.push_back(entry);
      }
    }
    if (!contextEntries.empty()) {
      PutLiteral(out, "\n[Context] ");
      for (const auto& e : contextEntries) {
        Put(out, e);
        PutLiteral(out, ",");
      }
    }
    if (!callStack.empty()) {
      PutLiteral(out, "\n[CallStack]");
      for (const auto& e : callStack) {
        PutLiteral(out, "\n\tat ");
        Put(out, e);
      }
    }
  }
  PutLiteral(out, "\n");
  output = std::move(out);
}

void DevLayout::getHeader(std::string& output) { output = LogFileHeader(); }

void BootLayout::format(std::string& output, const LogEvent* event) {
  if (event == nullptr) return;
  const LocationInfo& loc = event->m_location;
  std::string cls = loc.getClassName();
  output = "[" + getFormatDateAndTime(event->m_time) + "]," + event->getLevelName() + "," + event->m_strMessage + " [" +
           (cls.empty() ? "" : cls + "::") + loc.getMethodName() + "|" + BaseName(loc) + "|" +
           IntToString(loc.getLine()) + "]\n";
}

void SnapLayout::format(std::string& output, const LogEvent* event) {
  if (event == nullptr) return;
  output = "[" + getFormatTime(event->m_time) + "]:\n\t" + event->m_strMessage + "\n";
}
void SnapLayout::getHeader(std::string& output) { output = LogFileHeader(); }

void StandardLayout::format(std::string& output, const LogEvent* event) {
  if (event == nullptr) return;
  const LocationInfo& loc = event->m_location;
  output = "[" + getFormatDateAndTime(event->m_time) + "], " + event->getLevelName() + ", " + event->m_strMessage +
           ", [" + BaseName(loc) + "|" + IntToString(loc.getLine()) + "|" + loc.getClassName() +
           "::" + loc.getMethodName() + "] \n";
}

void TaskLayout::format(std::string& output, const LogEvent* event) {
  if (event == nullptr) return;
  const LocationInfo& loc = event->m_location;
  output = "[" + getFormatDateAndTime(event->m_time) + "]," + event->getLevelName() + event->m_strMessage + " " +
           loc.getMethodName() + " " + loc.getFileAndLine() + "\n";
}
void TaskLayout::getHeader(std::string& output) { output = LogFileHeader(); }

void UserLayout::format(std::string& output, const LogEvent* event) {
  if (event == nullptr) return;
  output += getFormatDateAndTime(event->m_time) + " " + event->getLevelName() + " " + event->m_strMessage + "\n";
}
void UserLayout::getHeader(std::string& output) { output = LogFileHeader(); }
