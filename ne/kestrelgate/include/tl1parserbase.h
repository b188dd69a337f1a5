#pragma once
// The TL1 parse entry (text of any type to a record, a record to input
// text) and the grammar routines the four parsers share.

#include <map>
#include <string>
#include <vector>

#include "tl1data.h"

class ZetoTL1ParserImplBase {
 public:
  virtual ~ZetoTL1ParserImplBase() = default;
  // The text is changed while it is read; callers hand over their own
  // writable NUL-terminated buffer.
  virtual bool parse(char* text, ZetoTL1Data& record) = 0;
  virtual bool toString(const ZetoTL1Data& record, bool flag, std::string& out) = 0;

  // Checks and cuts the final CR LF ";" or CR LF ">".
  bool checkTerminator(char* text, ZetoTL1Data& record);
  // Reads CR LF LF, three blanks, "SID date time" CR; moves the cursor
  // behind the CR.
  bool parseHeader(char** cursor, ZetoTL1Data& record);
  // Quoted parameter lines, comments and four-character error codes.
  bool parseTextBlock(char* text, ZetoTL1Data& record);
  // One parameter line into blocks appended to the vector.
  bool parseParamLines(char* text, ZetoTL1ParamBlockVct& blocks);
  void paramLinesToString(const std::vector<ZetoTL1ParamBlockVct*>& lines, std::string& out);
};

class ZetoTL1Parser {
 public:
  static const size_t kMaxTextBlock = 8192;

  static ZetoTL1Parser* Instance();
  static void Destroy();

  // A received NE text; its type is recognised from the text. A failed parse
  // leaves what was read before the failure in the record.
  bool parse(char* text, ZetoTL1Data& record);
  // A text of the given type.
  bool parse(char* text, ZetoTL1Data& record, ZetoTL1MSGTYPE type);
  // Only input records are written.
  bool toString(const ZetoTL1Data& record, std::string& out, bool flag);

  ZetoTL1Parser(const ZetoTL1Parser&) = delete;
  ZetoTL1Parser& operator=(const ZetoTL1Parser&) = delete;

 private:
  ZetoTL1Parser();
  ~ZetoTL1Parser();
  bool run(char* text, ZetoTL1Data& record, int type);

  std::map<int, ZetoTL1ParserImplBase*> m_parsers;
};
