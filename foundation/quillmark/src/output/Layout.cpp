/*
 * Turns log events into the text that appenders write, one layout class per line style. DevLayout
 * is the fullest: it builds its line in a CStringFormat, a growing character buffer, and gives
 * error lines the context and call stack of the logging thread. The others join a few fields
 * directly. FileAppender asks for a header whenever it has opened a file. A null event leaves the
 * output string as it was.
 */
#include "Layout.h"

#include <cstring>

#include "LogContext.h"
#include "LogFileUtils.h"
#include "LogProcess.h"
#include "LogText.h"
#include "securec.h"

namespace {
// "src/a/b.cpp" gives "b.cpp"; an empty name, or one ending in a separator, gives "NULL".
std::string BaseName(const LocationInfo& loc) {
  std::string f = loc.getFileName();
  size_t sep = f.find_last_of("/\\");
  if (sep != std::string::npos) f = f.substr(sep + 1);
  return f.empty() ? "NULL" : f;
}
// The same bound at which FileAppender::append flushes at once; the level 10 date marker also
// counts.
bool ErrorLevel(const LogEvent* e) { return static_cast<int>(e->m_nLevel) >= 5; }

}  // namespace

std::string LogFileHeader() { return "Start This Log File: " + getFormatUnderlineDate(LogNow()) + "\n\n"; }

// The zeroed buffer starts as an empty string. operator<< finds the end with strlen, so the text
// must stay terminated at all times.
CStringFormat::CStringFormat() : m_pBuffer(new char[1024]), m_nCapacity(1024) {
  if (memset_s(m_pBuffer, m_nCapacity, 0, m_nCapacity) != 0) LogProcess::Warn("memset_s failed", LOG_LOCATION);
}

CStringFormat::~CStringFormat() { delete[] m_pBuffer; }

CStringFormat& CStringFormat::operator<<(const char* text) {
  if (text == nullptr || *text == '\0') return *this;
  const size_t used = strlen(m_pBuffer);
  const size_t piece = strnlen(text, 4096000);
  // used is at most capacity - 1, so the subtraction can't wrap. With capacity 1024 and 1000 used,
  // a piece of 23 gives 23 >= 23 and grows the buffer to 1024 + 23 + 1024 = 2071.
  if (piece >= m_nCapacity - used - 1) {
    const unsigned int capacity = m_nCapacity + static_cast<unsigned int>(piece) + 1024;
    char* grown = new char[capacity];
    if (memset_s(grown, capacity, 0, capacity) != 0) LogProcess::Warn("memset_s failed", LOG_LOCATION);
    if (strcpy_s(grown, capacity, m_pBuffer) != 0) LogProcess::Warn("strcpy_s failed", LOG_LOCATION);
    delete[] m_pBuffer;
    m_pBuffer = grown;
    m_nCapacity = capacity;
  }
  // A text longer than the room (over 4096000 characters) is not appended.
  if (strcpy_s(m_pBuffer + used, m_nCapacity - used, text) != 0) {
    // A failed copy may have changed the bytes from here on; ending the text at its old length
    // keeps what was collected before.
    m_pBuffer[used] = '\0';
    LogProcess::Warn("strcpy_s failed", LOG_LOCATION);
  }
  return *this;
}

// Passing c_str means a string holding a zero byte is cut there.
CStringFormat& CStringFormat::operator<<(const std::string& text) { return *this << text.c_str(); }

CStringFormat& CStringFormat::operator<<(int value) {
  // The longest int, -2147483648, takes 11 characters and the terminator, so 16 are enough.
  char buf[16] = {0};
  if (sprintf_s(buf, sizeof(buf), "%d", value) < 0) {
    LogProcess::Warn("sprintf_s failed", LOG_LOCATION);
    return *this;
  }
  return *this << static_cast<const char*>(buf);
}

// Error lines show the context of the thread that logged them, taken with
// the event (the worker that formats them has a context of its own); an
// event without one shows the formatting thread's.
void DevLayout::format(std::string& output, const LogEvent* event) {
  if (event == nullptr) return;
  CStringFormat line;
  line << "[" << getFormatTime(event->m_time) << "],";
  line << event->getLevelName();
  line << ",[T" << static_cast<int>(event->m_nThreadId) << "],";
  const bool error = ErrorLevel(event);
  const LogEventContext* captured = event->m_pContext.get();
  if (error) {
    const char* names[3] = {"OperInfo", "ResInfo", "DevInfo"};
    const char* labels[3] = {"Oper=[", "Res=[", "Dev=["};
    // Each non-empty value is added as, for example, "Oper=[x], " ahead of the message; empty ones
    // leave no label.
    for (int i = 0; i < 3; ++i) {
      std::string v = captured != nullptr ? (i == 0   ? captured->operInfo
                                             : i == 1 ? captured->resInfo
                                                      : captured->devInfo)
                                          : LogContext::get(names[i]);
      if (!v.empty()) line << labels[i] << v << "], ";
    }
  }
  line << event->m_strMessage;
  const LocationInfo& loc = event->m_location;
  // The suffix reads " [Cls::fn|b.cpp|12]", without "Cls::" when the class is empty. An event
  // whose file is NA_FILE gets none.
  if (loc.getFileName() != LocationInfo::NA_FILE) {
    char cls[1024];
    // Zeroed first, so the test of cls[0] holds even if getClassName writes nothing.
    memset_s(cls, sizeof(cls), 0, sizeof(cls));
    loc.getClassName(cls, sizeof(cls));
    line << " [";
    if (cls[0] != '\0') line << static_cast<const char*>(cls) << "::";
    line << loc.getMethodName() << "|" << BaseName(loc) << "|" << loc.getLine() << "]";
  }
  if (error) {
    // Captured entries are only read, so the event can be formatted again by another appender with
    // the same result.
    if (captured != nullptr) {
      bool first = true;
      for (const auto& e : captured->contextEntries) {
        if (first) line << "\n[Context] ";
        first = false;
        line << e << ",";
      }
      if (!captured->callStack.empty()) {
        line << "\n[CallStack]";
        for (const auto& e : captured->callStack) line << "\n\tat " << e;
      }
    } else {
      if (!LogContext::isContextEmpty()) {
        std::string entry;
        bool first = true;
        // Popping uses the formatting thread's stack up: a second error line won't repeat these
        // entries. The marker that ends the loop is popped too, and entries below it stay.
        while (LogContext::popContext(entry) && entry != LOG_CONTEXT_MARKER) {
          if (first) line << "\n[Context] ";
          first = false;
          line << entry << ",";
        }
      }
      if (!LogContext::isCallStackEmpty()) {
        line << "\n[CallStack]";
        std::string entry;
        while (LogContext::popCallStack(entry)) line << "\n\tat " << entry;
      }
    }
  }
  // Trimming in FileAppender::append and FileWriter::flush cuts at newlines, so it relies on this
  // one. It can also cut inside an entry that spans several lines, such as one with a call stack.
  line << "\n";
  output = line.str();
}

void DevLayout::getHeader(std::string& output) { output = LogFileHeader(); }

// Gives "[date],LEVEL,text [Cls::fn|b.cpp|12]", leaving out "Cls::" when there is no class.
void BootLayout::format(std::string& output, const LogEvent* event) {
  if (event == nullptr) return;
  const LocationInfo& loc = event->m_location;
  std::string cls = loc.getClassName();
  output = "[" + getFormatDateAndTime(event->m_time) + "]," + event->getLevelName() + "," + event->m_strMessage + " [" +
           (cls.empty() ? "" : cls + "::") + loc.getMethodName() + "|" + BaseName(loc) + "|" +
           IntToString(loc.getLine()) + "]\n";
}

// Shows neither level nor source: the time stands on one line and the message, indented by a tab,
// on the next.
void SnapLayout::format(std::string& output, const LogEvent* event) {
  if (event == nullptr) return;
  output = "[" + getFormatTime(event->m_time) + "]:\n\t" + event->m_strMessage + "\n";
}
void SnapLayout::getHeader(std::string& output) { output = LogFileHeader(); }

void StandardLayout::format(std::string& output, const LogEvent* event) {
  if (event == nullptr) return;
  const LocationInfo& loc = event->m_location;
  // The "::" is written even without a class, giving "[b.cpp|12|::fn]".
  output = "[" + getFormatDateAndTime(event->m_time) + "], " + event->getLevelName() + ", " + event->m_strMessage +
           ", [" + BaseName(loc) + "|" + IntToString(loc.getLine()) + "|" + loc.getClassName() +
           "::" + loc.getMethodName() + "] \n";
}

void TaskLayout::format(std::string& output, const LogEvent* event) {
  if (event == nullptr) return;
  const LocationInfo& loc = event->m_location;
  // No separator stands between level name and message.
  output = "[" + getFormatDateAndTime(event->m_time) + "]," + event->getLevelName() + event->m_strMessage + " " +
           loc.getMethodName() + " " + loc.getFileAndLine() + "\n";
}
void TaskLayout::getHeader(std::string& output) { output = LogFileHeader(); }

void UserLayout::format(std::string& output, const LogEvent* event) {
  if (event == nullptr) return;
  // Appends, where the other layouts replace. The appenders pass an empty string for each event; a
  // caller reusing one would get the earlier lines again.
  output += getFormatDateAndTime(event->m_time) + " " + event->getLevelName() + " " + event->m_strMessage + "\n";
}
void UserLayout::getHeader(std::string& output) { output = LogFileHeader(); }
