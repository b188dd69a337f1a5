/*
 * Parses response, acknowledgement and autonomous messages into a ZetoTL1Data record. Responses
 * and autonomous messages first go through the shared checkTerminator and parseHeader, then read
 * their own identification line and pass the remaining body to parseTextBlock; an acknowledgement
 * is a single short line and is handled alone. Fields are stored as soon as they are read, so a
 * false result can leave a partly filled record.
 */
#include "tl1responsemsg.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "tl1stringvector.h"
#include "tl1tool.h"

// Response.

bool ZetoTL1RspParserImpl::parse(char* text, ZetoTL1Data& record) {
  if (text == nullptr) return false;
  if (!checkTerminator(text, record)) return false;
  char* cur = text;
  if (!parseHeader(&cur, record)) return false;
  // The cursor stands behind the CR of the header line, so the identification line starts with LF.
  // The tests run from left to right and stop at the first mismatch, so they do not read past the
  // end of the text.
  if (cur[0] != '\n' || cur[1] != 'M' || cur[2] != ' ' || cur[3] != ' ' || cur[4] == '\0') {
    ZetoTool::ZetoTl1Print("The Response Identification is invalid,msg=%s\n", text);
    return false;
  }
  char* ctag = cur + 4;
  char* blank = std::strchr(ctag, ' ');
  if (blank == nullptr) {
    ZetoTool::ZetoTl1Print("The Response Identification is invalid,msg=%s\n", text);
    return false;
  }
  const size_t ctagLength = static_cast<size_t>(blank - ctag);
  if (ctagLength == 0 || ctagLength > 6) {
    ZetoTool::ZetoTl1Print("The length of ctag in Response Identificationis too long,msg=%s\n", text);
    return false;
  }
  unsigned long ctagValue = 0;
  if (!ZetoTool::stringToType(std::string(ctag, ctagLength), ctagValue)) {
    ZetoTool::ZetoTl1Print("The ctag is invalid in Response Identification\n");
    return false;
  }
  record.m_ctag = ctagValue;
  char* code = blank + 1;
  if (*code == '\0') {
    ZetoTool::ZetoTl1Print("The Response Identification is invalid,msg=%s\n", text);
    return false;
  }
  char* body = std::strchr(code, '\r');
  // Without a CR there is no body and the rest of the text is the completion code. body then stays
  // null, which parseCommentBlock accepts as the end of the message.
  const std::string completion = body ? std::string(code, static_cast<size_t>(body - code)) : std::string(code);
  // The index found here is cast to ZetoTL1COMPLETECODE, so the order of these strings must match
  // the values of that enum.
  static const char* const kCodes[] = {"COMPLD", "DENY", "PRTL", "DELAY", "RTRV"};
  int found = -1;
  for (int i = 0; i < 5; ++i)
    if (completion == kCodes[i]) found = i;
  if (found < 0) {
    ZetoTool::ZetoTl1Print("The complete code is invalid in Response Identificationmsg = %s\n", text);
    return false;
  }
  record.m_completeCode = static_cast<ZetoTL1COMPLETECODE>(found);
  const int comment = parseCommentBlock(body, record);
  if (comment == 1) return true;
  if (comment < 0) return false;
  return parseTextBlock(body, record);
}

int ZetoTL1RspParserImpl::parseCommentBlock(char* body, ZetoTL1Data& record) {
  if (body == nullptr || *body == '\0') return 1;
  const size_t n = std::strlen(body);
  if (n > kMaxCommentBlock) {
    ZetoTool::ZetoTl1Print("The textblock of msg is too long,msg=%s\n", body);
    return -1;
  }
  if (n < 2 || body[0] != '\r' || body[1] != '\n') {
    ZetoTool::ZetoTl1Print("The textblock is invalid,msg =%s\n", body);
    return -1;
  }
  // A comment must follow the line break directly. The lines that parseTextBlock expects have
  // three blanks there, which tells the two forms apart.
  if (n < 4 || body[2] != '/' || body[3] != '*') return 0;
  const char* close = std::strstr(body + 4, "*/");
  if (close == nullptr) {
    ZetoTool::ZetoTl1Print("The textblock is invalid,msg =%s\n", body);
    return -1;
  }
  const size_t end = static_cast<size_t>(close - body);
  const std::string inner = end >= 6 ? std::string(body + 4, end - 6) : std::string();
  TL1StringVector pieces;
  TL1StringVector::split(pieces, inner.c_str(), "\r\n\r");
  // The separator swallowed the CR at the start of each piece, so it is put back. What stands
  // before the first separator is not recorded.
  for (size_t i = 1; i < pieces.size(); ++i) record.addComment(strdup((std::string("\r") + pieces[i]).c_str()));
  return 1;
}

// Acknowledgement.

bool ZetoTL1AckParserImpl::parse(char* text, ZetoTL1Data& record) {
  if (text == nullptr) return false;
  const size_t n = std::strlen(text);
  if (n < 3 || text[n - 3] != '\r' || text[n - 2] != '\n' || text[n - 1] != '<') {
    ZetoTool::ZetoTl1Print("The ack msg is invalid,msg=%s\n", text);
    return false;
  }
  TL1StringVector pieces;
  // The end mark is cut off just for the split and restored so that the messages below can print
  // the full text.
  text[n - 3] = '\0';
  TL1StringVector::split(pieces, text, " ");
  text[n - 3] = '\r';
  // Exactly a code and a ctag are expected: "OK 123" gives ZetoTL1_ACK_OK and 123. The ctag is
  // stored before the code is checked, and the code may be in either case.
  if (pieces.size() != 2) {
    ZetoTool::ZetoTl1Print("The ack msg is invalid,msg=%s\n", text);
    return false;
  }
  unsigned long ctag = 0;
  if (!ZetoTool::stringToType(pieces[1], ctag)) {
    ZetoTool::ZetoTl1Print("The ctag in ack message is invalid,msg=%s\n", text);
    return false;
  }
  record.m_ctag = ctag;
  static const struct {
    const char* text;
    ZetoTL1ENACKCODE code;
  } kCodes[] = {{"IP", ZetoTL1_ACK_IP}, {"PF", ZetoTL1_ACK_IP}, {"OK", ZetoTL1_ACK_OK},
                {"NA", ZetoTL1_ACK_NA}, {"NG", ZetoTL1_ACK_NG}, {"RL", ZetoTL1_ACK_RL}};
  for (const auto& c : kCodes) {
    if (strcasecmp(pieces[0], c.text) == 0) {
      record.m_ackCode = c.code;
      return true;
    }
  }
  ZetoTool::ZetoTl1Print("The ack code is invalid,msg=%s\n", text);
  return false;
}

// Autonomous message.

bool ZetoTL1AutoMsgParserImpl::parse(char* text, ZetoTL1Data& record) {
  if (text == nullptr) return false;
  if (!checkTerminator(text, record)) return false;
  char* cur = text;
  if (!parseHeader(&cur, record)) return false;
  if (cur[0] != '\n') {
    ZetoTool::ZetoTl1Print("The auto msg is invalid , msg=%s\n", text);
    return false;
  }
  char* ident = cur + 1;
  char* body = std::strchr(ident, '\r');
  TL1StringVector pieces;
  if (body != nullptr) {
    *body = '\0';
    TL1StringVector::split(pieces, ident, " ");
    *body = '\r';
  } else {
    TL1StringVector::split(pieces, ident, " ");
  }
  // The lower limit also covers the reads below: with a skipped piece, the verb is at index 3.
  if (pieces.size() < 4 || pieces.size() > 6) {
    ZetoTool::ZetoTl1Print("The auto msg is invalid , msg=%s\n", text);
    return false;
  }
  size_t i = 0;
  const char* code = pieces[i++];
  if (strcasecmp(code, "*C") == 0) {
    record.m_almCode = ZetoTL1_CRITICAL;
  } else if (strcasecmp(code, "**") == 0) {
    record.m_almCode = ZetoTL1_MAJOR;
  } else if (strcasecmp(code, "*") == 0) {
    record.m_almCode = ZetoTL1_MINOR;
    // After "*" or "A" the next piece is passed over unread; "*C" and "**" are followed directly
    // by the atag.
    ++i;
  } else if (strcasecmp(code, "A") == 0) {
    record.m_almCode = ZetoTL1_NOALARM;
    ++i;
  } else {
    ZetoTool::ZetoTl1Print("The alarm code is invalid , msg=%s\n", text);
    return false;
  }
  const char* atag = pieces[i++];
  if (std::strlen(atag) > 6) {
    ZetoTool::ZetoTl1Print("The length of atag is too long , msg=%s\n", text);
    return false;
  }
  int atagValue = 0;
  // The number serves only as a check that the atag is not negative; the record keeps the original
  // text.
  if (!ZetoTool::stringToType(atag, atagValue) || atagValue < 0) {
    ZetoTool::ZetoTl1Print("The atag is  invalid\n");
    return false;
  }
  record.addATAG(strdup(atag));
  const char* verb = pieces[i++];
  if (std::strlen(verb) > 31) {
    ZetoTool::ZetoTl1Print("The length of verb is too long , msg=%s\n", text);
    return false;
  }
  record.addData(TL1_KEY_VERB, verb);
  std::string full(verb);
  unsigned short k = 0;
  for (; i < pieces.size(); ++i) {
    if (std::strlen(pieces[i]) > 31) {
      ZetoTool::ZetoTl1Print("The length of modifier is too long , msg=%s\n", text);
      return false;
    }
    ++k;
    // Modifier keys start at TL1_KEY_MODIFIER + 1. Verb REPT with ALM and EQPT stores ALM under +1
    // and EQPT under +2, and the command code becomes "REPT_ALM_EQPT".
    record.addData(static_cast<unsigned short>(TL1_KEY_MODIFIER + k), pieces[i]);
    full += std::string("_") + pieces[i];
  }
  record.setModifierCount(k);
  record.addData(TL1_KEY_CMDCODE, full);
  if (body == nullptr) return true;
  return parseTextBlock(body, record);
}
