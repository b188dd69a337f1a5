#pragma once
// The neutral form of one TL1 message between text and message objects.

#include <ace/Thread_Mutex.h>

#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <vector>

class ZetoTL1ParamBlock;

enum ZetoTL1MSGTYPE { ZetoTL1_INPUT = 0, ZetoTL1_RESPONSE = 1, ZetoTL1_AUTO = 2, ZetoTL1_ACK = 3, ZetoTL1_NONE = 4 };

enum ZetoTL1COMPLETECODE {
  ZetoTL1_COMPLD = 0,
  ZetoTL1_DENY = 1,
  ZetoTL1_PRTL = 2,
  ZetoTL1_DELAY = 3,
  ZetoTL1_RTRV = 4,
  ZetoTL1_COMPLETE_NONE = 5,
  ZetoTL1_COMPLETE_NOTPARSED = 6
};

enum ZetoTL1ALARMCODE { ZetoTL1_CRITICAL = 0, ZetoTL1_MAJOR = 1, ZetoTL1_MINOR = 2, ZetoTL1_NOALARM = 3 };

enum ZetoTL1ENACKCODE {
  ZetoTL1_ACK_IP = 0,
  ZetoTL1_ACK_OK = 1,
  ZetoTL1_ACK_NA = 2,
  ZetoTL1_ACK_NG = 3,
  ZetoTL1_ACK_RL = 4,
  ZetoTL1_ACK_NONE = 5
};

// Keys of the identification fields.
enum : unsigned short {
  TL1_KEY_VERB = 100,
  TL1_KEY_TID = 101,  // SID of a response or autonomous message
  TL1_KEY_AID = 102,
  TL1_KEY_CTAG = 103,
  TL1_KEY_CMDCODE = 109,
  TL1_KEY_MODIFIER = 200  // modifier k under 200 + k
};

typedef std::vector<ZetoTL1ParamBlock*> ZetoTL1ParamBlockVct;

class ZetoTL1Data {
 public:
  static const int kKeepTime = 1800;

  ZetoTL1Data();
  ~ZetoTL1Data();
  ZetoTL1Data(const ZetoTL1Data&) = delete;
  // Merges a further part of the same message into this one (its keep time
  // and completion code are the part's).
  ZetoTL1Data& operator=(const ZetoTL1Data& other);

  bool getData(unsigned short key, std::string& out) const;
  void addData(unsigned short key, const std::string& value);
  const std::map<unsigned short, std::string>& dataMap() const { return m_data; }

  const std::vector<char*>& errVct() const { return m_errs; }
  const std::vector<char*>& commentVct() const { return m_comments; }
  const std::vector<ZetoTL1ParamBlockVct*>& paramLines() const { return m_paramLines; }
  const std::vector<char*>& ATAGVct() const { return m_atags; }
  // The record takes the strdup'ed text over.
  void addErr(char* text) { m_errs.push_back(text); }
  void addComment(char* text) { m_comments.push_back(text); }
  void addATAG(char* text) { m_atags.push_back(text); }
  void addParamBlockVct(ZetoTL1ParamBlockVct* vct) { m_paramLines.push_back(vct); }

  unsigned short getModifierCount() const { return m_modifierCount; }
  void setModifierCount(unsigned short n) { m_modifierCount = n; }

  void resetKeepTime();
  int decKeepTime();
  int keepTime() const;

  void clearParams();
  static void copyCharVct(const std::vector<char*>& from, std::vector<char*>& to);

  std::string* m_pRawText = nullptr;
  bool m_bComplete = false;
  ZetoTL1ENACKCODE m_ackCode = ZetoTL1_ACK_NONE;
  struct tm m_dateTime;
  uint64_t m_ctag = 0;
  ZetoTL1COMPLETECODE m_completeCode = ZetoTL1_COMPLETE_NONE;
  ZetoTL1ALARMCODE m_almCode = ZetoTL1_NOALARM;
  std::string m_strRawParam;
  bool m_bOwnParams = true;
  ZetoTL1MSGTYPE m_msgType = ZetoTL1_NONE;

 private:
  static void freeAll(std::vector<char*>& v);
  // Frees the texts, and the parameter lines and raw text when owned; the
  // data, the lines and the raw text are forgotten.
  void releaseContent();

  std::map<unsigned short, std::string> m_data;
  std::vector<char*> m_errs;
  std::vector<char*> m_comments;
  std::vector<ZetoTL1ParamBlockVct*> m_paramLines;
  std::vector<char*> m_atags;
  mutable ACE_Thread_Mutex m_keepLock;
  int m_keepTime = kKeepTime;
  unsigned short m_modifierCount = 0;
};
