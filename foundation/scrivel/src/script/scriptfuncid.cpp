#include <cstdio>
#include <cstring>

#include "MantlePaths.h"
#include "VUDOScriptBase.h"
#include "VUDOText.h"
#include "VUDOTrace.h"

namespace VUDO_script {

// A new parser with its handlers, then the list to fill and the code asked for.
ScriptItemXMLParser::ScriptItemXMLParser(std::vector<uint64_t>* out, uint64_t opCode) {
  Create();
  m_pOut = out;
  m_ulOpCode = opCode;
}

ScriptItemXMLParser::~ScriptItemXMLParser() {
  m_pOut = nullptr;
  m_bOk = true;
}

// Start and end of elements and the XML declaration; only the start of an
// element does anything.
void ScriptItemXMLParser::OnPostCreate() {
  EnableElementHandler(true);
  EnableXmlDeclHandler(true);
}

void ScriptItemXMLParser::OnStartElement(const XML_Char* name, const XML_Char** attrs) {
  const bool wanted = (std::strcmp(name, "ScriptOperation") == 0 &&
                       (m_ulOpCode == SCRIPT_OP_EXPORT || m_ulOpCode == SCRIPT_OP_IMPORT)) ||
                      (std::strcmp(name, "UpgradeOperation") == 0 && m_ulOpCode == SCRIPT_OP_UPGRADE);
  if (!wanted || m_pOut == nullptr) return;
  std::vector<int> numbers;
  m_bOk = VUDO_util::StrToNumList(xmlGetAttrValueStr(attrs, "funcid"), numbers);
  m_pOut->reserve(m_pOut->size() + numbers.size());
  for (int n : numbers) m_pOut->push_back(static_cast<uint64_t>(static_cast<int64_t>(n)));
}

bool ScriptItemXMLParser::ParseFile(const char* fileName) {
  FILE* fp = std::fopen(fileName, "r");
  if (fp == nullptr) return m_bOk;
  m_pszFileName = fileName;
  if (IsCreated()) {
    while (true) {
      void* buf = GetBuffer(256);
      if (buf == nullptr) break;
      const size_t n = std::fread(buf, 1, 256, fp);
      const bool last = n == 0;
      if (!ParseBuffer(static_cast<int>(n), last)) {
        if (m_pszFileName != nullptr) {
          std::printf("Parse error in file %s, at line %d:\n%s\n", m_pszFileName,
                      static_cast<int>(GetCurrentLineNumber()), GetErrorString());
        } else {
          std::printf("Parse error:\n%s\n", GetErrorString());
        }
        break;
      }
      if (last) break;
    }
  }
  std::fclose(fp);
  m_pszFileName = nullptr;
  return m_bOk;
}

std::string GetScriptFuncIdFile() {
  return ns_mantlekit::GetPackageRelativePath("zod/trans/core/conf/xml/script",
                                              "rtsp/ZODTrans/zod/trans/core/conf/xml/script") +
         "script_funcid.xml";
}

bool GetAllSupportFuncID(std::vector<uint64_t>& ids, uint64_t opCode) {
  const std::string path = GetScriptFuncIdFile();
  bool ok = true;
  {
    ScriptItemXMLParser parser(&ids, opCode);
    ok = parser.ParseFile(path.c_str());
  }
  if (!ok) {
    VUDO_util::TETrace("parser file script_funcid.xml err!");
    return false;
  }
  return true;
}

}  // namespace VUDO_script
