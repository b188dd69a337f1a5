// The "cfg-iprangeinfo" script section.
#include "ScriptIpAllocparaIF.h"

#include <vector>

#include "CIPRangeCfg.h"
#include "IpAllocUtil.h"
#include "VUDOScriptEnum.h"
#include "VUDOText.h"
#include "VUDOTrace.h"
#include "asnkolnacommon.h"

VUDO_script::TScriptRegRecord ScriptIpAllocparaIF::Record() {
  VUDO_script::TScriptRegRecord r;
  r.m_ulCmdCode = kScriptIpRangeCmd;
  r.m_iOrder = 0x70;
  r.m_iKind = 3;
  r.m_strSection = "cfg-iprangeinfo";
  return r;
}

VUDO_script::TESingleReturn ScriptIpAllocparaIF::ExportFunc(unsigned long, unsigned long,
                                                            VUDO_script::ScriptFile* file) {
  VUDO_script::TESingleReturn ret;
  IpAllocLog("ScriptIpAllocparaIF::ExportFunc begin");
  if (file == nullptr) {
    ret.m_ulRetCode = static_cast<uint64_t>(-1);
    return ret;
  }
  std::vector<CIPRangeDtlInfo> pools;
  const unsigned long rc = CIPRangeCfg::Instance()->GetIPRanges(pools);
  if (rc != 0) {
    IpAllocErr("CIPRangeCfg::GetIPRanges", static_cast<long long>(rc));
    ret.m_ulRetCode = static_cast<uint64_t>(rc);
    return ret;
  }
  VUDO_script::TEScriptEnumDataMgr enums;
  file->WriteText(VUDO_util::TEFormat("// Ip Range List (Total %u)\n", static_cast<unsigned>(pools.size())));
  for (const CIPRangeDtlInfo& pool : pools) {
    asnkolnacommon::AsnIPRangeDtlInfo m;
    FillIPRange2Asn(pool, m);
    const CUserIPRange addresses(*m.ipRangeInfo);
    VUDO_script::TScriptCmdRef cmd;
    cmd.SetCmdCode(kScriptIpRangeCmd);
    cmd.AddPara("iprangename", AsnOcts2String(m.rangeName), true, false);
    cmd.AddPara("startip", VUDO_util::TEIP2Str(addresses.m_dwInitIP), true, false);
    cmd.AddPara("endip", VUDO_util::TEIP2Str(addresses.m_dwEndIP), true, false);
    const int kind = static_cast<int>(m.isAutoAlloc.Value());
    std::string text;
    if (VUDO_script::ValueC2S(kScriptIpRangeCmd, "autoalloc", kind, text) != 0) text = std::to_string(kind);
    cmd.AddPara("autoalloc", text, true, false);
    cmd.AddPara("subnet", pool.m_subnet, true, false);
    if (!file->WriteCmd(cmd)) {
      ret.m_ulRetCode = kScriptWriteFailed;
      return ret;
    }
  }
  IpAllocLog("[ScriptIpAllocparaIF]ExportFunc finish");
  return ret;
}

bool ScriptIpAllocparaIF::ReadIPRangeCmd(const VUDO_script::TScriptCmdRef& cmd, CIPRangeDtlInfo& range) {
  std::string text;
  if (cmd.GetPara("iprangename", text, true)) range.m_strName = text;
  bool addresses = cmd.GetPara("startip", text, true) && VUDO_util::TEStr2Ip(text, range.m_dwInitIP);
  addresses = cmd.GetPara("endip", text, true) && VUDO_util::TEStr2Ip(text, range.m_dwEndIP) && addresses;
  if (cmd.GetPara("autoalloc", text, true)) {
    int kind = range.m_isAutoAlloc;
    if (VUDO_script::ValueS2C(kScriptIpRangeCmd, "autoalloc", text, kind) == 0) range.m_isAutoAlloc = kind;
  }
  if (cmd.GetPara("subnet", text, true)) {
    range.m_subnet = text;
    IpAllocLog("ipRangeInfo.m_subnet: %s", range.m_subnet.c_str());
  } else {
    range.m_subnet = "S102;";
  }
  if (!addresses || range.m_dwInitIP > range.m_dwEndIP) {
    IpAllocLog("[ScriptIpAllocparaIF]range %s: no valid address range", range.m_strName.c_str());
    return false;
  }
  return true;
}

VUDO_script::TESingleReturn ScriptIpAllocparaIF::ImportFunc(unsigned long, unsigned long,
                                                            VUDO_script::ScriptFile* file) {
  VUDO_util::TESimpleTimeGuard guard("Script IpAllocpara:");
  VUDO_script::TESingleReturn ret;
  IpAllocLog("ScriptIpAllocparaIF::ImportFunc begin");
  if (file == nullptr) {
    ret.m_ulRetCode = static_cast<uint64_t>(-1);
    return ret;
  }
  VUDO_script::TEScriptEnumDataMgr enums;
  std::vector<CIPRangeDtlInfo> ranges;
  uint32_t code = 0;
  // Every command of the section is read before anything is posted: one
  // that names no valid range refuses the whole import.
  for (unsigned n = 0; n <= kMaxImportCommands && file->PeekCmdCode(code) && code == kScriptIpRangeCmd; ++n) {
    VUDO_script::TScriptCmdRef cmd;
    if (!file->ReadCmd(cmd)) break;
    CIPRangeDtlInfo range;
    if (!ReadIPRangeCmd(cmd, range) && ret.m_ulRetCode == 0) {
      ret.m_ulRetCode = VUDO_script::SCRIPT_ERR_SYNTAX;
      ret.m_strText1 = range.m_strName;
    }
    ranges.push_back(range);
  }
  if (ret.m_ulRetCode != 0) return ret;
  ret.m_ulRetCode = static_cast<uint64_t>(CIPRangeCfg::Instance()->CreatIPPools(ranges));
  IpAllocLog("ScriptIpAllocparaIF::ImportFunc finish");
  return ret;
}
