// NE manager stand-in (see README.md).
#include <json/json.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>

#include "AsnCodec.h"
#include "CmdMSG.h"
#include "RelaywickCommon.h"
#include "SimBoot.h"
#include "SimNemgrNote.h"
#include "WardenDevice.h"
#include "WardenGatehouse.h"
#include "WardenLink.h"
#include "ZetoAppMgr.h"
#include "ZetoErrorCode.h"
#include "ZetoProcess.h"
#include "ZetoTaskCreator.h"
#include "asnemsif.h"
#include "asntopo.h"
#include "snmp_pp/snmp_pp.h"

namespace simnemgr {

namespace {
std::mutex g_logMutex;
}  // namespace

void Note(const Json::Value& entry) {
  const char* path = std::getenv("SIMNEMGR_LOG");
  if (path == nullptr) return;
  Json::StreamWriterBuilder b;
  b["indentation"] = "";
  std::lock_guard<std::mutex> lock(g_logMutex);
  std::ofstream(path, std::ios::app) << Json::writeString(b, entry) << '\n';
}

bool Listed(const Json::Value& list, uint32_t code) {
  for (const Json::Value& v : list)
    if (v.asUInt() == code) return true;
  return false;
}

int Answer(const Json::Value& t, uint32_t code, Json::Value& e, bool decoded, bool reply, const std::string& out,
           std::string& answer) {
  e["decoded"] = decoded;
  Note(e);
  if (!decoded) return ZETO_ERR_DECODE;
  if (!reply || Listed(t["silent"], code)) return -1;
  if (Listed(t["garbage"], code)) {
    answer.assign("\x30\x85\xff\xff", 4);
    return 0;
  }
  answer = out;
  return 0;
}

}  // namespace simnemgr

namespace {

using simnemgr::Listed;
using simnemgr::Note;

constexpr uint8_t kTaskMgr = 1;
uint16_t g_proc = 0;
constexpr long long kSnmpNoAnswer = 0x42000050;     // the device did not answer the GET
constexpr long long kSnmpUnsupported = 0x42000051;  // a version this stand-in does not speak

// The bytes of a hex text ("0x" optional); empty for anything else.
std::string FromHex(std::string hex) {
  if (hex.rfind("0x", 0) == 0 || hex.rfind("0X", 0) == 0) hex = hex.substr(2);
  if (hex.size() % 2 != 0) return "";
  std::string out;
  for (size_t i = 0; i < hex.size(); i += 2) {
    const std::string pair = hex.substr(i, 2);
    if (pair.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return "";
    out.push_back(static_cast<char>(std::stoi(pair, nullptr, 16)));
  }
  return out;
}

// The v3 user of the forwarded parameters, localised for the agent's engine
// (szEngineID in hex); false when the engine id is missing or the user is refused.
bool V3Target(const AsnSnmpPara& p, UTarget& target, int& level) {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  if (v3MP::instance() == nullptr) {
    int status = 0;
    new v3MP(OctetStr(("simnemgr-" + std::to_string(g_proc)).c_str()), 1, status);  // the process's engine
    if (status != SNMPv3_MP_OK) return false;
  }
  const std::string engine = p.szEngineID.get() != nullptr ? FromHex(p.szEngineID->str()) : "";
  if (engine.empty()) return false;
  const long auth = p.iAuthProto.Value() > 0 ? p.iAuthProto.Value() : SNMP_AUTHPROTOCOL_NONE;
  const long priv = p.iPrivProto.Value() > 0 ? p.iPrivProto.Value() : SNMP_PRIVPROTOCOL_NONE;
  const std::string user = p.szDevstrUserName.str();
  OctetStr engineId(reinterpret_cast<const unsigned char*>(engine.data()), engine.size());
  if (v3MP::instance()->get_usm()->add_usm_user(OctetStr(user.c_str()), OctetStr(user.c_str()), auth, priv,
                                                OctetStr(p.szAuthPwd.str().c_str()), OctetStr(p.szPrivPwd.str().c_str()),
                                                engineId) != SNMPv3_USM_OK)
    return false;
  target.set_security_name(OctetStr(user.c_str()));
  target.set_security_model(SNMP_SECURITY_MODEL_USM);
  target.set_engine_id(engineId);
  level = priv != SNMP_PRIVPROTOCOL_NONE   ? SNMP_SECURITY_LEVEL_AUTH_PRIV
          : auth != SNMP_AUTHPROTOCOL_NONE ? SNMP_SECURITY_LEVEL_AUTH_NOPRIV
                                           : SNMP_SECURITY_LEVEL_NOAUTH_NOPRIV;
  return true;
}

// Creates the device by reading its sysObjectID over SNMP v1, v2c or v3 with
// the forwarded parameters: 0 and the OID text, or a code.
long long ReadSysObjectId(const std::string& ip, const AsnSnmpPara& p, std::string& oid) {
  const long long version = p.iVersion.Value();
  if (version != 0 && version != 1 && version != 3) return kSnmpUnsupported;
  int status = 0;
  Snmp session(status);
  if (status != SNMP_CLASS_SUCCESS) return kSnmpNoAnswer;
  Pdu pdu;
  pdu += Vb(Oid("1.3.6.1.2.1.1.2.0"));
  const UdpAddress address((ip + "/" + std::to_string(p.iPort.Value() > 0 ? p.iPort.Value() : 161)).c_str());
  const int timeout = p.iTimeout.Value() > 0 ? static_cast<int>(p.iTimeout.Value()) : 50;
  const int retries = static_cast<int>(p.iRetries.Value());
  int rc = 0;
  if (version == 3) {
    UTarget target(address);
    int level = SNMP_SECURITY_LEVEL_NOAUTH_NOPRIV;
    if (!V3Target(p, target, level)) return kSnmpNoAnswer;
    target.set_timeout(timeout);
    target.set_retry(retries);
    pdu.set_security_level(level);
    rc = session.get(pdu, target);
  } else {
    const std::string community = p.szGetCommunity.str();
    CTarget target(address, community.c_str(), community.c_str());
    target.set_version(version == 0 ? version1 : version2c);
    target.set_timeout(timeout);
    target.set_retry(retries);
    rc = session.get(pdu, target);
  }
  // A report (an unknown user, wrong digests) is no answer to the GET.
  if (rc != SNMP_CLASS_SUCCESS || pdu.get_type() != sNMP_PDU_RESPONSE) return kSnmpNoAnswer;
  Vb vb;
  if (!pdu.get_vb(vb, 0) || vb.get_oid() != Oid("1.3.6.1.2.1.1.2.0")) return kSnmpNoAnswer;
  oid = vb.get_printable_value();
  return 0;
}

template <class T>
bool Decode(CmdMSG* req, T& out) {
  return AsnDecode(out, reinterpret_cast<const char*>(req->Body()), static_cast<long>(req->BodyLen()));
}

std::string Me() { return "nemgr " + std::to_string(g_proc) + "/" + std::to_string(ZetoGetProcHandle()); }

int OnCommand(CmdMSG* req, std::string& answer, ZetoGnlTask*) {
  const uint32_t code = req->m_ulCmdCode;
  Json::Value t;
  tolva_sim::LoadJsonTable("SIMNEMGR_TABLE", t);
  const long long rc = t["returnCode"].get(std::to_string(code), 0).asInt64();
  Json::Value e;
  e["code"] = code;
  e["proc"] = g_proc;
  e["handle"] = ZetoGetProcHandle();
  bool decoded = false;
  AsnTopoRespMsg topo;
  topo.iReturnCode.Set(rc);
  topo.strErrInfo.GetOrCreate()->Set(Me());
  const AsnType* rsp = &topo;
  AsnQueryDevZoneInfoRsp zone;
  AsnResultRsp result;
  switch (code) {
    case 104: {
      AsnRefreshDevReq r;
      decoded = Decode(req, r);
      e["devId"] = static_cast<Json::Int64>(r.iDevID.Value());
      break;
    }
    case 52: {
      AsnQueryDevZoneInfoReq r;
      decoded = Decode(req, r);
      for (unsigned long i = 0; i < r.Count(); ++i) {
        e["devIds"].append(static_cast<Json::Int64>(r.At(i)->Value()));
        zone.oZonInfoLst.Append()->iDevID.Set(r.At(i)->Value());
      }
      zone.iResult.Set(rc);
      rsp = &zone;
      break;
    }
    case 96: {
      AsnUpdateDevZoneInfoReq r;
      decoded = Decode(req, r);
      e["devId"] = static_cast<Json::Int64>(r.oDevZonInfo->iDevID.Value());
      result.result.Set(rc);
      rsp = &result;
      break;
    }
    case 100:
    case 91: {
      asn_gatehouse::AsnGATEHOUSEAddSnmpDevReq r;
      decoded = Decode(req, r);
      const AsnAddSnmpDevReq& add = *r.pAddSnmpDevReq;
      e["devIp"] = add.strDevIP.str();
      e["devName"] = add.strDevName.str();
      if (add.oDevTypeSet.get() != nullptr && add.oDevTypeSet->Count() > 0)
        e["devType"] = static_cast<Json::Int64>(add.oDevTypeSet->At(0)->iDevTypeID.Value());
      e["hasSnmp"] = add.oSnmp.get() != nullptr;
      if (const asn_gatehouse::AsnTolvaClientHandle* h = r.pClientHandle.get())
        e["client"]["iProcID"] = static_cast<Json::Int64>(h->iProcID.Value());
      long long made = kSnmpNoAnswer;
      std::string oid;
      if (add.oSnmp.get() != nullptr) made = ReadSysObjectId(add.strDevIP.str(), *add.oSnmp.get(), oid);
      e["created"] = made == 0;
      if (made == 0) e["sysObjectID"] = oid;
      topo.iReturnCode.Set(made != 0 ? made : rc);
      if (made == 0) topo.strReserveID.GetOrCreate()->Set(oid);
      if (code == 91) rsp = nullptr;
      break;
    }
    case 103: {
      asn_gatehouse::AsnGATEHOUSEDelSnmpDevReq r;
      decoded = Decode(req, r);
      e["devId"] = static_cast<Json::Int64>(r.pDelDevReq->iDevID.Value());
      e["devName"] = r.pDelDevReq->strDevName.str();
      if (const asn_gatehouse::AsnTolvaClientHandle* h = r.pClientHandle.get()) {
        e["client"]["iIP"] = static_cast<Json::Int64>(h->iIP.Value());
        e["client"]["iProcID"] = static_cast<Json::Int64>(h->iProcID.Value());
        e["client"]["iProcHandle"] = static_cast<Json::Int64>(h->iProcHandle.Value());
        e["client"]["iDeskID"] = static_cast<Json::Int64>(h->iDeskID.Value());
      }
      break;
    }
    case 161: {
      AsnTopoIfDelDevByIPAddrReq r;
      decoded = Decode(req, r);
      for (unsigned long i = 0; i < r.Count(); ++i) e["ips"].append(r.At(i)->str());
      break;
    }
    case 90: {
      AsnLinkPort r;
      decoded = Decode(req, r);
      e["objId"] = r.strObjID.str();
      rsp = nullptr;
      break;
    }
    case 92: {
      AsnEmsIfDelLinkReq r;
      decoded = Decode(req, r);
      for (unsigned long i = 0; i < r.oLinkSet.Count(); ++i) e["links"].append(r.oLinkSet.At(i)->str());
      rsp = nullptr;
      break;
    }
    case 184: {
      AsnResourceNotifyList r;
      decoded = Decode(req, r);
      for (unsigned long i = 0; i < r.Count(); ++i) e["resDNs"].append(r.At(i)->resDN.str());
      rsp = nullptr;
      break;
    }
    case 93: {
      AsnTopoIfRefreshDevSnmpParaReq r;
      decoded = Decode(req, r);
      for (unsigned long i = 0; i < r.Count(); ++i) e["devIds"].append(static_cast<Json::Int64>(r.At(i)->Value()));
      rsp = nullptr;
      break;
    }
    default:
      return ZETO_ERR_DECODE;
  }
  e["decoded"] = decoded;
  Note(e);
  if (!decoded) return ZETO_ERR_DECODE;
  if (rsp == nullptr || Listed(t["silent"], code)) return -1;
  if (Listed(t["garbage"], code)) {
    answer.assign("\x30\x85\xff\xff", 4);
    return 0;
  }
  return AsnEncode(*rsp, answer) ? 0 : static_cast<int>(ZETO_ERR_HANDLER);
}

}  // namespace

void RegisterStencilCommands(unsigned char taskMgr);  // SimNemgrStencil.cpp
void RegisterSimNemgrIpInfo(uint8_t taskMgr);  // SimNemgrIpInfo.cpp
void RegisterPnpCommands(unsigned char taskMgr);  // SimNemgrPnp.cpp
void StartSimNemgrSweep();  // SimNemgrSweep.cpp

extern "C" int Bootstrap(int, char**) {
  const char* proc = std::getenv("SIMNEMGR_PROC");
  g_proc = static_cast<uint16_t>(proc != nullptr ? std::atoi(proc) : 0);
  if (g_proc == 0) return -1;
  if (!tolva_sim::RegisterProcess(g_proc, "simnemgr: cannot register with the message transport")) return -1;
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  if (!tolva_sim::AddTaskMgr(app, kTaskMgr, 4, false)) return -1;
  for (uint32_t code : {100u, 91u, 104u, 52u, 96u, 103u, 161u, 90u, 92u, 184u, 93u})
    ZetoTaskCreator::Instance()->RegisterRawCmd(code, kTaskMgr, nullptr, &OnCommand);
  RegisterStencilCommands(kTaskMgr);
  RegisterSimNemgrIpInfo(kTaskMgr);
  RegisterPnpCommands(kTaskMgr);
  tolva_sim::WriteReadyFile("SIMNEMGR_READY");
  StartSimNemgrSweep();
  return tolva_sim::Serve(app);
}
