#include "tl1inputmsgparser.h"

#include <cstring>
#include <string>

#include "lyrexadaptertrace.h"
#include "tl1nameparamblock.h"
#include "tl1stringvector.h"
#include "tl1tool.h"

// The refusals below quote the command; log-in and password commands are
// masked there (ZetoTL1LogText), since their parameters carry passwords.

bool ZetoTL1InputMsgParserImpl::parse(char* text, ZetoTL1Data& record) {
  if (text == nullptr) return false;
  const size_t n = std::strlen(text);
  if (n > kMaxInputText) {
    ZetoTool::ZetoTl1Print("The input msg is too long,msg=%s\n", ZetoTL1LogText(text).c_str());
    return false;
  }
  if (n == 0 || text[n - 1] != ';') {
    ZetoTool::ZetoTl1Print("The input msg is invalid,msg=%s\n", ZetoTL1LogText(text).c_str());
    return false;
  }
  TL1StringVector fields;
  {
    const std::string body(text, n - 1);
    TL1StringVector::split(fields, body.c_str(), ":");
  }
  if (fields.size() < 4) {
    ZetoTool::ZetoTl1Print("The input msg is invalid,msg=%s\n", ZetoTL1LogText(text).c_str());
    return false;
  }
  const std::string cmd(fields[0]);
  if (cmd.size() >= 32) {
    ZetoTool::ZetoTl1Print("The cmdcode of input msg is too long,msg=%s\n", ZetoTL1LogText(text).c_str());
    return false;
  }
  record.addData(TL1_KEY_CMDCODE, cmd);
  TL1StringVector parts;
  TL1StringVector::split(parts, cmd.c_str(), "-");
  if (parts.size() > 3) {
    ZetoTool::ZetoTl1Print("The cmdcode of input msg is invalid,msg=%s\n", ZetoTL1LogText(text).c_str());
    return false;
  }
  record.addData(TL1_KEY_VERB, parts[0]);
  for (size_t k = 1; k < parts.size(); ++k) record.addData(static_cast<unsigned short>(TL1_KEY_MODIFIER + k), parts[k]);
  record.setModifierCount(static_cast<unsigned short>(parts.size() - 1));

  if (std::strlen(fields[1]) > 20) {
    ZetoTool::ZetoTl1Print("The tid of input msg is too long,msg=%s\n", ZetoTL1LogText(text).c_str());
    return false;
  }
  record.addData(TL1_KEY_TID, fields[1]);
  record.addData(TL1_KEY_AID, fields[2]);

  const std::string ctag(fields[3]);
  if (ctag.size() > 6) {
    ZetoTool::ZetoTl1Print("The ctag of input msg is too long,msg=%s\n", ZetoTL1LogText(text).c_str());
    return false;
  }
  int ctagValue = 0;
  if (!ZetoTool::stringToType(ctag, ctagValue)) {
    ZetoTool::ZetoTl1Print("The ctag of input msg is invalid,msg=%s\n", ZetoTL1LogText(text).c_str());
    return false;
  }
  record.addData(TL1_KEY_CTAG, ctag);
  record.m_ctag = static_cast<uint64_t>(static_cast<int64_t>(ctagValue));
  if (fields.size() <= 5) return true;

  std::string params(fields[5]);
  for (size_t i = 6; i < fields.size(); ++i) params += std::string(":") + fields[i];
  auto* blocks = new ZetoTL1ParamBlockVct();
  record.addParamBlockVct(blocks);
  std::vector<char> buf(params.begin(), params.end());
  buf.push_back('\0');
  return parseParamLines(buf.data(), *blocks);
}

bool ZetoTL1InputMsgParserImpl::toString(const ZetoTL1Data& record, bool, std::string& out) {
  out.clear();
  std::string value;
  bool r = record.getData(TL1_KEY_VERB, value);
  LyrexAdapterAssert(r, "获取ZetoTL1Data的命令码失败");
  out = r ? value : std::string();
  for (unsigned k = 1; k <= record.getModifierCount(); ++k) {
    r = record.getData(static_cast<unsigned short>(TL1_KEY_MODIFIER + k), value);
    LyrexAdapterAssert(r, "获取ZetoTL1Data的Modifier失败");
    out += "-" + (r ? value : std::string());
  }
  if (out.size() >= 32) {
    ZetoTool::ZetoTl1Print("The Command Code is too long,tid=%s\n", out.c_str());
    return false;
  }
  r = record.getData(TL1_KEY_TID, value);
  LyrexAdapterAssert(r, "获取ZetoTL1Data的TID失败");
  if (!r) value.clear();
  if (value.size() > 20) {
    ZetoTool::ZetoTl1Print("The tid is too long,tid=%s\n", value.c_str());
    return false;
  }
  out += ":" + value + ":";
  if (record.dataMap().count(TL1_KEY_AID) != 0) out += record.dataMap().at(TL1_KEY_AID);
  r = record.getData(TL1_KEY_CTAG, value);
  LyrexAdapterAssert(r, "获取ZetoTL1Data的CTAG失败");
  out += ":" + (r ? value : std::string());

  const auto& lines = record.paramLines();
  const bool hasBlocks = lines.size() == 1 && lines.front() != nullptr && !lines.front()->empty();
  if (!record.m_strRawParam.empty() || hasBlocks) {
    out += "::";
    if (!record.m_strRawParam.empty())
      out += record.m_strRawParam;
    else
      paramLinesToString(lines, out);
  }
  out += ";";
  if (out.size() > kMaxInputText) {
    ZetoTool::ZetoTl1Print("The length of input message is too long,msg=%s\n", ZetoTL1LogText(out.c_str()).c_str());
    return false;
  }
  return true;
}
