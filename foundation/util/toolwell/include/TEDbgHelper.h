#pragma once
// A trace object built at the trace site with a module word, a level word,
// the source unit and the line, used once to write a line into the process
// log. Levels: 0 error (code 0xFFFFFFFF), 1 warning, 2 info, 3 and any other
// value debug. The line is the module word, a blank and the text.

#include <string>

class AsnType;

namespace ns_utility {

class TEDbgHelper {
 public:
  // A null source file is kept as empty.
  TEDbgHelper(const char* module, const char* level, const char* file, int line);
  virtual ~TEDbgHelper();

  void TraceInfo(int level, const std::string& text) const;
  // Formats at most 4095 characters; a longer text is cut there and the cut
  // is traced on the host trace. A null format writes nothing.
  void PrintfTrace(int level, const char* fmt, ...) const __attribute__((format(printf, 3, 4)));
  // The printed form of the value at level 2.
  void TraceAsn(const AsnType& value) const;

  const std::string& Module() const { return m_strModule; }
  const std::string& LevelWord() const { return m_strLevel; }
  const std::string& File() const { return m_strFile; }
  int Line() const { return m_iLine; }

 private:
  std::string m_strModule;
  std::string m_strLevel;
  std::string m_strFile;
  int m_iLine;
};

}  // namespace ns_utility
