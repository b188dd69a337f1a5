#pragma once
// CSM_Exception: the error the ASN.1 runtime raises while decoding (or when an
// encoding does not fit its limit). It is thrown as a pointer:
//     try { msg.BDec(buf); } catch (CSM_Exception* e) { ...; delete e; }
// AsnEncode / AsnDecode catch it themselves and return 0.

#include <exception>
#include <string>

// Codes carried by the runtime's exceptions.
enum AsnErrorCode {
  ASN_ERR_UNEXPECTED_TAG = -1,  // "Unexpected Tag"
  ASN_ERR_TRUNCATED = -2,       // the data ends inside an element
  ASN_ERR_LENGTH = -3,          // a length that is malformed or exceeds its container
  ASN_ERR_DEPTH = -4,           // nesting deeper than the decoder allows
  ASN_ERR_VALUE = -5,           // a value that does not fit its type
  ASN_ERR_MISSING = -6,         // a mandatory member is missing
  ASN_ERR_LIMIT = -7,           // an encoding larger than the caller's limit
  ASN_ERR_DESCRIPTION = -8,     // a class description the runtime cannot code
  ASN_ERR_TRAILING = -9,        // bytes after the value
  ASN_ERR_LIST_TAG = -54        // "AsnList::BDec: ERROR tag on SEQUENCE OF is wrong."
};

class CSM_Exception : public std::exception {
 public:
  CSM_Exception(long code, const char* text, const char* source = "asnrt", long line = 0)
      : m_code(code), m_text(text ? text : ""), m_source(source ? source : ""), m_line(line) {}
  long GetCode() const { return m_code; }
  const char* GetText() const { return m_text.c_str(); }
  // The unit that raised it.
  const char* GetSource() const { return m_source.c_str(); }
  long GetLine() const { return m_line; }
  const char* what() const noexcept override { return m_text.c_str(); }

 private:
  long m_code;
  std::string m_text;
  std::string m_source;
  long m_line;
};
