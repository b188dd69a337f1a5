#include "SDXMLInterpreter.h"

#include <cstdlib>
#include <cstring>
#include <list>
#include <string>

#include "LoomTrace.h"
#include "SDXMLInterpreterMgr.h"
#include "TEXMLParserMgr.h"
#include "VUDOPath.h"
#include "XMLTag.h"
#include "ZetoReg.h"

namespace NSloomwork {
bool IsSAXFileMapped(const std::string& relativePath);
}

namespace {

// The SAX switch: key "StaticDescXmlSAXInterpreter" of the server
// configuration, read once; on unless the key is present and not 1.
bool SAXSwitchOn() {
  static const bool on = [] {
    std::string cfg;
    if (VUDO_util::GetEmsCfgFile(cfg) != 0) return true;
    int value = 0;
    if (ZetoGetRegInt("StaticDescXmlSAXInterpreter", value, cfg.c_str()) == 1) return value == 1;
    return true;
  }();
  return on;
}

// Decimal reading with leading blanks and a sign, cut to 32 bits.
int ReadDecimal(const char* text) {
  if (text == nullptr) return 0;
  return static_cast<int>(std::strtol(text, nullptr, 10));
}

void IncludeFile(const std::string& root, const std::string& relative) {
  if (NSloomwork::IsSAXFileMapped(relative)) {
    NSloomwork::SDXMLSAXParseFunc func = NSloomwork::FindSAXFuncForFile(relative);
    if (SAXSwitchOn() && func != nullptr) {
      func((root + relative).c_str());
      return;
    }
  }
  SDXMLInterpreterMgr::Instance()->ParseXMLFile((root + relative).c_str());
}

void IncludeFolder(const std::string& root, const XMLTag& tag) {
  std::string dir, wildcard;
  if (tag.ppItemList != nullptr) {
    for (XMLItem** p = tag.ppItemList; *p != nullptr; ++p) {
      const char* name = (*p)->pName ? (*p)->pName : "";
      const char* value = (*p)->pValue ? (*p)->pValue : "";
      if (std::strcmp(name, "file_path") == 0) {
        dir = value;
      } else if (std::strcmp(name, "wildcard") == 0) {
        wildcard = value;
      } else {
        LOOM_TRACE(0, "parse include_ex tag error,\n");
      }
    }
  }
  // The folder is listed where its files are parsed: under the root.
  std::list<std::string> names;
  std::string pattern = wildcard + "*";
  if (VUDO_util::CZetoAppFile::GetLocalFiles(root + dir, pattern.c_str(), false, names) != 0) {
    LOOM_TRACE(0, "parse include_ex tag failed, get file failed!\n");
    return;
  }
  for (const std::string& name : names) {
    SDXMLInterpreterMgr::Instance()->ParseXMLFile((root + dir + "/" + name).c_str());
  }
}

}  // namespace

int SDXMLInterpreter::InterpretXMLTag(const XMLTag& tag) {
  const std::string root = VUDO_util::GetZETORootPath();
  if (tag.pChildTagList == nullptr) {
    LOOM_TRACE(1, "tag.pChildTagList is empty: %s\n", tag.strTagName.c_str());
    return 0;
  }
  SDXMLInterpreterMgr* mgr = SDXMLInterpreterMgr::Instance();
  for (const XMLTag* child : *tag.pChildTagList) {
    if (child == nullptr) continue;
    if (child->strTagName == "macro_desc") {
      if (child->ppItemList == nullptr) continue;
      for (XMLItem** p = child->ppItemList; *p != nullptr; ++p) {
        if ((*p)->pName != nullptr) mgr->AddMacorValue((*p)->pName, ReadDecimal((*p)->pValue));
      }
    } else if (child->strTagName == "include") {
      const char* file = child->GetItemValue("file");
      const char* path = child->GetItemValue("path");
      IncludeFile(root, std::string(path ? path : "rtsp/ZODTrans/") + (file ? file : ""));
    } else if (child->strTagName == "include_ex") {
      IncludeFolder(root, *child);
    }
  }
  return 0;
}

int SDXMLCommonInterpreter::InterpretXMLTag(const XMLTag& tag) {
  if (tag.pChildTagList == nullptr) return 0;
  for (const XMLTag* child : *tag.pChildTagList) {
    if (child == nullptr) {
      LOOM_TRACE(0, "XML file invalid, child tag is null!\n");
      continue;
    }
    TEParserPara para;
    AppXMLParseFunc(TEParserKey("SDXMLCommonInterpreter", "sd_common_interpreter", child->strTagName), *child, &para);
  }
  return 0;
}

int XMLInterpreter::AppXMLParseFunc(const TEParserKey& key, const XMLTag& tag, TEParserPara* para) {
  TEXMLParserMgr* mgr = TEXMLParserMgr::Instance();
  TEXMLParseFunc func = mgr != nullptr ? mgr->GetXMLParseFunc(key) : nullptr;
  return func != nullptr ? func(tag, para) : 0;
}
