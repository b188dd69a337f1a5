/*
 * Chooses a parser by message type and supplies the grammar routines that the parsers for single
 * types share. A call to parse goes through run, which stores the type and a raw copy in the
 * record and then hands over the text buffer. The shared steps build on each other:
 * checkTerminator cuts off the end mark, parseHeader moves the cursor past the header line, and
 * parseTextBlock sorts what follows into parameter lines, comments and error codes. The buffer is
 * changed on the way, so it must be writable.
 */
#include "tl1parserbase.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "lyrexadaptertrace.h"
#include "tl1inputmsgparser.h"
#include "tl1nameparamblock.h"
#include "tl1responsemsg.h"
#include "tl1stringvector.h"
#include "tl1tool.h"

namespace {

std::atomic<ZetoTL1Parser*> g_parser{nullptr};
std::mutex g_parserLock;

// Five characters long; parseTextBlock relies on this length when it steps over a separator.
const char kLineSep[] = "\r\n   ";

// Reads "int, one character, int, one character, int"; fields that cannot be
// read keep their values.
void ReadTriple(const char* text, int& a, int& b, int& c) {
  char s1 = 0, s2 = 0;
  int x = a, y = b, z = c;
  const int n = std::sscanf(text, "%d%c%d%c%d", &x, &s1, &y, &s2, &z);
  // sscanf counts the separators too, so the three numbers are complete at 1, 3 and 5. "12-30"
  // returns 3, sets a and b and leaves c alone.
  if (n >= 1) a = x;
  if (n >= 3) b = y;
  if (n >= 5) c = z;
}

bool HasUnprotectedQuote(const char* text) {
  std::vector<size_t> pos, scratch;
  return TL1StringVector::findUnprotected(pos, text, "\"", scratch, true);
}

}  // namespace

// The parse entry.

ZetoTL1Parser* ZetoTL1Parser::Instance() {
  // The acquire load pairs with the release store below, so a thread that sees the pointer also
  // sees the finished object without taking the lock.
  ZetoTL1Parser* p = g_parser.load(std::memory_order_acquire);
  if (p != nullptr) return p;
  std::lock_guard<std::mutex> g(g_parserLock);
  // Another thread may have created the parser while this one waited for the lock, hence the
  // second look.
  p = g_parser.load(std::memory_order_relaxed);
  if (p == nullptr) {
    p = new ZetoTL1Parser();
    g_parser.store(p, std::memory_order_release);
  }
  return p;
}

// Pointers obtained from Instance are dangling after this, so no thread may still be using the
// parser. A later Instance call creates a new one.
void ZetoTL1Parser::Destroy() { delete g_parser.exchange(nullptr); }

ZetoTL1Parser::ZetoTL1Parser() {
  m_parsers[ZetoTL1_INPUT] = new ZetoTL1InputMsgParserImpl();
  m_parsers[ZetoTL1_RESPONSE] = new ZetoTL1RspParserImpl();
  m_parsers[ZetoTL1_AUTO] = new ZetoTL1AutoMsgParserImpl();
  m_parsers[ZetoTL1_ACK] = new ZetoTL1AckParserImpl();
}

ZetoTL1Parser::~ZetoTL1Parser() {
  for (auto& p : m_parsers) delete p.second;
}

bool ZetoTL1Parser::parse(char* text, ZetoTL1Data& record) {
  if (text == nullptr) return false;
  // Autonomous is what remains when neither mark is found. An input message is not recognised here
  // and needs the overload that takes a type.
  int type = ZetoTL1_AUTO;
  if (std::strstr(text, "\r\n<") != nullptr)
    type = ZetoTL1_ACK;
  else if (std::strstr(text, "\r\nM  ") != nullptr)
    type = ZetoTL1_RESPONSE;
  return run(text, record, type);
}

bool ZetoTL1Parser::parse(char* text, ZetoTL1Data& record, ZetoTL1MSGTYPE type) {
  // The range check matters because run looks up m_parsers with operator[], which would insert a
  // null parser for an unknown type.
  if (text == nullptr || type < ZetoTL1_INPUT || type > ZetoTL1_ACK) return false;
  return run(text, record, type);
}

bool ZetoTL1Parser::run(char* text, ZetoTL1Data& record, int type) {
  record.m_msgType = static_cast<ZetoTL1MSGTYPE>(type);
  if (record.m_bOwnParams) delete record.m_pRawText;
  // The copy has to be made before parsing, since the parsers write into text.
  record.m_pRawText = new std::string(text);
  // A failed parse leaves what it read so far in the record.
  return m_parsers[type]->parse(text, record);
}

bool ZetoTL1Parser::toString(const ZetoTL1Data& record, std::string& out, bool flag) {
  auto it = m_parsers.find(record.m_msgType);
  if (it == m_parsers.end()) return false;
  return it->second->toString(record, flag, out);
}

// Shared grammar routines.

bool ZetoTL1ParserImplBase::checkTerminator(char* text, ZetoTL1Data& record) {
  const size_t n = std::strlen(text);
  if (n < 3 || (text[n - 1] != ';' && text[n - 1] != '>') || text[n - 3] != '\r' || text[n - 2] != '\n') {
    ZetoTool::ZetoTl1Print("The auto msg is invalid , msg=%s\n", text);
    return false;
  }
  // Only ';' marks the message as complete; after '>' the flag keeps its earlier value.
  if (text[n - 1] == ';') record.m_bComplete = true;
  // Removes the three characters CR, LF and end mark, so later steps can read up to the
  // terminating zero.
  text[n - 3] = '\0';
  return true;
}

// Expects CR, LF, LF, three blanks and then source, date and time divided by blanks up to the next
// CR. The cursor moves only on success and then stands on the character after that CR, which the
// callers check to be LF.
bool ZetoTL1ParserImplBase::parseHeader(char** cursor, ZetoTL1Data& record) {
  char* s = *cursor;
  if (std::strlen(s) < 21) {
    ZetoTool::ZetoTl1Print("The length of TL1 msg head is too short,head=%s\n", s);
    return false;
  }
  if (s[0] != '\r') {
    ZetoTool::ZetoTl1Print("The first \"\r\" of TL1 msg head not exist!msg=%s\n", s);
    return false;
  }
  if (s[1] != '\n' || s[2] != '\n') {
    ZetoTool::ZetoTl1Print("The first \"\n\" of TL1 msg head not exist!msg=%s\n", s);
    return false;
  }
  for (int i = 0; i < 3; ++i) {
    if (s[3 + i] != ' ') {
      ZetoTool::ZetoTl1Print("The number %d blank of TL1 msg head not exist!msg=%s\n", i + 1, s);
      return false;
    }
  }
  if (s[6] == '\0') {
    ZetoTool::ZetoTl1Print("The msg is not invalid,msg=%s\n", s);
    return false;
  }
  // The CR is replaced by a zero just for the split, so that only the header line is divided, and
  // is then put back so that messages show the whole text.
  char* cr = std::strchr(s + 6, '\r');
  if (cr == nullptr) {
    ZetoTool::ZetoTl1Print("The sid ,date,time in TL1 msg is not correct,msg=%s\n", s);
    return false;
  }
  *cr = '\0';
  TL1StringVector pieces;
  TL1StringVector::split(pieces, s + 6, " ");
  *cr = '\r';
  if (pieces.size() != 3) {
    ZetoTool::ZetoTl1Print("The sid ,date,time in TL1 msg is not correct,msg=%s\n", s);
    return false;
  }
  if (std::strlen(pieces[0]) > 20) {
    ZetoTool::ZetoTl1Print("The sid is too long,msg=%s\n", s);
    return false;
  }
  record.addData(TL1_KEY_TID, pieces[0]);
  struct tm t;
  std::memset(&t, 0, sizeof(t));
  ReadTriple(pieces[1], t.tm_year, t.tm_mon, t.tm_mday);
  // Short years are made full: 24 becomes 2024, 98 becomes 1998, and 2024 stays. The stored
  // tm_year is thus the year itself and tm_mon the number as read, not the offsets usual for
  // struct tm.
  if (t.tm_year <= 87)
    t.tm_year += 2000;
  else if (t.tm_year >= 90 && t.tm_year <= 999)
    t.tm_year += 1900;
  ReadTriple(pieces[2], t.tm_hour, t.tm_min, t.tm_sec);
  record.m_dateTime = t;
  *cursor = cr + 1;
  return true;
}

bool ZetoTL1ParserImplBase::parseTextBlock(char* text, ZetoTL1Data& record) {
  if (text == nullptr || *text == '\0') return true;
  const size_t n = std::strlen(text);
  if (n > ZetoTL1Parser::kMaxTextBlock) {
    ZetoTool::ZetoTl1Print("The textblock of msg is too long,msg=%s\n", text);
    return false;
  }
  if (n < 5 || std::strncmp(text, kLineSep, 5) != 0) {
    ZetoTool::ZetoTl1Print("The textblock is invalid,msg =%s\n", text);
    return false;
  }
  const std::string rest(text + 5);
  std::vector<size_t> cuts, scratch;
  TL1StringVector::findUnprotected(cuts, rest.c_str(), kLineSep, scratch, true);
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t c : cuts) {
    lines.push_back(rest.substr(from, c - from));
    // A cut is the place where a separator begins, so the next line starts five characters later.
    from = c + 5;
  }
  lines.push_back(rest.substr(from));

  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const size_t quote = line.find('"');
    const size_t opener = line.find("/*");
    if (quote != std::string::npos && (opener == std::string::npos || opener > quote)) {
      std::string piece = line.substr(quote + 1);
      std::string gathered = piece;
      while (!HasUnprotectedQuote(piece.c_str())) {
        // A quoted line may run over several lines. Moving the outer index joins them without
        // their separators and keeps them from being read again as lines of their own.
        if (++i >= lines.size()) {
          ZetoTool::ZetoTl1Print("The format of quoted line isn't correct,lack double-quote,msg=%s\n", text);
          return false;
        }
        piece = lines[i];
        gathered += piece;
      }
      // Drops the closing quote, which is taken to be the last character: A=1:x" becomes A=1:x.
      gathered.pop_back();
      auto* blocks = new (std::nothrow) ZetoTL1ParamBlockVct();
      if (blocks == nullptr) {
        ZetoTool::ZetoTl1Print("No memory!\n");
        return false;
      }
      // The record gets the vector before it is filled, so blocks read ahead of a failure stay
      // reachable through the record.
      record.addParamBlockVct(blocks);
      std::vector<char> content(gathered.begin(), gathered.end());
      content.push_back('\0');
      if (!parseParamLines(content.data(), *blocks)) return false;
    } else if (opener != std::string::npos) {
      std::string piece = line.substr(opener + 2);
      std::string gathered = piece;
      while (piece.find("*/") == std::string::npos) {
        if (++i >= lines.size()) {
          ZetoTool::ZetoTl1Print("The format of comment isn't correct,lack /* , msg=%s\n", text);
          return false;
        }
        piece = lines[i];
        gathered += piece;
      }
      gathered.resize(gathered.size() < 2 ? 0 : gathered.size() - 2);
      record.addComment(strdup(gathered.c_str()));
    } else {
      if (line.size() != 4) {
        ZetoTool::ZetoTl1Print("The error code is too long,code=%s\n", line.c_str());
        return false;
      }
      record.addErr(strdup(line.c_str()));
    }
  }
  return true;
}

bool ZetoTL1ParserImplBase::parseParamLines(char* text, ZetoTL1ParamBlockVct& blocks) {
  const size_t n = std::strlen(text);
  // Text that starts with a backslash and ends with a quote is not divided at colons but becomes a
  // single position block.
  if (n > 0 && text[0] == '\\' && text[n - 1] == '"') {
    auto* b = new (std::nothrow) ZetoTL1PosParamBlock();
    if (b == nullptr) {
      ZetoTool::ZetoTl1Print("No memory when ZetoTL1ParserImplBase::parseParamLines!\n");
      return false;
    }
    blocks.push_back(b);
    return b->setStrParam(text);
  }
  TL1StringVector pieces;
  TL1StringVector::splitUnprotected(pieces, text, ":");
  for (const char* piece : pieces) {
    std::vector<size_t> pos, scratch;
    ZetoTL1ParamBlock* b = nullptr;
    // One '=' found in the piece is enough for a name block: "a,b:X=1" gives a position block and
    // then a name block.
    if (TL1StringVector::findUnprotected(pos, piece, "=", scratch, true))
      b = new (std::nothrow) ZetoTL1NameParamBlock();
    else
      b = new (std::nothrow) ZetoTL1PosParamBlock();
    if (b == nullptr) {
      ZetoTool::ZetoTl1Print("No memory when ZetoTL1ParserImplBase::parseParamLines!\n");
      return false;
    }
    if (!b->setStrParam(piece)) {
      // The block is not in the vector yet, so it has to be freed here.
      delete b;
      ZetoTool::ZetoTl1Print("The string of parameter is invalid,string=%s,whole text Block is %s\n", piece, text);
      return false;
    }
    blocks.push_back(b);
  }
  return true;
}

void ZetoTL1ParserImplBase::paramLinesToString(const std::vector<ZetoTL1ParamBlockVct*>& params, std::string& out) {
  if (params.empty()) return;
  LyrexAdapterAssert(params.size() == 1, "生成tl1消息的参数字段时，传入的参数行数目不是1");
  const ZetoTL1ParamBlockVct* pVct = params.front();
  LyrexAdapterAssert(pVct, "生成tl1消息的参数字段时，传入的参数行的参数块链表指针为空");
  if (pVct == nullptr || pVct->empty()) return;
  for (const ZetoTL1ParamBlock* b : *pVct) {
    b->toString(out);
    out += ":";
  }
  // Takes off the last colon. The vector is not empty at this point, so at least one was added.
  out.pop_back();
}
