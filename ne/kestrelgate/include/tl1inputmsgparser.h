#pragma once
// The TL1 input (command) parser and writer:
// VERB[-M1[-M2]]:TID:AID:CTAG[:general block[:parameters]];

#include "tl1parserbase.h"

class ZetoTL1InputMsgParserImpl : public ZetoTL1ParserImplBase {
 public:
  static const size_t kMaxInputText = 10240;

  bool parse(char* text, ZetoTL1Data& record) override;
  bool toString(const ZetoTL1Data& record, bool flag, std::string& out) override;
};
