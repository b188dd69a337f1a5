#pragma once
// A thin wrapper of one Expat parser for a class T that derives from
// CExpatImpl<T> (T is the parser class itself). Expat's callbacks reach T's
// handlers through the parser's user data, so T only writes the handlers it
// needs, under the names below, and enables them in OnPostCreate:
//
//   void OnPostCreate();                                     after Create
//   void OnStartElement(const XML_Char* name, const XML_Char** attrs);
//   void OnEndElement(const XML_Char* name);
//   void OnCharacterData(const XML_Char* data, int len);
//   void OnComment(const XML_Char* data);
//   void OnProcessingInstruction(const XML_Char* target, const XML_Char* data);
//   void OnXmlDecl(const XML_Char* version, const XML_Char* encoding, int standalone);
//
// The object owns its Expat parser: Create replaces an earlier one, the
// destructor frees it. m_pszFileName names the file being read while a
// caller reads one (null otherwise); it is not owned.

#include <expat.h>

namespace VUDO_util {

template <class T>
class CExpatImpl {
 public:
  CExpatImpl() = default;
  CExpatImpl(const CExpatImpl&) = delete;
  CExpatImpl& operator=(const CExpatImpl&) = delete;
  virtual ~CExpatImpl() { Destroy(); }

  // Frees any earlier parser and makes a new one with the given encoding
  // (null: the document's own, UTF-8 by default) and namespace separator
  // (null: no namespace processing). OnPostCreate attaches the handlers, then
  // the object becomes Expat's user data. False when Expat cannot make a
  // parser.
  bool Create(const XML_Char* encoding = nullptr, const XML_Char* nsSeparator = nullptr) {
    Destroy();
    if (nsSeparator != nullptr) {
      m_p = XML_ParserCreateNS(encoding, *nsSeparator);
    } else {
      m_p = XML_ParserCreate(encoding);
    }
    if (m_p == nullptr) return false;
    static_cast<T*>(this)->OnPostCreate();
    XML_SetUserData(m_p, static_cast<void*>(static_cast<T*>(this)));
    return true;
  }

  void Destroy() {
    if (m_p != nullptr) XML_ParserFree(m_p);
    m_p = nullptr;
  }

  bool IsCreated() const { return m_p != nullptr; }
  XML_Parser GetParser() const { return m_p; }

  // Parses len bytes of buf; isFinal marks the last piece.
  bool Parse(const char* buf, int len, bool isFinal = true) {
    if (m_p == nullptr) return false;
    return XML_Parse(m_p, buf, len, isFinal ? 1 : 0) != XML_STATUS_ERROR;
  }
  // Expat's own buffer of at least len bytes (null when none can be had);
  // fill it and hand the count to ParseBuffer.
  void* GetBuffer(int len) { return m_p != nullptr ? XML_GetBuffer(m_p, len) : nullptr; }
  bool ParseBuffer(int len, bool isFinal = true) {
    if (m_p == nullptr) return false;
    return XML_ParseBuffer(m_p, len, isFinal ? 1 : 0) != XML_STATUS_ERROR;
  }

  enum XML_Error GetErrorCode() const { return m_p != nullptr ? XML_GetErrorCode(m_p) : XML_ERROR_NO_MEMORY; }
  const XML_LChar* GetErrorString() const { return XML_ErrorString(GetErrorCode()); }
  static const XML_LChar* GetErrorString(enum XML_Error code) { return XML_ErrorString(code); }
  XML_Size GetCurrentLineNumber() const { return m_p != nullptr ? XML_GetCurrentLineNumber(m_p) : 0; }
  XML_Size GetCurrentColumnNumber() const { return m_p != nullptr ? XML_GetCurrentColumnNumber(m_p) : 0; }

  // Handler switches: each attaches (or detaches) the matching callback.
  void EnableStartElementHandler(bool enable = true) {
    if (m_p != nullptr) XML_SetStartElementHandler(m_p, enable ? &StartElementHandler : nullptr);
  }
  void EnableEndElementHandler(bool enable = true) {
    if (m_p != nullptr) XML_SetEndElementHandler(m_p, enable ? &EndElementHandler : nullptr);
  }
  void EnableElementHandler(bool enable = true) {
    EnableStartElementHandler(enable);
    EnableEndElementHandler(enable);
  }
  void EnableCharacterDataHandler(bool enable = true) {
    if (m_p != nullptr) XML_SetCharacterDataHandler(m_p, enable ? &CharacterDataHandler : nullptr);
  }
  void EnableCommentHandler(bool enable = true) {
    if (m_p != nullptr) XML_SetCommentHandler(m_p, enable ? &CommentHandler : nullptr);
  }
  void EnableProcessingInstructionHandler(bool enable = true) {
    if (m_p != nullptr) XML_SetProcessingInstructionHandler(m_p, enable ? &ProcessingInstructionHandler : nullptr);
  }
  void EnableXmlDeclHandler(bool enable = true) {
    if (m_p != nullptr) XML_SetXmlDeclHandler(m_p, enable ? &XmlDeclHandler : nullptr);
  }

  // Default handlers: T hides the ones it uses.
  void OnPostCreate() {}
  void OnStartElement(const XML_Char*, const XML_Char**) {}
  void OnEndElement(const XML_Char*) {}
  void OnCharacterData(const XML_Char*, int) {}
  void OnComment(const XML_Char*) {}
  void OnProcessingInstruction(const XML_Char*, const XML_Char*) {}
  void OnXmlDecl(const XML_Char*, const XML_Char*, int) {}

 protected:
  XML_Parser m_p = nullptr;
  const char* m_pszFileName = nullptr;

 private:
  static void StartElementHandler(void* user, const XML_Char* name, const XML_Char** attrs) {
    static_cast<T*>(user)->OnStartElement(name, attrs);
  }
  static void EndElementHandler(void* user, const XML_Char* name) { static_cast<T*>(user)->OnEndElement(name); }
  static void CharacterDataHandler(void* user, const XML_Char* data, int len) {
    static_cast<T*>(user)->OnCharacterData(data, len);
  }
  static void CommentHandler(void* user, const XML_Char* data) { static_cast<T*>(user)->OnComment(data); }
  static void ProcessingInstructionHandler(void* user, const XML_Char* target, const XML_Char* data) {
    static_cast<T*>(user)->OnProcessingInstruction(target, data);
  }
  static void XmlDeclHandler(void* user, const XML_Char* version, const XML_Char* encoding, int standalone) {
    static_cast<T*>(user)->OnXmlDecl(version, encoding, standalone);
  }
};

}  // namespace VUDO_util

// The value of the attribute `name` in an element's attribute list as Expat
// hands it to a start-element handler (name, value, ..., null); names compare
// exactly. An empty text when the attribute is absent or the list is null.
inline const XML_Char* xmlGetAttrValueStr(const XML_Char** attrs, const XML_Char* name) {
  if (attrs == nullptr || name == nullptr) return "";
  for (int i = 0; attrs[i] != nullptr && attrs[i + 1] != nullptr; i += 2) {
    const XML_Char* a = attrs[i];
    const XML_Char* b = name;
    while (*a != 0 && *a == *b) ++a, ++b;
    if (*a == *b) return attrs[i + 1];
  }
  return "";
}
