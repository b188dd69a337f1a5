#include "ConfigFileParser.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>

#include "LocationInfo.h"
#include "LogProcess.h"
#include "PlinthTrace.h"
#include "PollsterVersion.h"
#include "UfTypeMapping.h"
#include "XMLPlatformInit.h"

using namespace xercesc;

namespace UFSNMP {

std::atomic<int> m_servicFlow{0};
void (*ConfigFileParser::s_afterParseHook)(const char*) = nullptr;

namespace {

// Starts the XML library when the library is loaded and stops it at unload.
struct TXmlParserInitial {
  TXmlParserInitial() {
    try {
      ZETOcommon::XMLPlatformInit::initXMLPlatform_OSS();
    } catch (const XMLException&) {
      LogProcess::Error(1, "Init xml parser failed.", LocationInfo("ConfigFileParser", "TXmlParserInitial", __LINE__));
    }
  }
  ~TXmlParserInitial() {
    try {
      ZETOcommon::XMLPlatformInit::terminateXMLPlatform_OSS();
    } catch (...) {
      LogProcess::Error(1, "Fini xml parser failed.", LocationInfo("ConfigFileParser", "~TXmlParserInitial", __LINE__));
    }
  }
} g_xmlInit;

// A tag or attribute name in the XML library's characters.
class XName {
 public:
  explicit XName(const char* s) : m_x(XMLString::transcode(s)) {}
  ~XName() { XMLString::release(&m_x); }
  XName(const XName&) = delete;
  XName& operator=(const XName&) = delete;
  const XMLCh* x() const { return m_x; }

 private:
  XMLCh* m_x;
};

LString Transcode(const XMLCh* text) {
  char* local = XMLString::transcode(text);
  LString out(local != nullptr ? local : "");
  XMLString::release(&local);
  return out;
}

// The length of a list once: a deep node list walks its whole subtree to
// count and starts again from the top when an earlier item is asked for.
XMLSize_t Len(DOMNodeList* list) { return list != nullptr ? list->getLength() : 0; }

DOMNodeList* Elements(DOMElement* parent, const char* tag) {
  XName name(tag);
  return parent->getElementsByTagName(name.x());
}

// The first text child of an element, when its first child is text.
bool FirstText(DOMNode* node, LString& out) {
  if (node == nullptr) return false;
  DOMNode* child = node->getFirstChild();
  if (child == nullptr || child->getNodeType() != DOMNode::TEXT_NODE) return false;
  out = Transcode(child->getNodeValue());
  return true;
}

// The text of the first element named tag below parent; false when missing.
bool GetChileByTag(DOMElement* parent, const char* tag, LString& out) {
  DOMNodeList* list = Elements(parent, tag);
  if (list == nullptr || list->item(0) == nullptr) return false;
  return FirstText(list->item(0), out);
}

bool GetAttr(DOMElement* e, const char* name, LString& out) {
  XName n(name);
  if (!e->hasAttribute(n.x())) return false;
  out = Transcode(e->getAttribute(n.x()));
  return true;
}

// The syntax text and, when the first syntax element has one, its basetype.
bool GetSyntaxNode(DOMElement* parent, LString& syntax, LString& baseType, bool& hasBase) {
  hasBase = false;
  DOMNodeList* list = Elements(parent, "syntax");
  if (list == nullptr || list->item(0) == nullptr) return false;
  DOMNode* first = list->item(0);
  if (first != nullptr && first->getNodeType() == DOMNode::ELEMENT_NODE)
    hasBase = GetAttr(static_cast<DOMElement*>(first), "basetype", baseType);
  return FirstText(first, syntax);
}

int GetChildNodeListByName(DOMElement* parent, const char* tag, std::vector<LString>& out) {
  try {
    DOMNodeList* list = Elements(parent, tag);
    if (list == nullptr) return 1115;
    for (XMLSize_t i = 0, n = Len(list); i < n; ++i) {
      LString text;
      if (FirstText(list->item(i), text)) out.push_back(text);
    }
  } catch (const DOMException&) {
    return 1100;
  }
  return 0;
}

bool StartsWithYes(const LString& s) { return !s.empty() && (s[0] == 'Y' || s[0] == 'y'); }

int ToInt(const LString& s) { return static_cast<int>(std::strtol(s.c_str(), nullptr, 10)); }

std::string Str(const LString& s) { return std::string(s.data(), s.size()); }

// The DOM parser of one call; deleting it releases its document.
std::unique_ptr<XercesDOMParser> MakeParser() {
  std::unique_ptr<XercesDOMParser> p(new XercesDOMParser());
  p->setValidationScheme(XercesDOMParser::Val_Never);
  p->setDoNamespaces(true);
  p->setDoSchema(true);
  p->setLoadExternalDTD(false);
  return p;
}

int ProcessLeafNode(DOMElement* node, MibLeaf*& leaf) {
  LString name, syntax, base, access, oid, special, text;
  bool hasBase = false;
  if (!GetChileByTag(node, "name", name)) return 1115;
  if (!GetSyntaxNode(node, syntax, base, hasBase)) return 1116;
  if (!GetChileByTag(node, "accessright", access)) return 1117;
  if (!GetChileByTag(node, "oid", oid)) return 1118;
  UfTypeMapping* map = UfTypeMapping::Instance();
  int code = 0;
  LString typeName;
  if (hasBase) {
    code = map->GetSyntaxTypeByName(base);
    typeName = syntax;
  } else {
    code = map->GetSyntaxTypeByName(syntax);
  }
  if (GetChileByTag(node, "special", special)) typeName = special;
  const int adapter = GetChileByTag(node, "isadapter", text) && StartsWithYes(text) ? 1 : 0;
  const bool isCode = GetChileByTag(node, "iscode", text) && StartsWithYes(text);
  leaf = new MibLeaf(Str(name), static_cast<MibSyntaxType>(code), Str(typeName),
                     static_cast<MibAccessType>(map->GetAccessTypeByName(access)), Str(oid), adapter, isCode);
  return 0;
}

int ProcessIndexNode(DOMElement* node, MibTable* table, MibIndex*& index) {
  LString name, syntax, length;
  if (!GetChileByTag(node, "name", name)) return 1119;
  if (!GetChileByTag(node, "syntax", syntax)) return 1120;
  if (!GetChileByTag(node, "oidlength", length)) return 1121;
  std::string oid;
  if (MibLeaf* leaf = table->GetLeafByName(Str(name))) oid = leaf->GetOid();
  index = new MibIndex(Str(name), oid, static_cast<MibSyntaxType>(UfTypeMapping::Instance()->GetSyntaxTypeByName(syntax)),
                       ToInt(length), 0, false);
  return 0;
}

int ProcessRowstatusNode(DOMElement* node, MibTable* table, MibRowStatus*& rowStatus) {
  LString oper, value, leafName;
  if (!GetChileByTag(node, "oper", oper)) return 1122;
  if (!GetChileByTag(node, "intvalue", value)) return 1123;
  if (!GetChileByTag(node, "leafname", leafName)) return 1124;
  MibLeaf* leaf = table->GetLeafByName(Str(leafName));
  if (leaf == nullptr) return 1125;
  rowStatus = new MibRowStatus(Str(leafName), leaf->GetOid(),
                               static_cast<SnmpOperType>(UfTypeMapping::Instance()->GetOperTypeByName(oper)),
                               ToInt(value));
  return 0;
}

int ProcessDevinfoNode(DOMElement* node, LString& devType, LString& devVersion) {
  if (!GetChileByTag(node, "devtype", devType)) return 1126;
  if (!GetChileByTag(node, "devversion", devVersion)) return 1127;
  return 0;
}

// The location of a log line written by the parser.
LocationInfo Here(const char* function, int line) { return LocationInfo("ConfigFileParser", function, line); }

DOMElement* AsElement(DOMNode* n) {
  return (n != nullptr && n->getNodeType() == DOMNode::ELEMENT_NODE) ? static_cast<DOMElement*>(n) : nullptr;
}

int ProcessMibTableNode(DOMElement* node, std::list<MibTableID>& devices, MibTable*& out, EServiceFlow flow) {
  LString name;
  if (!GetAttr(node, "name", name)) return 1110;
  std::unique_ptr<MibTable> table(new MibTable(name));

  DOMNodeList* leaves = Elements(node, "leaf");
  if (leaves == nullptr || leaves->item(0) == nullptr) {
    if (leaves == nullptr) LogProcess::Warn("pLstLeaf is NULL.", Here("ProcessMibTableNode", __LINE__));
    return 1111;
  }
  for (XMLSize_t i = 0, n = Len(leaves); i < n; ++i) {
    DOMElement* e = AsElement(leaves->item(i));
    if (e == nullptr) {
      LogProcess::Warn("pLeafNode is NULL.", Here("ProcessMibTableNode", __LINE__));
      return 1111;
    }
    MibLeaf* leaf = nullptr;
    if (int rc = ProcessLeafNode(e, leaf)) return rc;
    const std::string id = leaf->GetIdentifier();
    table->AddLeaf(LString(id.data(), id.size()), leaf);
  }

  DOMNodeList* indexes = Elements(node, "index");
  if (indexes == nullptr || indexes->item(0) == nullptr) {
    if (indexes == nullptr) LogProcess::Warn("pLstIndex is NULL.", Here("ProcessMibTableNode", __LINE__));
    return 1112;
  }
  for (XMLSize_t i = 0, n = Len(indexes); i < n; ++i) {
    DOMElement* e = AsElement(indexes->item(i));
    if (e == nullptr) return 1112;
    MibIndex* index = nullptr;
    if (int rc = ProcessIndexNode(e, table.get(), index)) return rc;
    table->AddIndex(index);
  }

  DOMNodeList* rows = Elements(node, "rowstatus");
  if (rows == nullptr) LogProcess::Warn("!pLstRowstatus", Here("ProcessMibTableNode", __LINE__));
  for (XMLSize_t i = 0, n = Len(rows); i < n; ++i) {
    DOMElement* e = AsElement(rows->item(i));
    if (e == nullptr) {
      LogProcess::Warn("!pRowstatusNode", Here("ProcessMibTableNode", __LINE__));
      continue;
    }
    MibRowStatus* rs = nullptr;
    if (ProcessRowstatusNode(e, table.get(), rs) != 0) return 1113;
    table->AddRowStatus(rs->GetOperType(), rs);
  }

  if (flow == NEMGR_FLOW) {
    DOMNodeList* devs = Elements(node, "devinfo");
    if (devs == nullptr || devs->item(0) == nullptr) return 1114;
    std::list<MibTableID> found;
    for (XMLSize_t i = 0, n = Len(devs); i < n; ++i) {
      DOMElement* e = AsElement(devs->item(i));
      if (e == nullptr) continue;
      LString type, version;
      if (int rc = ProcessDevinfoNode(e, type, version)) return rc;
      MibTableID id(name, type, version);
      bool seen = false;
      for (const MibTableID& d : found) seen = seen || d == id;
      if (!seen) found.push_back(id);
    }
    devices.splice(devices.end(), found);
  }
  out = table.release();
  return 0;
}

}  // namespace

int ConfigFileParser::GetFileList(const std::string& path, std::vector<LString>& descFiles,
                                  std::vector<LString>& operFiles) {
  if (access(path.c_str(), R_OK) != 0) {
    Plinth::Trace("[ConfigFileParser::GetFileList] can not find %s ", path.c_str());
    return -1;
  }
  try {
    std::unique_ptr<XercesDOMParser> parser = MakeParser();
    parser->parse(path.c_str());
    if (s_afterParseHook != nullptr) s_afterParseHook("GetFileList");
    DOMDocument* doc = parser->getDocument();
    if (doc == nullptr || doc->getDocumentElement() == nullptr) return 1101;
    DOMElement* root = doc->getDocumentElement();

    struct Set {
      const char* tag;
      std::vector<LString>* out;
      int missing;
    } sets[] = {{"MibDescSet", &descFiles, 1101}, {"OperDescSet", &operFiles, 1102}};
    for (const Set& s : sets) {
      DOMNodeList* list = Elements(root, s.tag);
      if (list == nullptr || list->item(0) == nullptr) return s.missing;
      for (XMLSize_t i = 0, n = Len(list); i < n; ++i) {
        DOMElement* e = AsElement(list->item(i));
        if (e == nullptr) {
          LogProcess::Warn("!pMibDescSet", Here("GetFileList", __LINE__));
          continue;
        }
        if (int rc = GetChildNodeListByName(e, "DescFile", *s.out)) return rc;
      }
    }
    return 0;
  } catch (const XMLException&) {
    return 1103;
  } catch (const DOMException&) {
    return 1104;
  } catch (...) {
    return 1105;
  }
}

int ConfigFileParser::LoadDescFile(const std::string& path, MibTableMap& tables, EServiceFlow flow) {
  m_servicFlow = flow;
  Plinth::TraceInfo("m_servicFlow: %d", static_cast<int>(flow));
  if (access(path.c_str(), R_OK) != 0) {
    Plinth::Trace("[ConfigFileParser::LoadDescFile] can not find %s ", path.c_str());
    return -1;
  }
  try {
    std::unique_ptr<XercesDOMParser> parser = MakeParser();
    parser->parse(path.c_str());
    if (s_afterParseHook != nullptr) s_afterParseHook("LoadDescFile");
    DOMDocument* doc = parser->getDocument();
    if (doc == nullptr) return 1101;
    DOMElement* root = doc->getDocumentElement();
    if (root == nullptr) return -1;
    DOMNodeList* list = Elements(root, "MibTable");
    if (list == nullptr || list->item(0) == nullptr) return 1106;

    // A failing table is skipped and leaves nothing; the result is that of
    // the last table element handled.
    int result = 0;
    for (XMLSize_t i = 0, n = Len(list); i < n; ++i) {
      DOMElement* e = AsElement(list->item(i));
      if (e == nullptr) continue;
      std::list<MibTableID> devices;
      MibTable* table = nullptr;
      result = ProcessMibTableNode(e, devices, table, flow);
      if (result != 0) continue;
      bool stored = false;
      if (flow == SERVICE_FLOW) {
        const std::string n = table->GetTableName();
        stored = tables.insert(LString(n.data(), n.size()), table).second;
      } else if (flow == NEMGR_FLOW) {
        const std::string n = table->GetTableName();
        std::list<MibTableID>& known = m_tableIndex[LString(n.data(), n.size())];
        known.insert(known.end(), devices.begin(), devices.end());
        for (const MibTableID& id : devices) {
          const std::string key = id.MakeMibTableKey();
          if (tables.insert(LString(key.data(), key.size()), table).second) stored = true;
        }
      }
      if (!stored) delete table;
    }
    return result;
  } catch (const XMLException&) {
    return 1107;
  } catch (const DOMException&) {
    return 1108;
  } catch (...) {
    return 1109;
  }
}

namespace {

int ProcessVerionInfoNode(DOMElement* node, LString& tableName, LString& devType, LString& devVersion,
                          int& operId) {
  if (!GetChileByTag(node, "devtype", devType)) return 1128;
  if (!GetChileByTag(node, "devversion", devVersion)) return 1129;
  if (!GetChileByTag(node, "mibtable", tableName)) return 1130;
  LString id;
  if (GetChileByTag(node, "userdefinedoper", id)) {
    operId = ToInt(id);
  } else if (operId == 0) {
    return 1131;
  }
  return 0;
}

int ProcessVerinfoNode(DOMElement* node, LString& devType, LString& range) {
  if (!GetAttr(node, "devtype", devType)) return 1139;
  for (DOMNode* c = node->getFirstChild(); c != nullptr; c = c->getNextSibling()) {
    if (c->getNodeType() == DOMNode::TEXT_NODE) range = Transcode(c->getNodeValue());
  }
  return 0;
}

}  // namespace

int ConfigFileParser::LoadOperFile(const std::string& path, OperVerRangeMap& ranges,
                                   std::list<DevOperRecord>& records, EServiceFlow flow) {
  m_servicFlow = flow;
  Plinth::TraceInfo("m_servicFlow: %d", static_cast<int>(flow));
  if (access(path.c_str(), R_OK) != 0) {
    Plinth::Trace("[ConfigFileParser::LoadOperFile] can not find %s ", path.c_str());
    return -1;
  }
  try {
    std::unique_ptr<XercesDOMParser> parser = MakeParser();
    parser->parse(path.c_str());
    if (s_afterParseHook != nullptr) s_afterParseHook("LoadOperFile");
    DOMDocument* doc = parser->getDocument();
    if (doc == nullptr) return 1101;
    DOMElement* root = doc->getDocumentElement();
    if (root == nullptr) return 1132;
    DOMNodeList* list = Elements(root, "ConfigDesc");
    if (list == nullptr || list->item(0) == nullptr) return 1132;
    for (XMLSize_t i = 0, n = Len(list); i < n; ++i) {
      DOMElement* e = AsElement(list->item(i));
      if (e == nullptr) {
        LogProcess::Info("!pConfigNode", Here("LoadOperFile", __LINE__));
        continue;
      }
      if (int rc = LoadOperConfig(e, ranges, records, flow)) return rc;
    }
    return 0;
  } catch (const XMLException&) {
    return 1136;
  } catch (const DOMException&) {
    return 1137;
  } catch (...) {
    return 1138;
  }
}

int ConfigFileParser::LoadOperConfig(void* node, OperVerRangeMap& ranges, std::list<DevOperRecord>& records,
                                     EServiceFlow flow) {
  DOMElement* config = static_cast<DOMElement*>(node);
  LString tableName, operName, idText;
  if (!GetAttr(config, "mibtable", tableName)) return 1133;
  if (!GetAttr(config, "miboper", operName)) return 1134;
  int operId = 0;
  if (flow == SERVICE_FLOW && GetAttr(config, "id", idText)) {
    std::istringstream in(Str(idText));
    if (!(in >> operId)) operId = 0;
  }
  const SnmpOperType type = static_cast<SnmpOperType>(UfTypeMapping::Instance()->GetOperTypeByName(operName));

  std::vector<LString> in, out, inout;
  if (int rc = GetChildNodeListByName(config, "in", in)) return rc;
  if (int rc = GetChildNodeListByName(config, "out", out)) return rc;
  if (int rc = GetChildNodeListByName(config, "inout", inout)) return rc;
  in.insert(in.end(), inout.begin(), inout.end());
  out.insert(out.end(), inout.begin(), inout.end());

  if (flow == SERVICE_FLOW) {
    DOMNodeList* vers = Elements(config, "verinfo");
    if (vers == nullptr || vers->item(0) == nullptr) return 1135;
    // Owned here until the first range points at it; from then on the
    // version-range map owns it, whatever ends this element.
    std::unique_ptr<MibOperation> op(new MibOperation(type, in, out, tableName, SERVICE_FLOW));
    MibOperation* shared = op.get();
    LString range;
    for (XMLSize_t i = 0, n = Len(vers); i < n; ++i) {
      DOMElement* v = AsElement(vers->item(i));
      if (v == nullptr) continue;
      LString devType;
      if (int rc = ProcessVerinfoNode(v, devType, range)) return rc;
      OperVerRange r;
      GetBeginEndVer(r.beginVer, r.endVer, range);
      r.operation = shared;
      const std::string key = std::to_string(operId) + "#" + Str(devType);
      std::list<OperVerRange>& list = ranges[LString(key.data(), key.size())];
      op.release();
      list.push_back(r);
    }
    return 0;
  }

  DOMNodeList* vers = Elements(config, "versioninfo");
  if (vers == nullptr || vers->item(0) == nullptr) return 1135;
  for (XMLSize_t i = 0, n = Len(vers); i < n; ++i) {
    DOMElement* v = AsElement(vers->item(i));
    if (v == nullptr) continue;
    LString tbl, devType, devVersion;
    if (int rc = ProcessVerionInfoNode(v, tbl, devType, devVersion, operId)) return rc;
    DevOperRecord rec;
    rec.tableId = MibTableID(tbl, devType, devVersion);
    rec.operations.insert(operId, new MibOperation(type, in, out, tbl, flow));
    records.push_back(rec);
  }
  return 0;
}

void ConfigFileParser::GetTableIdsByName(const std::string& name, std::list<MibTableID>& ids) const {
  auto it = m_tableIndex.find(LString(name.data(), name.size()));
  if (it == m_tableIndex.end())
    ids.clear();
  else
    ids = it->second;
}

}  // namespace UFSNMP
