// The virtual-fibre port configuration, read with the Xerces-C DOM parser.

#include "VirtualFiberConf.h"

#include <dirent.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <memory>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>

#include "FiberDebug.h"
#include "HostInvRecords.h"
#include "MantlePaths.h"
#include "TNFiberAdapter.h"
#include "ZetoOS.h"
#include "ZetoSingleton.h"

using namespace xercesc;

namespace {

// A transcoded text of Xerces.
std::string Text(const XMLCh* s) {
  // A null text gives an empty string, so callers can pass a getter's result straight in. The
  // transcoded copy belongs to this function and has to be copied into the string before it is
  // released.
  if (s == nullptr) return std::string();
  char* c = XMLString::transcode(s);
  std::string out = c != nullptr ? c : "";
  XMLString::release(&c);
  return out;
}

// Owns one XMLCh copy of a char text for as long as the object lives. Copying is deleted because
// two objects would release the same buffer. Since transcoding needs an initialised Xerces,
// objects may exist only between Initialize and Terminate of LoadXmlConf.
class XStr {
 public:
  explicit XStr(const char* s) : m_p(XMLString::transcode(s)) {}
  ~XStr() { XMLString::release(&m_p); }
  XStr(const XStr&) = delete;
  XStr& operator=(const XStr&) = delete;
  const XMLCh* get() const { return m_p; }

 private:
  XMLCh* m_p;
};

// A base-10 number: leading blanks accepted, stops at the first other
// character, 0 without digits (clamped to int).
int ToInt(const std::string& text) {
  // strtol saturates at the limits of long, and the two tests then bring the result into int range
  // before the cast. "99999999999" therefore becomes 2147483647 instead of a wrapped value.
  long v = std::strtol(text.c_str(), nullptr, 10);
  if (v > INT_MAX) v = INT_MAX;
  if (v < INT_MIN) v = INT_MIN;
  return static_cast<int>(v);
}

// The numbers of a list text: digits make a number, "," ends it, every other
// character is skipped.
template <class Container>
void ParseNumberList(const DOMNodeList* list, Container& field, const char* message) {
  if (list == nullptr) return;
  // The text "12, 3a4,,7" gives 12, 34 and 7: the blank and the letter are dropped without ending
  // a number, and the doubled comma adds nothing. A minus sign is dropped too, so "-5" is read as
  // 5. Numbers are appended to what the field already holds, with duplicates kept.
  for (XMLSize_t i = 0; i < list->getLength(); ++i) {
    const DOMNode* node = list->item(i);
    if (node == nullptr) continue;
    const XMLCh* content = node->getTextContent();
    if (content == nullptr) continue;
    const std::string text = Text(content);
    std::string number;
    auto flush = [&] {
      // Makes a flush without collected digits harmless, as after a doubled comma or for an
      // element without text.
      if (number.empty()) return;
      FiberTrace(3, message, number.c_str());
      field.push_back(ToInt(number));
      number.clear();
    };
    for (char c : text) {
      if (c >= '0' && c <= '9')
        number += c;
      else if (c == ',')
        flush();
    }
    // The last number of a text has no comma behind it and would be lost without this. It also
    // keeps the digits of one element from joining those of the next.
    flush();
  }
}

// The node type is checked before the static_cast, which would not notice a wrong type itself.
// Null in gives null out, so callers need one test for both cases.
const DOMElement* AsElement(const DOMNode* n) {
  return n != nullptr && n->getNodeType() == DOMNode::ELEMENT_NODE ? static_cast<const DOMElement*>(n) : nullptr;
}

}  // namespace

VirtualFiberConf* VirtualFiberConf::Instance() {
  // The loader runs inside the factory, so the object is filled before it is handed out. Load
  // failures are traced and not reported: the caller then gets an object whose lists are empty or
  // partly filled.
  return ZetoLeaked<VirtualFiberConf>([] {
    auto* c = new VirtualFiberConf();
    c->LoadConf();
    return c;
  });
}

// Without a server path the function returns early and the lists stay as they are.
void VirtualFiberConf::LoadConf() {
  std::string root;
  if (!ns_mantlekit::EmfGetServerPath(root, "", "")) {
    FiberTrace(1, "[LoadConf] EmfGetServerPath failed.");
    return;
  }
  LoadConfDir(root + "/common/inventory/conf");
}

// Loads the XML files lying directly in the directory; subdirectories are not entered. The values
// of all files are appended to the same lists, in the order readdir yields the entries, which is
// not sorted. A file that cannot be read does not stop the others.
void VirtualFiberConf::LoadConfDir(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    FiberTrace(1, "[LoadConf] oper dir failed: common/inventory/conf");
    return;
  }
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = dir + "/" + name;
    struct stat st {};
    if (ZETO_OS::stat(path.c_str(), &st, "UTF-8") != 0) {
      FiberTrace(1, "Get state value failed! File: %s", name.c_str());
      continue;
    }
    if (!S_ISDIR(st.st_mode) && path.find(".xml") != std::string::npos) {
      FiberTrace(3, "[LoadConf] ConfFile: %s", path.c_str());
      LoadXmlConf(path);
    }
  }
  closedir(d);
}

// Initialize and Terminate form a pair around each file. A failed Initialize returns before
// Terminate, which must match a successful call.
void VirtualFiberConf::LoadXmlConf(const std::string& path) {
  try {
    XMLPlatformUtils::Initialize();
  } catch (const XMLException& e) {
    FiberTrace(1, "[LoadXmlConf] XMLPlatformUtils::Initialize failed: %s", Text(e.getMessage()).c_str());
    return;
  }
  {
    // The inner block destroys the parser, and with it the document and its node lists, before
    // Terminate runs below. Parser objects must not outlive the library's shutdown.
    XercesDOMParser parser;
    parser.setDoNamespaces(true);
    parser.setDoSchema(true);
    // A parse error ends the file as an exception (logged below), not printed.
    HandlerBase errors;
    parser.setErrorHandler(&errors);
    try {
      parser.parse(path.c_str());
      const DOMDocument* doc = parser.getDocument();
      const DOMElement* root = doc != nullptr ? doc->getDocumentElement() : nullptr;
      if (root != nullptr) {
        // Maps each tag to the member that reads its elements. A new kind of element needs a line
        // here and a parse method taking the node list.
        const std::pair<const char*, void (VirtualFiberConf::*)(const DOMNodeList*)> parts[] = {
            {"portpair", &VirtualFiberConf::ParsePortPair},
            {"virtualport", &VirtualFiberConf::ParseVirtualPort},
            {"virtualboardtype", &VirtualFiberConf::ParseVirtualBoardType},
            {"allvirtualport", &VirtualFiberConf::ParseAllVirtualPort},
            {"portfilter", &VirtualFiberConf::ParsePortTypeFilter}};
        for (const auto& p : parts) {
          // getElementsByTagName finds descendants at any depth, so the nesting under the root
          // does not matter. The temporary XStr lives until the end of the statement, long enough
          // for the lookup. The list belongs to the document and is not deleted here.
          const DOMNodeList* list = root->getElementsByTagName(XStr(p.first).get());
          // A tag missing from the file is skipped, so the parse methods get a non-null list with
          // at least one node. ParsePortPair relies on this, as it reads the length without a
          // test.
          if (list != nullptr && list->getLength() > 0) (this->*p.second)(list);
        }
      }
    } catch (const XMLException& e) {
      FiberTrace(1, "[LoadXmlConf] XMLPlatformUtils::Initialize failed: %s", Text(e.getMessage()).c_str());
    } catch (...) {
      // SAX parse exceptions are not derived from XMLException, so a malformed document ends here.
      // Values read before an exception remain in the lists.
      FiberTrace(1, "[LoadXmlConf] XMLPlatformUtils::Initialize failed.");
    }
  }
  XMLPlatformUtils::Terminate();
}

// Reads portpair elements holding params groups, each with param children named srcport and
// snkport. A group with srcport 5 and snkport 6 adds the pair (5, 6); the reverse pair is not
// added.
void VirtualFiberConf::ParsePortPair(const DOMNodeList* list) {
  FiberTrace(3, "[ParsePortPair] pLstPortPair size: %d", static_cast<int>(list->getLength()));
  const XStr paramsTag("params"), paramTag("param"), nameAttr("name");
  for (XMLSize_t i = 0; i < list->getLength(); ++i) {
    const DOMElement* pair = AsElement(list->item(i));
    if (pair == nullptr) {
      FiberTrace(1, "[ParsePortPair] falied to get portpair item.");
      continue;
    }
    // The try block sits inside the loop, so an exception gives up the rest of one portpair
    // element and the next one is still read.
    try {
      const DOMNodeList* paramsList = pair->getElementsByTagName(paramsTag.get());
      if (paramsList == nullptr) {
        FiberTrace(1, "[ParsePortPair] falied to get params element.");
        continue;
      }
      if (paramsList->getLength() == 0) {
        FiberTrace(1, "[ParsePortPair] no params element found.");
        continue;
      }
      for (XMLSize_t j = 0; j < paramsList->getLength(); ++j) {
        const DOMElement* params = AsElement(paramsList->item(j));
        if (params == nullptr) {
          FiberTrace(1, "[ParsePortPair] falied to get params item.");
          continue;
        }
        const DOMNodeList* paramList = params->getElementsByTagName(paramTag.get());
        if (paramList == nullptr) {
          FiberTrace(1, "[ParsePortPair] falied to get param element.");
          continue;
        }
        // A pair needs two param elements, one for each end, so a shorter group cannot give one.
        if (paramList->getLength() < 2) {
          FiberTrace(1, "[ParsePortPair] no param element found.");
          continue;
        }
        // Zero stands for "not given", and both values start afresh for every params group so that
        // no end is carried over from the one before. If a name is repeated within a group, the
        // last value wins.
        int src = 0, snk = 0;
        for (XMLSize_t k = 0; k < paramList->getLength(); ++k) {
          const DOMElement* param = AsElement(paramList->item(k));
          if (param == nullptr) {
            FiberTrace(1, "[ParsePortPair] falied to get param item.");
            continue;
          }
          // getAttribute returns an empty text for a missing attribute, so presence has to be
          // asked for separately.
          if (!param->hasAttribute(nameAttr.get())) {
            FiberTrace(1, "[ParsePortPair] param has no name attr.");
            continue;
          }
          const XMLCh* nameValue = param->getAttribute(nameAttr.get());
          if (nameValue == nullptr) {
            FiberTrace(1, "[ParsePortPair] falied to get name value.");
            continue;
          }
          const std::string name = Text(nameValue);
          const std::string value = Text(param->getTextContent());
          FiberTrace(3, "[ParsePortPair] name value: %s, node value: %s", name.c_str(), value.c_str());
          if (name == "srcport")
            src = ToInt(value);
          else if (name == "snkport")
            snk = ToInt(value);
        }
        // Half a pair is dropped. Since zero means "not given", a port numbered 0 cannot be
        // configured.
        if (src != 0 && snk != 0) {
          m_vecPortPair.emplace_back(src, snk);
          FiberTrace(3, "[ParsePortPair] portpair: [%d, %d]", src, snk);
        }
      }
    } catch (const XMLException& e) {
      FiberTrace(1, "[LoadXmlConf] XMLPlatformUtils::Initialize failed: %s", Text(e.getMessage()).c_str());
    } catch (...) {
      FiberTrace(1, "[LoadXmlConf] XMLPlatformUtils::Initialize failed.");
    }
  }
}

void VirtualFiberConf::ParseVirtualPort(const DOMNodeList* list) {
  ParseNumberList(list, m_vecVirtualPort, "[ParseVirtualPort] virtualport: %s");
}
void VirtualFiberConf::ParseVirtualBoardType(const DOMNodeList* list) {
  ParseNumberList(list, m_vecVirtualBoardType, "[ParseVirtualBoardType] virtualboardtype: %s");
}
void VirtualFiberConf::ParseAllVirtualPort(const DOMNodeList* list) {
  ParseNumberList(list, m_lstAllVirtualPort, "[ParseAllVirtualPort] allvirtualport: %s");
}
void VirtualFiberConf::ParsePortTypeFilter(const DOMNodeList* list) {
  ParseNumberList(list, m_vecPortFilter, "[ParsePortTypeFilter] portfilter: %s");
}

namespace {

using PortEnds = std::map<ns_utilmib::TNCPPortIndex, ns_utilmib::TNCPPortIndex>;

// The board is read first, the configuration object asked for after it.
long long CanCreateVF(const ns_utilmib::TNCPPortIndex& port, const PortEnds& first, const PortEnds& second,
                      bool& canCreate, const std::function<const VirtualFiberConf*()>& configuration) {
  TNCPInfo board;
  // An adapter error is returned as it is and leaves canCreate untouched. Widened from unsigned
  // int it stays non-negative, so it cannot be confused with the -1 for a null configuration.
  if (unsigned int rc = TNFiberAdapter::GetCPInfo(port.m_ulNeID, port.m_iShelfID, port.m_ulSlotID, board)) {
    FiberTrace(1, "GetCPInfo faied! slot:ne %d, shelf:%d slot %d !", static_cast<int>(port.m_ulNeID), port.m_iShelfID,
               static_cast<int>(port.m_ulSlotID));
    return rc;
  }
  const VirtualFiberConf* conf = configuration();
  if (conf == nullptr) return -1;
  // Only the low 16 bits are compared with the configured types: 0x00012345 is looked up as
  // 0x2345.
  const int boardType = board.m_iBoardType & 0xFFFF;
  for (int t : conf->m_vecVirtualBoardType)
    if (t == boardType) {
      // A configured board type settles the answer alone; the two port maps are not consulted.
      canCreate = true;
      return 0;
    }
  // From here the answer is no until both maps have passed. The early returns below rely on this
  // value being set already.
  canCreate = false;
  for (const auto* map : {&first, &second}) {
    auto it = map->find(port);
    // Each map must hold a partner for the port. A missing one is a valid "no" with return code 0,
    // not an error.
    if (it == map->end()) return 0;
    const ns_utilmib::TNCPPortIndex& other = it->second;
    // The upper half of the port ID is tested, so port ID 0x00030001 gives 3 and passes without
    // asking the adapter about its slot.
    if (((other.m_ulPortID >> 16) & 0xFFFF) == 3) continue;  // a WDM port
    bool wdm = false;
    if (unsigned int rc = TNFiberAdapter::IsWDMSlot(other.m_ulNeID, other.m_iShelfID, other.m_ulSlotID, wdm)) return rc;
    if (!wdm) return 0;
  }
  // Reached when the partner in each map is a WDM port or sits in a WDM slot.
  canCreate = true;
  return 0;
}

}  // namespace

long long IsCanCreateVF(const ns_utilmib::TNCPPortIndex& port, const PortEnds& first, const PortEnds& second,
                        bool& canCreate) {
  // The lambda delays Instance(), whose first use loads the configuration, until the board has
  // been read successfully.
  return CanCreateVF(port, first, second, canCreate, [] { return VirtualFiberConf::Instance(); });
}

long long IsCanCreateVF(const ns_utilmib::TNCPPortIndex& port, const PortEnds& first, const PortEnds& second,
                        bool& canCreate, const VirtualFiberConf* conf) {
  // Works on the caller's configuration instead of the shared one. A null pointer gives -1, but
  // only after the board was read without error.
  return CanCreateVF(port, first, second, canCreate, [conf] { return conf; });
}
