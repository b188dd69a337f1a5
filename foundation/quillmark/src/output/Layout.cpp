#include "Layout.h"

#include <cstring>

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
}  // namespace

std::string LogFileHeader() { return "Start This Log File: " + getFormatUnderlineDate(LogNow()) + "\n\n"; }

CStringFormat::CStringFormat() : m_pBuffer(new char[1024]()), m_nCapacity(1024) {}
CStringFormat::~CStringFormat() { delete[] m_pBuffer; }

CStringFormat& CStringFormat::operator<<(const char* text) {
  if (text == nullptr || *text == '\0') return *this;
  size_t used = strlen(m_pBuffer);
  size_t piece = strlen(text);
  if (piece > 4096000) piece = 4096000;
  if (piece >= m_nCapacity - used - 1) {
    unsigned int capacity = static_cast<unsigned int>(m_nCapacity + piece + 1024);
    char* grown = new char[capacity]();
    memcpy(grown, m_pBuffer, used);
    delete[] m_pBuffer;
    m_pBuffer = grown;
    m_nCapacity = capacity;
  }
  if (strlen(text) >= m_nCapacity - used) {
    LogProcess::Warn("strcpy_s failed", LocationInfo::getLocationUnavailable());
    return *this;
  }
  if (strcpy_s(m_pBuffer + used, m_nCapacity - used, text) != 0)
    LogProcess::Warn("strcpy_s failed", LocationInfo::getLocationUnavailable());
  return *this;
}

CStringFormat& CStringFormat::operator<<(const std::string& text) { return *this << text.c_str(); }

CStringFormat& CStringFormat::operator<<(int value) {
  char buf[32] = {0};
  if (sprintf_s(buf, sizeof(buf), "%d", value) < 0)
    LogProcess::Warn("sprintf_s failed", LocationInfo::getLocationUnavailable());
  return *this << buf;
}

void DevLayout::format(std::string& output, const LogEvent* event) {
  if (event == nullptr) return;
  CStringFormat f;
  f << "[" << getFormatTime(event->m_time) << "]," << event->getLevelName() << ",[T" << event->m_nThreadId << "],";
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
      if (!v.empty()) f << labels[i] << v << "], ";
    }
  }
  f << event->m_strMessage;
  const LocationInfo& loc = event->m_location;
  if (loc.getFileName() != LocationInfo::NA_FILE) {
    char cls[1024] = {0};
    loc.getClassName(cls, sizeof(cls));
    f << " [";
    if (cls[0] != '\0') f << cls << "::";
    f << loc.getMethodName() << "|" << BaseName(loc) << "|" << loc.getLine() << "]";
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
      f << "\n[Context] ";
      for (const auto& e : contextEntries) f << e << ",";
    }
    if (!callStack.empty()) {
      f << "\n[CallStack]";
      for (const auto& e : callStack) f << "\n\tat " << e;
    }
  }
  f << "\n";
  output = f.str();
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
