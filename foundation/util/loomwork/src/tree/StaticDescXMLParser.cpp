/*
 * Builds a tree of XMLTag objects from XML text with Expat and passes it to the interpreter named
 * by the document. ParseFile or ParseMemory feeds the text, the element callbacks grow the tree
 * using a stack of open tags, and OnPostParse then dispatches it. The root tag is a member of the
 * parser and owns all tags below it, so an interpreter sees a tree that lives only as long as the
 * parser.
 */
#include "StaticDescXMLParser.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "LoomTrace.h"
#include "SDXMLInterpreterMgr.h"
#include "XMLInterpreter.h"

namespace {

const int kPiece = 256;

// A copy of a text in an array of its own; null when memory runs out.
char* CopyText(const char* text) {
  size_t n = std::strlen(text);
  char* p = new (std::nothrow) char[n + 1];
  if (p != nullptr) std::memcpy(p, text, n + 1);
  return p;
}

}  // namespace

void StaticDescXMLParser::OnPostCreate() {
  if (m_p == nullptr) return;
  EnableStartElementHandler();
  EnableEndElementHandler();
}

void StaticDescXMLParser::OnStartElement(const XML_Char* name, const XML_Char** attrs) {
  XMLTag* tag = &m_xmlRoot;
  if (m_nDepth != 0) {
    // Only the document element uses m_xmlRoot; each deeper tag is allocated and owned by its
    // parent.
    tag = new XMLTag();
    if (m_pCurTag != nullptr) m_pCurTag->AddChild(tag);
  }
  tag->strTagName = name;
  m_lstOpenTags.push_back(tag);
  m_pCurTag = tag;
  ++m_nDepth;

  int n = 0;
  while (attrs != nullptr && attrs[n] != nullptr) ++n;
  if (n == 0) return;
  // n counts names and values together: two attributes give n = 4 and 3 slots, the last for the
  // null that ends the list.
  XMLItem** items = new XMLItem*[n / 2 + 1];
  int used = 0;
  for (int i = 0; i + 1 < n; i += 2) {
    XMLItem* item = new XMLItem();
    // Expat's strings last only for the callback, hence the copies. A failed copy leaves null,
    // which the readers in XMLTag allow for.
    item->pName = CopyText(attrs[i]);
    if (item->pName == nullptr) LOOM_TRACE(2, "strcpy_s fail in 182");
    item->pValue = CopyText(attrs[i + 1]);
    if (item->pValue == nullptr) LOOM_TRACE(2, "strcpy_s fail in 190");
    items[used++] = item;
  }
  items[used] = nullptr;
  tag->ppItemList = items;
}

void StaticDescXMLParser::OnEndElement(const XML_Char*) {
  --m_nDepth;
  if (!m_lstOpenTags.empty()) m_lstOpenTags.pop_back();
  if (!m_lstOpenTags.empty()) m_pCurTag = m_lstOpenTags.back();
}

int StaticDescXMLParser::OnPostParse() {
  std::string name;
  // Any document element other than "root" leaves the name empty, and nothing is dispatched.
  if (m_xmlRoot.strTagName == "root") {
    if (const char* v = m_xmlRoot.GetItemValue("interpreter")) name = v;
  }
  if (name.empty()) return -1;
  XMLInterpreter* interpreter = SDXMLInterpreterMgr::Instance()->GetInterpreter(name);
  if (interpreter == nullptr) {
    LOOM_TRACE(2, "the root tag have no parser: root_tag=\"%s\"\n", name.c_str());
    return -1;
  }
  return interpreter->InterpretXMLTag(m_xmlRoot);
}

bool StaticDescXMLParser::ParseFile(const char* path) {
  if (!Create()) return false;
  m_pszFileName = path;
  FILE* f = path != nullptr ? std::fopen(path, "r") : nullptr;
  // A file that cannot be opened still returns true; false means only that Create() failed.
  if (f == nullptr) {
    m_pszFileName = nullptr;
    return true;
  }
  bool ok = true;
  bool final = false;
  while (ok && !std::feof(f)) {
    void* buf = GetBuffer(kPiece);
    if (buf == nullptr) break;
    size_t n = std::fread(buf, 1, kPiece, f);
    // A 300-byte file is read as 256 and 44 bytes and the loop ends with final false. A 512-byte
    // file needs a third, empty read, which makes final true.
    final = n == 0;
    ok = ParseBuffer(static_cast<int>(n), final);
    if (std::ferror(f)) break;
  }
  // The last short piece sets end-of-file before a final piece went to
  // Expat: finish the document so that an unclosed element is reported.
  if (ok && !final) ok = ParseBuffer(0, true);
  if (!ok) {
    if (m_pszFileName != nullptr) {
      std::printf("Parse error in file %s, at line %d:\n%s\n", m_pszFileName, static_cast<int>(GetCurrentLineNumber()),
                  GetErrorString());
    } else {
      std::printf("Parse error:\n%s\n", GetErrorString());
    }
    std::fflush(stdout);
  }
  std::fclose(f);
  m_pszFileName = nullptr;
  return true;
}

bool StaticDescXMLParser::ParseMemory(const char* buf, int len) {
  if (!Create()) return false;
  // The text is passed as complete, so an unclosed element makes this fail.
  return Parse(buf, len, true);
}
