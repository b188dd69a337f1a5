#include "tl1tool.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "TESensitiveCmdList.h"
#include "lyrexadaptertrace.h"

void ZetoTool::ZetoTl1Print(const char* format, ...) {
  char buf[2048];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buf, sizeof(buf), format, args);
  va_end(args);
  if (n <= 0 || buf[0] == '\0') return;
  // A line that quotes a text carrying a password or key keeps only its
  // wording up to the first argument.
  if (TESensitiveCmdList::Instance()->IsSensitiveTL1Cmd(buf)) {
    const char* arg = std::strchr(format, '%');
    const std::string lead(format, arg == nullptr ? std::strlen(format) : static_cast<size_t>(arg - format));
    LyrexAdapterPrint("%s<sensitive command not shown>", lead.c_str());
    return;
  }
  LyrexAdapterPrint("%s", buf);
}

void ZetoTool::ZetoTL1Trim(char* text) {
  if (text == nullptr) return;
  size_t n = std::strlen(text);
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t')) --n;
  text[n] = '\0';
}

void ZetoTool::ZetoTL1CopyVector(std::vector<std::string>& to, const std::vector<char*>& from) {
  for (const char* s : from) to.emplace_back(s);
}

void ZetoTool::ZetoTL1ExcludeTransfer(std::string& text) {
  static const char kE[] = "\\\"";
  if (text.size() >= 4 && text.compare(0, 2, kE) == 0 && (text.back() == '\\' || text.back() == '"'))
    text = text.substr(2, text.size() - 4);
  for (size_t at = text.find(kE); at != std::string::npos; at = text.find(kE)) text.replace(at, 2, "\"");
}

bool ZetoTool::stringToType(const std::string& text, int& value) {
  if (text.empty()) return false;
  std::istringstream in(text);
  int v = 0;
  in >> v;
  if (in.fail()) return false;
  value = v;
  return true;
}

bool ZetoTool::stringToType(const std::string& text, unsigned long& value) {
  // Digits only: a sign would be wrapped round by a stream read.
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (i < text.size() && text[i] == '+') ++i;
  if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  unsigned long v = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    const unsigned d = static_cast<unsigned>(text[i] - '0');
    if (v > (ULONG_MAX - d) / 10) return false;
    v = v * 10 + d;
  }
  value = v;
  return true;
}

std::string ZetoTL1LogText(const char* text) {
  if (text == nullptr) return std::string();
  if (TESensitiveCmdList::Instance()->IsSensitiveTL1Cmd(text)) return "<sensitive command not shown>";
  return text;
}
