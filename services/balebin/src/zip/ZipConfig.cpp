// "zipconfig.xml": one zip description per "zipfile_desc" element.
#include <cstdlib>

#include "BalebinZip.h"
#include "XMLTag.h"

namespace {

int64_t Decimal(const char* text) { return text == nullptr ? 0 : std::strtoll(text, nullptr, 10); }

template <typename F>
void ForItems(const XMLTag& tag, F f) {
  if (tag.ppItemList == nullptr) return;
  for (XMLItem** it = tag.ppItemList; *it != nullptr; ++it)
    f(std::string((*it)->pName != nullptr ? (*it)->pName : ""), (*it)->pValue != nullptr ? (*it)->pValue : "");
}

bool HasChildren(const XMLTag& tag) { return tag.pChildTagList != nullptr && !tag.pChildTagList->empty(); }

}  // namespace

void ZipCfgFileInterpreter::ParseContainStrings(const XMLTag& tag, ZipNameLimit& limit) {
  if (!HasChildren(tag)) return;
  for (const XMLTag* child : *tag.pChildTagList) {
    std::string value;
    ForItems(*child, [&](const std::string& k, const char* v) {
      if (k == "contain_string") value = v;
    });
    limit.containStrings.push_back(value);
  }
}

void ZipCfgFileInterpreter::ParsePosStrings(const XMLTag& tag, ZipNameLimit& limit) {
  if (!HasChildren(tag)) return;
  for (const XMLTag* child : *tag.pChildTagList) {
    std::string text;
    int32_t pos = 1;
    ForItems(*child, [&](const std::string& k, const char* v) {
      if (k == "specify_string") text = v;
      if (k == "pos") pos = static_cast<int32_t>(std::strtol(v, nullptr, 10));
    });
    // A negative position widens to a value no text position reaches.
    limit.posStrings[static_cast<uint64_t>(static_cast<int64_t>(pos))] = text;
  }
}

void ZipCfgFileInterpreter::ParseLimitDesc(const XMLTag& tag, ZipNameLimit& limit) {
  if (!HasChildren(tag)) return;
  for (const XMLTag* child : *tag.pChildTagList) {
    if (child->strTagName == "need_contain_string_desc")
      ParseContainStrings(*child, limit);
    else if (child->strTagName == "specify_pos_string_desc")
      ParsePosStrings(*child, limit);
  }
}

void ZipCfgFileInterpreter::ParseDescChild(const XMLTag& child, ZipFileDesc& desc) {
  if (child.strTagName == "zipfile_name_limit_desc") {
    ForItems(child, [&](const std::string& k, const char* v) {
      if (k == "zip_file_scale") desc.zipScale = Decimal(v);
      if (k == "zip_file_maxnum") desc.maxFileNum = Decimal(v);
      if (k == "zip_file_minnum") desc.minFileNum = Decimal(v);
      if (k == "disk_minSize") desc.minFreeDisk = Decimal(v);
    });
    ParseLimitDesc(child, desc.nameLimit);
  } else if (child.strTagName == "zipfile_path_limit_desc") {
    ParseLimitDesc(child, desc.pathLimit);
  }
}

void ZipCfgFileInterpreter::ClampDesc(ZipFileDesc& d) {
  if (d.minFreeDisk < 1) d.minFreeDisk = 1;
  if (d.maxFileNum > 200000) d.maxFileNum = 200000;
  if (d.minFileNum < 1) d.minFileNum = 1;
  if (d.zipScale < 1) d.zipScale = 1;
}

int ZipCfgFileInterpreter::InterpretXMLTag(const XMLTag& root) {
  if (!HasChildren(root)) return 0;
  for (const XMLTag* el : *root.pChildTagList) {
    if (el->strTagName != "zipfile_desc") continue;
    ZipFileDesc desc;
    ForItems(*el, [&](const std::string& k, const char* v) {
      if (k == "zip_file_path") desc.path = v;
      if (k == "zip_file_path_Sign") desc.pathSign = Decimal(v);
    });
    if (!HasChildren(*el)) continue;
    for (const XMLTag* child : *el->pChildTagList) ParseDescChild(*child, desc);
    ClampDesc(desc);
    TEZipFileMgr::Instance()->AddZipRule(desc);
  }
  return 0;
}
