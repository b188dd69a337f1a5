#pragma once
// Builds the tree of one static-description file or buffer with Expat and
// hands the finished tree to the interpreter its root names.
//
// A description file is a root element "root" whose attribute "interpreter"
// names a registered interpreter; its children mean what that interpreter
// gives them. The parser owns the tree; it is used for one file or buffer.

#include <list>

#include "CExpatImpl.h"
#include "XMLTag.h"

class StaticDescXMLParser : public VUDO_util::CExpatImpl<StaticDescXMLParser> {
 public:
  StaticDescXMLParser() = default;
  ~StaticDescXMLParser() = default;

  // Attaches the element handlers (character data, comments and processing
  // instructions are dropped). Nothing without an Expat parser.
  void OnPostCreate();
  void OnStartElement(const XML_Char* name, const XML_Char** attrs);
  void OnEndElement(const XML_Char* name);
  // The interpreter's result for the tree, or -1 when the tree names no
  // interpreter or an unregistered one.
  int OnPostParse();
  XMLTag* GetXmlRoot() { return &m_xmlRoot; }

  // Reads one file into the tree in 256-byte pieces. False only when no
  // Expat parser can be made; a file that cannot be opened leaves the tree
  // empty, and a malformed one is reported on standard output with the tree
  // built before the error kept.
  bool ParseFile(const char* path);
  // Parses a whole buffer as the final piece: true when Expat accepted it.
  bool ParseMemory(const char* buf, int len);

 private:
  int m_nDepth = 0;
  XMLTag* m_pCurTag = nullptr;
  std::list<XMLTag*> m_lstOpenTags;
  XMLTag m_xmlRoot;
};
