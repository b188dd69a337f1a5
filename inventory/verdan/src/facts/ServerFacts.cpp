// Server facts: version, type and location texts, master state, NE count, and
// the server facts file.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>

#include "NEP.h"
#include "PlinthProcess.h"
#include "VerdanDebug.h"
#include "VerdanFacts.h"
#include "ZetoProcess.h"
#include "ZetoRes.h"
#include "ZetoRunProgram.h"

using namespace XERCES_CPP_NAMESPACE;

void GetVerdanVersionName(std::string& name) { name = Plinth::GetProductServerVersionName(); }

// A missing resource falls back to a fixed text, each one on its own, so one can come from the
// resources and the other from the default. A resource that exists but is empty is kept as an
// empty text.
void VerdanTypeAndLocation(std::string& type, std::string& location) {
  const char* t = ZetoGetResString("VERDAN_TYPE");
  type = t != nullptr ? t : "Vornak/Zpv";
  const char* l = ZetoGetResString("VERDAN_LOCATION");
  location = l != nullptr ? l : "Lundholm";
}

std::string GetVerdanMasterState() { return Plinth::IsMasterNode() ? "true" : "false"; }

bool IsZeroID(uint64_t id) { return id == 0; }

// Counts the ids that are not zero: a list of 7, 0 and 9 gives "2". A failed query gives an empty
// text, which a caller can tell apart from "0", a list without usable ids.
std::string GetManagedNECount() {
  std::vector<uint64_t> ids;
  const int rc = NEP::GetNEIDList(ids);
  if (rc != 0) {
    verdan::Trace(1, "GetAllNEMgrInfo failed,errorcode is:%d\n", rc);
    return "";
  }
  // remove_if only moves the kept ids to the front and returns the new end; without the erase,
  // size() would still count the dropped ones.
  ids.erase(std::remove_if(ids.begin(), ids.end(), IsZeroID), ids.end());
  return std::to_string(ids.size());
}

namespace {

// A transcoded text; false when the text cannot be had.
bool Text(const XMLCh* in, std::string& out) {
  if (in == nullptr) return false;
  char* t = XMLString::transcode(in);
  if (t == nullptr) return false;
  // The text is copied before the release, because transcode hands over a buffer the caller must
  // give back to Xerces.
  out = t;
  XMLString::release(&t);
  return true;
}

// The fields of each element named `tag`: a child element's attribute value
// names the field, the child's text is its value.
template <typename Fill>
bool WalkFields(DOMDocument* doc, const char* tag, Fill fill) {
  XMLCh* name = XMLString::transcode(tag);
  DOMNodeList* list = doc->getElementsByTagName(name);
  XMLString::release(&name);
  if (list == nullptr) return false;
  for (XMLSize_t i = 0; i < list->getLength(); ++i) {
    DOMNode* node = list->item(i);
    if (node == nullptr || node->getNodeType() != DOMNode::ELEMENT_NODE || node->getChildNodes() == nullptr) continue;
    // Begin and End bracket one element, so a filler starts each element empty and hands over its
    // result once, even when no child gave a field.
    fill.Begin();
    DOMNodeList* children = node->getChildNodes();
    for (XMLSize_t c = 0; c < children->getLength(); ++c) {
      DOMNode* child = children->item(c);
      if (child == nullptr || child->getNodeType() != DOMNode::ELEMENT_NODE || child->getAttributes() == nullptr)
        continue;
      DOMNamedNodeMap* attrs = child->getAttributes();
      // The attribute's own name plays no part: a child with the text X and an attribute valued
      // "SN" gives Field("SN", true, "X"). With two attributes, the same text is filed under both
      // values.
      for (XMLSize_t a = 0; a < attrs->getLength(); ++a) {
        std::string key;
        // Without a readable key there is nothing to file under, so the attribute is skipped. An
        // unreadable value is still passed on with ok false, and the filler decides what that
        // means.
        if (!Text(attrs->item(a)->getNodeValue(), key)) continue;
        std::string value;
        const bool ok = Text(child->getTextContent(), value);
        fill.Field(key, ok, value);
      }
    }
    fill.End();
  }
  return true;
}

// Collects one memory module per element. WalkFields takes the filler by value, yet the entries
// reach the caller because the copy refers to the same facts object. Unknown keys are dropped, and
// an element without known keys still adds an empty entry.
struct MemoryFill {
  ServerFactsInfo& facts;
  MemoryModuleInfo entry;
  void Begin() { entry = MemoryModuleInfo(); }
  void Field(const std::string& key, bool ok, const std::string& value) {
    if (key == "SN") {
      if (ok) entry.strSN = value;
    } else if (key == "PN") {
      if (ok) entry.strPN = value;
    } else if (key == "VendorName") {
      if (ok) entry.strVendorName = value;
    } else if (key == "ExInfo") {
      // Unlike the other fields, an unreadable value clears this one, which shows when the key
      // comes twice in one element.
      entry.strExInfo = ok ? value : "";
    }
  }
  void End() { facts.lstMemory.push_back(entry); }
};

// Gathers any keys into a map and passes it to done once per element. A key that comes twice in an
// element keeps its last readable value.
struct MapFill {
  std::map<std::string, std::string> entry;
  std::function<void(const std::map<std::string, std::string>&)> done;
  void Begin() { entry.clear(); }
  void Field(const std::string& key, bool ok, const std::string& value) {
    if (ok) entry[key] = value;
  }
  void End() { done(entry); }
};

}  // namespace

// Fails only for a missing document or node list. A document without MemoryInfo elements gives an
// empty list, adds nothing and still returns true.
bool GetMeminfo(DOMDocument* doc, ServerFactsInfo& facts) {
  if (doc == nullptr || !WalkFields(doc, "MemoryInfo", MemoryFill{facts, {}})) {
    verdan::Trace(1, "pNodeList is Null!\n");
    return false;
  }
  return true;
}

// Returns whether the file could be parsed and has a root element; missing sections do not make it
// false. Memory and CPU entries are appended to what facts already holds. Every successful
// Initialize is matched by the Terminate at the end, which is why parse errors are caught inside.
bool GetInfofromXML(const std::string& path, ServerFactsInfo& facts) {
  try {
    XMLPlatformUtils::Initialize();
  } catch (...) {
    verdan::Trace(1, "XML is load error!\n");
    return false;
  }
  bool ok = false;
  {
    // The parser and the document it owns must be destroyed before Terminate shuts the library
    // down, hence the inner block around them.
    XercesDOMParser parser;
    parser.setDoNamespaces(false);
    parser.setDoSchema(false);
    parser.setValidationScheme(XercesDOMParser::Val_Never);
    // Neither an external DTD nor an external entity is fetched, so the result rests on this one
    // file.
    parser.setLoadExternalDTD(false);
    parser.setDisableDefaultEntityResolution(true);
    try {
      parser.parse(path.c_str());
      // The error count is asked as well, since a parse can record errors without throwing.
      ok = parser.getErrorCount() == 0 && parser.getDocument() != nullptr &&
           parser.getDocument()->getDocumentElement() != nullptr;
    } catch (...) {
      ok = false;
    }
    if (!ok) {
      verdan::Trace(1, "XML is load error!\n");
    } else {
      DOMDocument* doc = parser.getDocument();
      // Each ServerInfo element replaces the map, so the last one wins, while each CPUInfo element
      // below adds an entry.
      WalkFields(doc, "ServerInfo",
                 MapFill{{}, [&facts](const std::map<std::string, std::string>& m) { facts.mapServer = m; }});
      if (!GetMeminfo(doc, facts)) verdan::Trace(1, "GetMeminfo failed!\n");
      WalkFields(doc, "CPUInfo", MapFill{{}, [&facts](const std::map<std::string, std::string>& m) {
                                           facts.lstProcessor.push_back(m);
                                         }});
    }
  }
  XMLPlatformUtils::Terminate();
  return ok;
}

// Has an external program write the facts to an XML file and then parses that file. An empty tool
// selects getFWInfo in the directory of the executable. The program gets the output path as its
// only argument, and the file is read only when it ended with 0.
bool ReadServerFacts(ServerFactsInfo& facts, const std::string& tool) {
  const char* root = std::getenv("APP_ROOT");
  if (root == nullptr || *root == '\0') {
    verdan::Trace(1, "ReadServerFacts: APP_ROOT is not set\n");
    return false;
  }
  const std::string dir = std::string(root) + "/var/tmp";
  std::error_code ec;
  // With the error code given, a failure here does not throw and is not acted on; the program is
  // started all the same.
  std::filesystem::create_directories(dir, ec);
  const std::string file = dir + "/firmwareinfos.xml";
  const std::string program = tool.empty() ? ZetoExeDir() + "/getFWInfo" : tool;
  const int rc = ZetoRunProgram({program, file}, 30000);
  if (rc != 0) {
    verdan::Trace(1, "ReadServerFacts: %s %s\n", program.c_str(), ZetoRunResultText(rc, 30000).c_str());
    return false;
  }
  return GetInfofromXML(file, facts);
}
