/*
 * Exports and imports scripts of text lines, each a section name in brackets followed by
 * name=value parameters. Interfaces register for a command code; an export calls them in their
 * order, while an import looks at the next command in the file and calls the interface for its
 * code. ScriptFile reads one command ahead, so the code can be seen before the interface takes the
 * command with ReadCmd. The manager works on a copy of its registrations and does not own the
 * interfaces, which must outlive any run that uses them.
 */
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "TNProgressIF.h"
#include "VUDOProgress.h"
#include "VUDOScript.h"
#include "VUDOTrace.h"
#include "ZetoTask.h"

namespace VUDO_script {

namespace {

// A command takes one line, so a newline is written as a backslash and n. Quotes and backslashes
// get a backslash before them, which ParseParams removes again.
std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

// Parses `name=value,...` into the command; false on a malformed line.
bool ParseParams(const std::string& text, TScriptCmdRef& cmd) {
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) break;
    size_t eq = text.find('=', i);
    // A parameter needs an equals sign and a name before it; "=5" is malformed.
    if (eq == std::string::npos || eq == i) return false;
    std::string name = text.substr(i, eq - i), value;
    i = eq + 1;
    if (i < text.size() && text[i] == '"') {
      ++i;
      bool closed = false;
      while (i < text.size()) {
        char c = text[i++];
        if (c == '\\' && i < text.size()) {
          char n = text[i++];
          // A backslash and n make a newline, and any other character after a backslash stands for
          // itself.
          value += n == 'n' ? '\n' : n;
        } else if (c == '"') {
          closed = true;
          break;
        } else {
          value += c;
        }
      }
      if (!closed) return false;
    } else {
      // An unquoted value runs to the next comma and keeps its spaces, so "a=1 ,b=2" gives "1 "
      // for a.
      size_t comma = text.find(',', i);
      value = text.substr(i, comma == std::string::npos ? std::string::npos : comma - i);
      i = comma == std::string::npos ? text.size() : comma;
    }
    cmd.SetParam(name, value);
    while (i < text.size() && text[i] == ' ') ++i;
    if (i < text.size()) {
      if (text[i] != ',') return false;
      // The loop ends if nothing follows, so a closing comma is accepted.
      ++i;
    }
  }
  return true;
}

// An interface's 64-bit code as the manager's int: a code beyond 32 bits
// (-1 among them) is -1, so that no failure reads as 0.
int ManagerCode(uint64_t code) { return code > 0xFFFFFFFFull ? -1 : static_cast<int>(static_cast<uint32_t>(code)); }

}  // namespace

void TScriptCmdRef::AddPara(const std::string& name, int32_t value, bool asChar, bool, bool) {
  if (asChar) {
    // As a character, 65 is stored as "A" with its quotes; a value outside 1 to 255 becomes an
    // empty quoted text.
    m_params.emplace_back(name, value > 0 && value < 256 ? Quote(std::string(1, static_cast<char>(value))) : "\"\"");
  } else {
    m_params.emplace_back(name, std::to_string(value));
  }
}

void TScriptCmdRef::AddPara(const std::string& name, const std::string& value, bool quoted, bool) {
  m_params.emplace_back(name, quoted ? Quote(value) : value);
}

bool TScriptCmdRef::GetPara(const std::string& name, int32_t& value, bool) const {
  value = 0;
  for (const auto& p : m_params) {
    if (p.first != name) continue;
    errno = 0;
    char* end = nullptr;
    // Base 0 also takes hexadecimal and octal, so "0x10" is 16 and "010" is 8. The whole text must
    // be a number within 32 bits; otherwise the result is false and value stays 0.
    long v = std::strtol(p.second.c_str(), &end, 0);
    if (end == p.second.c_str() || *end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
    value = static_cast<int32_t>(v);
    return true;
  }
  return false;
}

bool TScriptCmdRef::GetPara(const std::string& name, std::string& value, bool) const {
  value.clear();
  for (const auto& p : m_params) {
    if (p.first != name) continue;
    value = p.second;
    return true;
  }
  return false;
}

ScriptFile::ScriptFile(std::map<uint32_t, std::string> sections) : m_sections(std::move(sections)) {
  // Builds the way back from section name to code, which reading needs. If two codes share a name,
  // the higher one wins, because the map runs upwards and later entries overwrite.
  for (const auto& kv : m_sections) m_codes[kv.second] = kv.first;
}

ScriptFile::~ScriptFile() {
  if (m_fp != nullptr) std::fclose(m_fp);
}

int ScriptFile::OpenForWrite(const std::string& path) {
  if (m_fp != nullptr) std::fclose(m_fp);
  m_strPath = path;
  m_fp = std::fopen(path.c_str(), "w");
  m_bWrite = true;
  return m_fp != nullptr ? 0 : SCRIPT_ERR_OPEN;
}

int ScriptFile::OpenForRead(const std::string& path) {
  if (m_fp != nullptr) std::fclose(m_fp);
  m_strPath = path;
  // Line numbers start again for the new file.
  m_lLine = m_lNextLine = 0;
  m_fp = std::fopen(path.c_str(), "r");
  m_bWrite = false;
  return m_fp != nullptr ? 0 : SCRIPT_ERR_OPEN;
}

// Returns the write error kept since an earlier WriteText, so a caller may ignore single failures
// and check here. Closing twice does no harm, as the handle is null by then.
int ScriptFile::Close() {
  if (m_fp != nullptr) {
    // Buffered text goes out in fclose, so a full disk may show up only here. When reading, a
    // failed close loses nothing and is ignored.
    if (std::fclose(m_fp) != 0 && m_bWrite && m_iWriteError == 0) m_iWriteError = SCRIPT_ERR_OPEN;
    m_fp = nullptr;
  }
  return m_iWriteError;
}

int ScriptFile::WriteText(const std::string& text) {
  if (m_fp == nullptr || !m_bWrite) return SCRIPT_ERR_OPEN;
  if (std::fputs(text.c_str(), m_fp) < 0) return m_iWriteError = SCRIPT_ERR_OPEN;
  return 0;
}

// Values are written as they are stored, so quoting must have been done by AddPara. False means an
// unknown code or a failed write.
bool ScriptFile::WriteCmd(const TScriptCmdRef& cmd) {
  auto it = m_sections.find(cmd.GetCmdCode());
  if (it == m_sections.end()) return false;
  std::string line = "[" + it->second + "] ";
  bool first = true;
  for (const auto& p : cmd.Params()) {
    line += (first ? "" : ",") + p.first + "=" + p.second;
    first = false;
  }
  return WriteText(line + "\n") == 0;
}

// Parses the next command into m_next and keeps it until ReadCmd takes it, so repeated calls do
// not move on in the file. Blank lines and lines starting with "//" are skipped. After a syntax
// error m_iReadError stays set and nothing more is read.
bool ScriptFile::Peek() {
  if (m_bHave) return true;
  if (m_fp == nullptr || m_bWrite || m_iReadError != 0) return false;
  char buf[8192];
  std::string line;
  while (std::fgets(buf, sizeof(buf), m_fp) != nullptr) {
    line += buf;
    if (line.empty() || line.back() != '\n') {
      // A line longer than the buffer comes in pieces, which are joined until the newline arrives.
      // At the end of the file the last line counts without one.
      if (!std::feof(m_fp)) continue;
    }
    ++m_lLine;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos || line.compare(start, 2, "//") == 0) {
      line.clear();
      continue;
    }
    size_t close = line.find(']', start);
    // A line without a leading bracket, a closing one or a known section name is a syntax error,
    // as are malformed parameters.
    auto code = close == std::string::npos || line[start] != '['
                    ? m_codes.end()
                    : m_codes.find(line.substr(start + 1, close - start - 1));
    TScriptCmdRef cmd(code != m_codes.end() ? code->second : 0);
    if (code == m_codes.end() || !ParseParams(line.substr(close + 1), cmd)) {
      VUDO_util::GetDefaultDebugInterface()->Trace(1, "script line not understood: %s", line.c_str());
      m_iReadError = SCRIPT_ERR_SYNTAX;
      return false;
    }
    m_next = cmd;
    m_bHave = true;
    m_lNextLine = m_lLine;
    return true;
  }
  return false;
}

std::string ScriptFile::GetFileDir() const {
  const size_t slash = m_strPath.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : m_strPath.substr(0, slash);
}

// Gives the line of the command waiting to be read, or the last line read if none is waiting.
long ScriptFile::GetLineNo() { return Peek() ? m_lNextLine : m_lLine; }

// 0 means the end of the file or an error. It cannot be mistaken for a command, since Register
// refuses code 0.
uint32_t ScriptFile::GetNextCmdCode() { return Peek() ? m_next.GetCmdCode() : 0; }

bool ScriptFile::ReadCmd(TScriptCmdRef& cmd) {
  if (!Peek()) return false;
  cmd = m_next;
  m_bHave = false;
  ++m_lRead;
  // The observer runs after the count is raised, so it sees this command as read.
  if (m_onRead) m_onRead(m_lRead);
  return true;
}

ScriptManagerIF* ScriptManagerIF::Instance() {
  // Never deleted, so it can still be used while other static objects are destroyed at the end of
  // the process.
  static ScriptManagerIF* m = new ScriptManagerIF();
  return m;
}

// One code has one interface: a second registration replaces the first, which is why ReRegister
// can simply call this.
int ScriptManagerIF::Register(const TScriptRegRecord& record, ScriptRegeisterIF* scriptIF) {
  if (scriptIF == nullptr || record.m_ulCmdCode == 0 || record.m_strSection.empty()) return SCRIPT_ERR_NO_IF;
  std::lock_guard<std::mutex> lock(m_mutex);
  for (Entry& e : m_entries) {
    if (e.record.m_ulCmdCode == record.m_ulCmdCode) {
      e = Entry{record, scriptIF};
      return 0;
    }
  }
  m_entries.push_back(Entry{record, scriptIF});
  // The stable sort keeps commands with the same m_iOrder in the order they were registered.
  std::stable_sort(m_entries.begin(), m_entries.end(),
                   [](const Entry& a, const Entry& b) { return a.record.m_iOrder < b.record.m_iOrder; });
  return 0;
}

int ScriptManagerIF::ReRegister(const TScriptRegRecord& record, ScriptRegeisterIF* scriptIF) {
  return Register(record, scriptIF);
}

int ScriptManagerIF::Unregister(const TScriptRegRecord& record, ScriptRegeisterIF* scriptIF) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
    // Both code and interface must match, so an interface that has been replaced cannot remove its
    // successor.
    if (it->record.m_ulCmdCode == record.m_ulCmdCode && it->scriptIF == scriptIF) {
      m_entries.erase(it);
      return 0;
    }
  }
  return SCRIPT_ERR_NO_IF;
}

// Returns a copy, so the lock is not held while interfaces run and they may register or unregister
// from inside a call.
std::vector<ScriptManagerIF::Entry> ScriptManagerIF::Entries() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_entries;
}

int ScriptManagerIF::ExportScript(const std::string& path) { return Export(path, {}, true, kWholeNetworkScript); }

int ScriptManagerIF::ExportScript(const std::string& path, const std::list<uint64_t>& neIds, int scriptType) {
  return Export(path, neIds, false, scriptType);
}

// An interface may serve several commands, but its PreExport and PostExport run once. A failing
// command does not stop the others: the first failure is remembered and returned, ahead of an
// error from closing the file.
int ScriptManagerIF::Export(const std::string& path, const std::list<uint64_t>& neIds, bool allNEs, int scriptType) {
  std::vector<Entry> entries = Entries();
  std::map<uint32_t, std::string> sections;
  for (const Entry& e : entries) sections[e.record.m_ulCmdCode] = e.record.m_strSection;
  ScriptFile file(sections);
  int rc = file.OpenForWrite(path);
  if (rc != 0) return rc;
  file.SetExportNEs(neIds, allNEs);
  std::vector<ScriptRegeisterIF*> begun;
  for (const Entry& e : entries) {
    if (std::find(begun.begin(), begun.end(), e.scriptIF) == begun.end()) {
      e.scriptIF->setScriptType(scriptType);
      e.scriptIF->PreExport();
      begun.push_back(e.scriptIF);
    }
  }
  int first = 0;
  for (const Entry& e : entries) {
    TESingleReturn r =
        e.scriptIF->ExportFunc(static_cast<unsigned long>(e.record.m_iOrder), e.record.m_ulCmdCode, &file);
    if (r.m_ulRetCode != 0 && first == 0) first = ManagerCode(r.m_ulRetCode);
  }
  for (ScriptRegeisterIF* i : begun) i->PostExport();
  int closed = file.Close();
  return first != 0 ? first : closed;
}

int ScriptManagerIF::ImportScript(const std::string& path) {
  std::vector<Entry> entries = Entries();
  std::map<uint32_t, std::string> sections;
  for (const Entry& e : entries) sections[e.record.m_ulCmdCode] = e.record.m_strSection;
  ScriptFile file(sections);
  int rc = file.OpenForRead(path);
  if (rc != 0) {
    // Lowered on the way out, so that a cancel does not carry over into the next import.
    m_bCancel = false;
    return rc;
  }
  m_pImportTask = ZetoGetCurrentTask();
  // Count the commands for the progress.
  {
    // A separate reader goes through the file first, so the real one still stands at the
    // beginning. Counting ends at a syntax error, and the total then covers the commands before
    // it.
    ScriptFile counter(sections);
    counter.OpenForRead(path);
    TScriptCmdRef c;
    long n = 0;
    while (counter.ReadCmd(c)) ++n;
    counter.Close();
    m_lTotal = n;
    m_lRead = 0;
  }
  ScriptImportGaugeIF* gauge = m_pGauge;
  if (gauge != nullptr) {
    gauge->ImportBegin();
    gauge->ImportStep(0);
  }
  // Each command read moves the progress on, also while an interface reads
  // several commands in one call.
  file.SetReadObserver([this, gauge](long read) {
    m_lRead = read;
    if (gauge == nullptr) return;
    int step = 0, increment = 0;
    GetImportPercent(step, increment);
    gauge->ImportStep(step);
  });
  std::vector<ScriptRegeisterIF*> begun;
  for (const Entry& e : entries) {
    if (std::find(begun.begin(), begun.end(), e.scriptIF) == begun.end()) {
      e.scriptIF->PreImport();
      begun.push_back(e.scriptIF);
    }
  }
  int first = 0;
  // Goes on after a failed command and returns the first failure at the end. The file decides the
  // order here, not m_iOrder.
  for (uint32_t code = file.GetNextCmdCode(); code != 0; code = file.GetNextCmdCode()) {
    const long before = file.ReadCount();
    auto e =
        std::find_if(entries.begin(), entries.end(), [code](const Entry& x) { return x.record.m_ulCmdCode == code; });
    TESingleReturn r;
    if (e != entries.end()) r = e->scriptIF->ImportFunc(static_cast<unsigned long>(e->record.m_iOrder), code, &file);
    if (r.m_ulRetCode != 0 && first == 0) first = ManagerCode(r.m_ulRetCode);
    // An interface ends the import by returning this code; PostImport and the clean-up below still
    // run.
    if (r.m_ulRetCode == SCRIPT_ERR_CANCELED) break;
    // Without this step the same command would come up again and the loop would not end.
    if (file.ReadCount() == before) {  // the interface took nothing: step over the command
      TScriptCmdRef skipped;
      file.ReadCmd(skipped);
    }
    m_lRead = file.ReadCount();
  }
  // A syntax error also ends the loop with code 0, so it is told apart from the end of the file
  // here. A failure from an interface goes before it.
  if (first == 0 && file.ReadError() != 0) first = file.ReadError();
  for (ScriptRegeisterIF* i : begun) i->PostImport();
  file.Close();
  m_bCancel = false;
  // The task may be gone after the import, so a later CancelImport must not find it here.
  m_pImportTask = nullptr;
  return first;
}

// Sets the flag that IsCancel reads and also cancels the task's mission, so that code asking
// IsTaskCanceled stops too. Without a registered mission the flag alone remains.
void ScriptManagerIF::CancelImport() {
  m_bCancel = true;
  ZetoTask* task = m_pImportTask;
  VUDO_util::ProgressMgr* mgr = VUDO_util::ProgressMgr::Instance();
  VUDO_util::ClientMissionID mission;
  if (task != nullptr && mgr != nullptr && mgr->GetMission(task, mission)) mgr->CancelMission(mission);
}

bool ScriptManagerIF::IsCancel() const { return m_bCancel || VUDO_util::IsTaskCanceled(m_pImportTask.load()); }

// With 2 of 8 commands read the step is 25; if 10 was last sent, the increment is 15. An empty
// script gives 0 and avoids the division.
void ScriptManagerIF::GetImportPercent(int& stepPercent, int& increment) const {
  const long total = m_lTotal, read = m_lRead;
  stepPercent = total > 0 ? static_cast<int>(read * 100 / total) : 0;
  increment = stepPercent - m_iLastProgress;
}

void ScriptManagerIF::SendProgress(int percent, const char* text) {
  // Kept as the starting point for the next increment in GetImportPercent.
  m_iLastProgress = percent;
  if (VUDO_util::TNProgressIF* p = VUDO_util::TNProgressIF::Instance())
    p->SendProgress(percent, text != nullptr ? text : "");
}

void ImportScriptSendProgress(int percent, const char* text) {
  ScriptManagerIF::Instance()->SendProgress(percent, text);
}

}  // namespace VUDO_script
