// Described queries served as commands: check the caller, decode, hand the
// request to a query target.
#include "LcfCommonFlow.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>

#include "AsnCodec.h"
#include "CmdMSG.h"
#include "PlinthCommon.h"
#include "SatchelCaller.h"
#include "ZETOCheckAccess.h"
#include "ZetoHostLog.h"
#include "ZetoSecErrors.h"
#include "ZetoTaskCreator.h"
#include "questor_target.h"

namespace {

constexpr int kErrBadRequest = 0x42000044;

int Answer(std::string& body, int code) {
  Plinth::AsnCommonResponse rsp;
  rsp.retCode.Set(code);
  if (AsnEncode(rsp, body) == 0) body.clear();
  return code;
}

// "<digits>.xml" gives the code; other names none.
bool CodeOf(const std::string& name, uint32_t& code) {
  if (name.size() < 5 || name.size() > 14 || name.compare(name.size() - 4, 4, ".xml") != 0) return false;
  const std::string digits = name.substr(0, name.size() - 4);
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
    return false;
  unsigned long long v = std::stoull(digits);
  if (v == 0 || v > 0xFFFFFFFFull) return false;
  code = static_cast<uint32_t>(v);
  return true;
}

}  // namespace

std::vector<uint32_t> CLcfCommonFlow::RegisterDescriptions(const std::string& dir, uint8_t tm) {
  std::vector<uint32_t> codes;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) {
    ZetoHostLog(ZETO_HLOG_WARN, "InventoryQuery", "no query description folder %s", dir.c_str());
    return codes;
  }
  while (struct dirent* e = ::readdir(d)) {
    uint32_t code = 0;
    if (CodeOf(e->d_name, code)) codes.push_back(code);
  }
  ::closedir(d);
  std::sort(codes.begin(), codes.end());
  for (uint32_t c : codes) ZetoTaskCreator::Instance()->RegisterRawCmd(c, tm, nullptr, &CLcfCommonFlow::DoQuestor);
  ZetoHostLog(ZETO_HLOG_INFO, "InventoryQuery", "%zu described queries served on task manager %u", codes.size(),
              static_cast<unsigned>(tm));
  return codes;
}

void CLcfCommonFlow::UnregisterDescriptions(const std::vector<uint32_t>& codes) {
  for (uint32_t c : codes) ZetoTaskCreator::Instance()->UnregisterCmd(c);
}

int CLcfCommonFlow::DoQuestor(CmdMSG* msg, std::string& answerBody, ZetoGnlTask*) {
  if (msg == nullptr) return -1;
  // Any known caller may query: a user (its rows are cut to the NEs it
  // manages further on) or a server process.
  const ns_satchel::Caller caller = ns_satchel::CallerOf(msg);
  if (ns_satchel::CheckCaller(caller, msg->m_ulCmdCode, ns_satchel::CallerNeed::kToken) != 0) {
    // The answer names what is wrong with the token: none, or why it does
    // not verify.
    std::string token;
    int why = ZETO_SEC_ERR_TOKEN_FORMAT;
    if (ZetoMsgGetToken(token, msg) == 1 && !token.empty()) {
      const int tr = ZETOCheckAccess::isValidToken(token, true);
      if (tr != 0) why = tr;
    }
    ZetoHostLog(ZETO_HLOG_WARN, "InventoryQuery", "query %u refused: no valid token (0x%x)", msg->m_ulCmdCode,
                static_cast<unsigned>(why));
    return Answer(answerBody, why);
  }
  const unsigned int user = caller.kind == ns_satchel::CallerKind::kUser ? caller.userId : 0;
  Plinth::AsnCommonRequest req;
  if (AsnDecode(req, reinterpret_cast<const char*>(msg->Body()), static_cast<long>(msg->BodyLen())) == 0)
    return Answer(answerBody, kErrBadRequest);
  Plinth::CParaSet in("root");
  if (in.CommonReqAsn2Para(req) != 0) return Answer(answerBody, kErrBadRequest);
  in.remove("userid");
  in["userid"] = static_cast<int>(user);
  Plinth::CParaSet out("out");
  Questor::FContext ctx;
  ctx.pCmdMsg = msg;
  Questor::CUniqTarget target;
  // A description with numbered queries: the request names one in
  // "queryCommon.iIndexNo"; without it the plain elements serve.
  Plinth::CParaSet* idx = in.find("queryCommon.iIndexNo");
  int indexNo = idx != nullptr && idx->asInt() >= 0 ? idx->asInt() : -1;
  int r = target.handle(ctx, in, out, indexNo);
  if (Questor::CUniqTarget::PagesSentOnThisThread() > 0) return -1;
  if (r == 0) r = Questor::kErrTargetInput;  // nothing answered the request
  return Answer(answerBody, r);
}
