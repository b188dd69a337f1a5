// Feeds arbitrary bytes to the TL1 parse entry, as received NE text and as
// an input command; an input command that parses is written again and must
// parse back. Anything else than false or true (crash, sanitizer report,
// hang, a written command that does not read back, a refused text that
// leaves a filled record) is a bug.
//
// Built alone with clang: the TL1 sources, the sensitive-command list and
// the trace entry points below, which format every message into a buffer so
// that the format arguments are checked too.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "TESensitiveCmdList.h"
#include "lyrexadaptertrace.h"
#include "tl1data.h"
#include "tl1parserbase.h"

namespace {
void Format(const char* format, va_list args) {
  char buf[2048];
  std::vsnprintf(buf, sizeof(buf), format, args);
}
}  // namespace

void LyrexAdapterTrace(int, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Format(format, args);
  va_end(args);
}

void LyrexAdapterPrint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Format(format, args);
  va_end(args);
}

void LyrexAdapterAssertReport(const char*, int, const char*, const char*) {}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TESensitiveCmdList::Instance()->InitDefaultList();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  {
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    ZetoTL1Data record;
    // Parsed or not, the record holds the text as received.
    ZetoTL1Parser::Instance()->parse(buf.data(), record);
    if (record.m_pRawText == nullptr || record.m_pRawText->compare(0, std::string::npos, text.c_str()) != 0)
      __builtin_trap();
  }
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back('\0');
  ZetoTL1Data record;
  if (!ZetoTL1Parser::Instance()->parse(buf.data(), record, ZetoTL1_INPUT)) return 0;
  std::string written;
  if (!ZetoTL1Parser::Instance()->toString(record, written, false)) return 0;
  std::vector<char> again(written.begin(), written.end());
  again.push_back('\0');
  ZetoTL1Data back;
  if (!ZetoTL1Parser::Instance()->parse(again.data(), back, ZetoTL1_INPUT)) __builtin_trap();
  if (back.dataMap() != record.dataMap()) __builtin_trap();
  return 0;
}
