#pragma once
// Parsers of what an NE sends: responses ("M  CTAG COMPLD" and a body),
// acknowledgements ("IP 12" CR LF "<") and autonomous messages
// ("*C 12 REPT ALM EQPT" and a body).

#include "tl1parserbase.h"

class ZetoTL1RspParserImpl : public ZetoTL1ParserImplBase {
 public:
  static const size_t kMaxCommentBlock = 5120;

  bool parse(char* text, ZetoTL1Data& record) override;
  bool toString(const ZetoTL1Data&, bool, std::string&) override { return false; }
  // 1 a comment block read (or no body), 0 not a comment block, -1 invalid.
  int parseCommentBlock(char* body, ZetoTL1Data& record);
};

class ZetoTL1AckParserImpl : public ZetoTL1ParserImplBase {
 public:
  bool parse(char* text, ZetoTL1Data& record) override;
  bool toString(const ZetoTL1Data&, bool, std::string&) override { return false; }
};

class ZetoTL1AutoMsgParserImpl : public ZetoTL1ParserImplBase {
 public:
  bool parse(char* text, ZetoTL1Data& record) override;
  bool toString(const ZetoTL1Data&, bool, std::string&) override { return false; }
};
