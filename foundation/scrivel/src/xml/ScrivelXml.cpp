/*
 * Reads an XML file into the caller's XMLTag tree with expat, turns UTF-8 text into GB text,
 * converts dates in both directions and formats trace text. xml_parse feeds the file to expat
 * block by block, and expat calls OnStart and OnEnd, which build the tree. These callbacks find
 * their place through the file-level depth, stack and current node, so one lock is held for a
 * whole parse and files are parsed one at a time.
 */
#include <ace/Guard_T.h>
#include <ace/Thread_Mutex.h>
#include <expat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <list>
#include <memory>
#include <new>
#include <vector>

#include "ReflDateTime.h"
#include "ScrivelXml.h"
#include "VUDOCodeSet.h"
#include "VUDOGbUnicode.h"
#include "VUDOTrace.h"
#include "asnglobal.h"

namespace {

ACE_Thread_Mutex g_parseLock;
int g_depth = 0;
// The open elements, outermost first, with g_current equal to the last; nothing is deleted through
// this list.
std::list<XMLTag*> g_stack;
XMLTag* g_current = nullptr;

// A copy of an attribute text in an array of its own; null, traced at the
// source line `line` with `check`, when memory runs out (parsing goes on).
char* Copy(const char* s, int line, const char* check) {
  const size_t n = std::strlen(s);
  char* p = new (std::nothrow) char[n + 1];
  if (p == nullptr) {
    VUDO_util::GetDefaultDebugInterface()->Trace(1, "file:%s:%d,%s", "_xmlparse", line, check);
    return nullptr;
  }
  std::memcpy(p, s, n + 1);
  return p;
}

// The first element fills the caller's root instead of a new node; a later one goes under
// g_current, the innermost open element.
void XMLCALL OnStart(void* user, const XML_Char* name, const XML_Char** attrs) {
  XMLTag* node = nullptr;
  if (g_depth == 0) {
    node = static_cast<XMLTag*>(user);
  } else {
    node = new XMLTag();
    g_current->AddChild(node);
  }
  node->strTagName = name;
  g_stack.push_back(node);
  g_current = node;
  ++g_depth;
  size_t count = 0;
  while (attrs != nullptr && attrs[count] != nullptr) ++count;
  if (count == 0) return;
  // expat passes names and values in turn, ended by a null. Two attributes give count 4, so 4 / 2
  // + 1 = 3 slots, the last for the null that ends the list.
  auto** items = new XMLItem*[count / 2 + 1];
  size_t k = 0;
  for (size_t i = 0; i < count; i += 2) {
    auto* item = new XMLItem();
    item->pName = Copy(attrs[i], 228, "TE_LOG_IF_NOT_TRUE: pName != NULL");
    item->pValue = Copy(attrs[i + 1] != nullptr ? attrs[i + 1] : "", 234, "TE_LOG_IF_NOT_TRUE: pValue != NULL");
    items[k++] = item;
  }
  items[k] = nullptr;
  node->ppItemList = items;
}

void XMLCALL OnEnd(void*, const XML_Char*) {
  --g_depth;
  if (!g_stack.empty()) g_stack.pop_back();
  g_current = g_stack.empty() ? nullptr : g_stack.back();
}

}  // namespace

bool xml_parse(const char* fileName, XMLTag& root) {
  if (fileName == nullptr) return false;
  ACE_Guard<ACE_Thread_Mutex> guard(g_parseLock);
  // A parse that stops inside an element leaves g_depth above zero. Without this reset the next
  // root element would take the child branch in OnStart and use a null g_current.
  g_depth = 0;
  g_current = nullptr;
  g_stack.clear();
  // The encoding given here overrides the one declared in the file. Bytes are read as Latin-1 and
  // reach the callbacks as UTF-8, so byte E9 arrives as C3 A9.
  std::unique_ptr<std::remove_pointer_t<XML_Parser>, void (*)(XML_Parser)> parser(XML_ParserCreate("ISO-8859-1"),
                                                                                  &XML_ParserFree);
  if (!parser) {
    std::fprintf(stderr, "%s: out of memory\n", fileName);
    return false;
  }
  XML_SetUserData(parser.get(), &root);
  XML_SetElementHandler(parser.get(), &OnStart, &OnEnd);
  // Out of memory here fails the parse rather than ending the process.
  if (XML_SetBase(parser.get(), fileName) == XML_STATUS_ERROR) {
    std::fprintf(stderr, "%s: out of memory", fileName);
    return false;
  }
  FILE* fp = std::fopen(fileName, "rb");
  if (fp == nullptr) {
    std::perror(fileName);
    return false;
  }
  bool readFailed = false;
  bool parseFailed = false;
  while (true) {
    void* buf = XML_GetBuffer(parser.get(), 8192);
    if (buf == nullptr) {
      std::fprintf(stderr, "%s: out of memory\n", fileName);
      readFailed = true;
      break;
    }
    const size_t n = std::fread(buf, 1, 8192, fp);
    if (std::ferror(fp)) {
      std::perror(fileName);
      readFailed = true;
      break;
    }
    // A count of zero makes this the final call, in which expat reports a document that ends too
    // early, such as one with an unclosed element. The loop therefore ends after this call, not
    // before it.
    if (XML_ParseBuffer(parser.get(), static_cast<int>(n), n == 0) == XML_STATUS_ERROR) {
      const XML_LChar* text = XML_ErrorString(XML_GetErrorCode(parser.get()));
      if (text != nullptr) {
        std::printf("%s:%d:%d: %s\n", fileName, static_cast<int>(XML_GetCurrentLineNumber(parser.get())),
                    static_cast<int>(XML_GetCurrentColumnNumber(parser.get())), text);
      } else {
        std::fprintf(stderr, "%s: (unknown message %d)\n", fileName, static_cast<int>(XML_GetErrorCode(parser.get())));
      }
      parseFailed = true;
      break;
    }
    if (n == 0) break;
  }
  std::fclose(fp);
  g_stack.clear();
  g_current = nullptr;
  // Nodes built before the error stay in root, so callers have to go by the return value.
  if (parseFailed) {
    std::printf("Parse error in file %s, at line %d column %d:\n%s\n", fileName,
                static_cast<int>(XML_GetCurrentLineNumber(parser.get())),
                static_cast<int>(XML_GetCurrentColumnNumber(parser.get())),
                XML_ErrorString(XML_GetErrorCode(parser.get())));
    return false;
  }
  return !readFailed;
}

std::string FromUTF(const std::string& utf8) {
  const size_t n = utf8.size();
  if (n == 0) return std::string();
  std::vector<unsigned short> units(2 * n);
  const uint64_t r1 = VUDO_util::utf8_unicode(units.data(), utf8.data(), static_cast<int>(2 * n), static_cast<int>(n));
  // Both converters return their count in the upper 32 bits, here in 16-bit units and below in
  // bytes, to which the output is then cut.
  const int count = static_cast<int>(r1 >> 32);
  std::string out(n, '\0');
  const uint64_t r2 = VUDO_util::unicode_gb(reinterpret_cast<unsigned char*>(&out[0]), units.data(),
                                            static_cast<int>(out.size()), count);
  out.resize(static_cast<size_t>(r2 >> 32));
  return out;
}

void TETranDateTime(const AsnDateTimeType& from, refl::CDateTime& to) {
  tm t{};
  // struct tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2; the
  // reverse function adds the offsets back.
  t.tm_year = static_cast<int>(from.year) - 1900;
  t.tm_mon = static_cast<int>(from.month) - 1;
  t.tm_mday = static_cast<int>(from.day);
  t.tm_hour = static_cast<int>(from.hour);
  t.tm_min = static_cast<int>(from.minute);
  t.tm_sec = static_cast<int>(from.second);
  t.tm_isdst = 0;
  to = refl::CDateTime(t, false);
}

void TETranDateTime(const refl::CDateTime& from, AsnDateTimeType& to) {
  const tm t = from.As_tm(false);
  to.year = t.tm_year + 1900;
  to.month = t.tm_mon + 1;
  to.day = t.tm_mday;
  to.hour = t.tm_hour;
  to.minute = t.tm_min;
  to.second = t.tm_sec;
}

namespace VUDO_util {

namespace {
void AlmTrace(int line, const char* fmt, va_list args) {
  std::vector<char> buf(4096, '\0');
  const int n = std::vsnprintf(buf.data(), buf.size(), fmt, args);
  // vsnprintf returns the length the whole text needs, so 4096 or more means it was cut to 4095
  // characters. That is traced under `line`, and the shortened text is still sent.
  if (n < 0 || n >= static_cast<int>(buf.size()))
    GetDefaultDebugInterface()->Trace(1, "file:%s:%d,%s", "_common", line, "TE_LOG_IF_NOT_TRUE: nBuf >= 0");
  GetAlmDebugInterface()->TraceText(1, buf.data());
}
}  // namespace

void TEAlmTrace(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  AlmTrace(66, fmt, args);
  va_end(args);
}

void TEPerfTrace(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  AlmTrace(84, fmt, args);
  va_end(args);
}

}  // namespace VUDO_util
