#include "WardenRights.h"

#include <memory>

#include "CmdMSG.h"
#include "LocationInfo.h"
#include "LogProcess.h"
#include "MantleCheckAccess.h"
#include "MapWright.h"
#include "PlinthTrace.h"
#include "SatchelCaller.h"

namespace Warden {

namespace {

constexpr const char* kFile = "warden_api";

ZETOsm::AccessInfo Record(int32_t kind, const wchar_t* resource, const std::string& object, const wchar_t* op) {
  ZETOsm::AccessInfo a;
  a.kind = kind;
  a.resource = resource;
  a.flag = true;
  a.object = object;
  a.operation = op;
  return a;
}

AccessChkAdp* Adapter(const char* function) {
  AccessChkAdp* adp = AccessChkAdpMgr_Ston::instance()->getAccessChkAdp();
  if (adp == nullptr)
    LogProcess::Error(kRightNoVerdict, "AccessChkAdpMgr_Ston::instance()->getAccessChkAdp() return null",
                      LocationInfo(kFile, function, __LINE__));
  return adp;
}

// The first verdict of the adapter, with the texts of the caller; the
// verdicts are freed.
unsigned int Verdict(AccessChkAdp* adp, const ZETOsm::SecurityToken& token, const ZETOsm::AccessInfoSeq& infos,
                     const char* function, const char* exceptionText, const char* nullText, const char* yes,
                     const char* no) {
  std::unique_ptr<ZETOsm::BooleanSeq> verdicts;
  try {
    verdicts.reset(adp->checkAccess(token, infos));
  } catch (...) {
    LogProcess::Error(kRightNoVerdict, exceptionText, LocationInfo(kFile, function, __LINE__));
    return kRightNoVerdict;
  }
  // An empty sequence gives no verdict either.
  if (!verdicts || verdicts->empty()) {
    LogProcess::Error(kRightNoVerdict, nullText, LocationInfo(kFile, function, __LINE__));
    return kRightNoVerdict;
  }
  if ((*verdicts)[0]) {
    Plinth::Trace("%s", yes);
    return 0;
  }
  Plinth::Trace("%s", no);
  return kRightRefused;
}

// 0 with the token read (`has` false when the command comes from a server
// process and carries none), or the code of a failed read. A token must be
// one the caller check takes for a user (this install's, unexpired, used
// from the client address it was issued for): the adapter judges rights, not
// where a token is used; another token gets no verdict.
unsigned int ReadToken(std::string& token, bool& has, const char* function) {
  has = false;
  const int rc = ZetoMsgGetToken(token, nullptr);
  if (rc == 0) return 0;
  if (rc == -1) {
    Plinth::Trace("get token failed !");
    return kRightTokenReadFailed;
  }
  if (ns_satchel::CallerOf(nullptr).kind != ns_satchel::CallerKind::kUser) {
    LogProcess::Error(kRightNoVerdict, "the token of the command is not a valid user token of its client",
                      LocationInfo(kFile, function, __LINE__));
    return kRightNoVerdict;
  }
  has = true;
  return 0;
}

}  // namespace

void TokenToSecurityToken(const std::string& text, ZETOsm::SecurityToken& token) {
  token.length(text.size());
  for (size_t i = 0; i < text.size(); ++i) token[i] = static_cast<unsigned char>(text[i]);
}

unsigned int TopoNEOperCheckRight(AccessChkAdp* adp, const ZETOsm::SecurityToken& token,
                                  const ZETOsm::AccessInfoSeq& infos) {
  if (adp == nullptr) return kRightNoVerdict;
  return Verdict(adp, token, infos, "TopoNEOperCheckRight", "capture exception call pCkAdp->checkAccess",
                 "pCkAdp->checkAccess return null", "has right to oper NE !", "no right to oper NE !");
}

unsigned int CheckRightByApp(const ZETOsm::SecurityToken& token) {
  AccessChkAdp* adp = Adapter("CheckRightByApp");
  if (adp == nullptr) return kRightNoVerdict;
  const ZETOsm::AccessInfoSeq infos{Record(ZETOsm::ACCESS_KIND_APPLICATION, L"TopoAPP", "TopoAPP", L"Delete_Ne")};
  return Verdict(adp, token, infos, "CheckRightByApp", "capture exception call pCkAdp->checkAccess app.",
                 "pCkAdp->checkAccess app return null", "has app right to oper delete NE !",
                 "no app right to delete NE !");
}

unsigned int CheckRightByDev(const std::string& token, uint32_t devId) {
  const std::vector<ZetoRight> rights{ZetoRight{31, 2, static_cast<int32_t>(devId), 103}};
  std::vector<int> results;
  // Only the result list counts: a failed check leaves it empty.
  if (ns_mantlekit::ZETOCheckAccess::checkAccess(token, rights, results) != 0) results.clear();
  if (results.empty()) {
    LogProcess::Error(kRightRefused,
                      "EMS.MO.31_2.103:Get Management Access result failed, devid is:" + std::to_string(devId),
                      LocationInfo(kFile, "CheckRightByDev", __LINE__));
    return kRightRefused;
  }
  if (results[0] != 0) return 0;
  LogProcess::Error(kRightRefused, "EMS.MO.31_2.103:Management AccessDeny, devid is:" + std::to_string(devId),
                    LocationInfo(kFile, "CheckRightByDev", __LINE__));
  return kRightRefused;
}

unsigned int TopoCreatNECheckRight() {
  AccessChkAdp* adp = Adapter("TopoCreatNECheckRight");
  if (adp == nullptr) return kRightNoVerdict;
  std::string text;
  bool has = false;
  if (unsigned int rc = ReadToken(text, has, "TopoCreatNECheckRight"); rc != 0 || !has) return rc;
  ZETOsm::SecurityToken token;
  TokenToSecurityToken(text, token);
  const ZETOsm::AccessInfoSeq infos{Record(ZETOsm::ACCESS_KIND_APPLICATION, L"TopoAPP", "TopoAPP", L"Create_Ne")};
  const unsigned int rc = TopoNEOperCheckRight(adp, token, infos);
  if (rc != 0) Plinth::Trace("no right to create NE !");
  return rc;
}

unsigned int TopoDeleteNECheckRight(uint32_t devId) {
  AccessChkAdp* adp = Adapter("TopoDeleteNECheckRight");
  if (adp == nullptr) return kRightNoVerdict;
  std::string text;
  bool has = false;
  if (unsigned int rc = ReadToken(text, has, "TopoDeleteNECheckRight"); rc != 0 || !has) return rc;
  ZETOsm::SecurityToken token;
  TokenToSecurityToken(text, token);
  unsigned int rc = CheckRightByApp(token);
  if (rc != 0) {
    LogProcess::Error(rc, "CheckRightByApp return error.", LocationInfo(kFile, "TopoDeleteNECheckRight", __LINE__));
    rc = CheckRightByDev(text, devId);
    if (rc != 0) {
      LogProcess::Error(rc, "CheckRightByDev return error.", LocationInfo(kFile, "TopoDeleteNECheckRight", __LINE__));
      return rc;
    }
  }
  const ZETOsm::AccessInfoSeq infos{
      Record(ZETOsm::ACCESS_KIND_OBJECT, L"*", MapWright::MakeDevFdn(devId), L"MANAGED_RIGHT")};
  rc = TopoNEOperCheckRight(adp, token, infos);
  if (rc != 0) Plinth::Trace("no right to mana delete NE !");
  return rc;
}

}  // namespace Warden
