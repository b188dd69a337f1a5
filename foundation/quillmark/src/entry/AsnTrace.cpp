/*
 * Writes printed ASN text to a named log in pieces, each one tidied first. AsnTraceULogText reads
 * the text in blocks of up to 8192 bytes, runs each through the fixFunc of the parameters and
 * passes the result to LogProcess::ForceLog, which applies no level filter. NormalizeAsnTraceParam
 * runs before each fixFunc call, so the pointer is set by then; the default and the clamped level
 * stay in the caller's struct.
 */
#include "AsnTrace.h"

#include <memory>
#include <vector>

#include "LogProcess.h"
#include "StringUtils.h"

void NormalizeAsnTraceParam(AsnTraceParam* param) {
  if (param == nullptr) return;
  if (param->fixFunc == nullptr) param->fixFunc = &AsnLogFixDefault;
  if (param->level < 1) param->level = 1;
  if (param->level > 7) param->level = 7;
}

bool FoldHexComment(std::string& line) {
  static const std::string marker = "-- \"";
  size_t apos = line.find('\'');
  size_t mark = line.find(marker);
  // The quote must come before the marker. For example, x '4142'H -- "AB" becomes x "AB": adding 3
  // skips the dashes and the blank but keeps the double quote. Each success shortens the line,
  // which is what ends the caller's loop.
  if (apos == std::string::npos || mark == std::string::npos || mark < apos) return false;
  line = line.substr(0, apos) + line.substr(mark + 3);
  return true;
}

void AsnLogFixDefault(std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  std::string out;
  bool first = true;
  for (std::string line : lines) {
    if (line.size() > 8191) {
      LogProcess::Error(static_cast<unsigned int>(line.size()), "too long line",
                        LocationInfo(__FILE__, "AsnLogFixDefault", 427));
      size_t b = line.find_first_not_of(' ');
      if (b == std::string::npos) continue;
      line = line.substr(b);
    }
    replaceAll(line, "    ", "\t");
    if (first) {
      first = false;
      out += line + "\n";
      continue;
    }
    // From the second line on, text after an opening brace's comment is dropped: "a { -- note"
    // becomes "a { --".
    size_t cut = line.find("{ --");
    if (cut != std::string::npos) line = line.substr(0, cut + 4);
    while (FoldHexComment(line)) {
    }
    // The leading tabs are set apart so that runs of tabs are squeezed only after the indentation,
    // and the nesting stays visible.
    size_t b = line.find_first_not_of('\t');
    std::string indent = line.substr(0, b == std::string::npos ? line.size() : b);
    std::string rest = b == std::string::npos ? std::string() : line.substr(b);
    replaceAll(rest, "\t\t\t\t", "\t");
    replaceAll(rest, "\t\t\t", "\t");
    replaceAll(rest, "\t\t", "\t");
    out += indent + rest + "\n";
  }
  text.swap(out);
}

void AsnTraceULogText(const std::string* printed, const LocationInfo& loc, AsnTraceParam* param) {
  std::unique_ptr<AsnTraceParam> own;
  if (param == nullptr) {
    own.reset(new AsnTraceParam);
    param = own.get();
  }
  if (printed == nullptr) {
    LogProcess::ForceLog(param->logName, static_cast<EN_LOG_LEVEL>(param->level), "ASN is NULL", loc);
    return;
  }
  std::istringstream in(*printed);
  std::unique_ptr<char[]> buffer(new char[8193]);
  while (in.good()) {
    in.read(buffer.get(), 8192);
    std::string piece(buffer.get(), static_cast<size_t>(in.gcount()));
    if (!piece.empty() && piece.back() != '\n' && !in.eof()) {
      in.clear();
      in.getline(buffer.get(), 8192);
      piece += std::string(buffer.get());
    }
    if (piece.empty()) continue;
    NormalizeAsnTraceParam(param);
    param->fixFunc(piece);
    LogProcess::ForceLog(param->logName, static_cast<EN_LOG_LEVEL>(param->level), piece, loc);
  }
}
