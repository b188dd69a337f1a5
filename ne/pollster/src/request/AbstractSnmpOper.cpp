// The operation base: targets (v1/v2c communities, v3 users with the
// process's engine and boot counter), PDUs, value conversions, the index
// codec, authentication reports, result codes and result rows.
#include <arpa/inet.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>

#include "CAbstractSnmpOper.h"
#include "ConfigFileParser.h"
#include "PlinthTrace.h"
#include "PollsterLog.h"
#include "ReflBinary.h"
#include "SnmpPortPool.h"
#include "SnmpV3User.h"
#include "UserCfg.h"
#include "securec.h"
#include "VUDOCodeSet.h"
#include "ZetoEngineId.h"
#include "ZetoProcess.h"

namespace UFSNMP {

namespace {

// Set under g_v3Mutex and read without it. Once set it is not cleared, so later v3 operations skip
// the engine set-up.
std::atomic<v3MP*> g_v3mp{nullptr};
std::mutex g_v3Mutex;
// The limit is stored before g_loopMaxRead becomes true, so a thread that sees the flag also sees
// the value that belongs to it.
std::atomic<unsigned int> g_loopMax{kDefaultLoopMax};
std::atomic<bool> g_loopMaxRead{false};

// Subtrees of the counters that an SNMPv3 engine puts into a report when it rejects a message;
// CheckAuthStatus() recognises reports by these prefixes.
const char* kUsmStats = "1.3.6.1.6.3.15.1.1";
const char* kUnknownPduHandlers = "1.3.6.1.6.3.11.2.1.3";

bool IsTextValue(const TEValue& v) {
  return v.TypeCode() == refl::Enum::DT_StdString || v.TypeCode() == refl::Enum::DT_ConstCharPtr;
}

// The value as bytes: a binary value's bytes, a text's characters, a
// number's decimal text.
std::string Text(const TEValue& v) {
  if (v.IsNull()) return std::string();
  if (v.TypeCode() == refl::Enum::DT_Binary) {
    refl::CBinary b = v;
    // Built with an explicit length so that zero bytes inside a binary value survive.
    return std::string(b.data(), b.length());
  }
  if (IsTextValue(v)) return static_cast<std::string>(v);
  return v.As_std_string();
}

// Text is parsed as far as it is a decimal number: "12ab" gives 12 and "abc" gives 0, without an
// error.
long long SignedOf(const TEValue& v) {
  if (IsTextValue(v) || v.TypeCode() == refl::Enum::DT_Binary) return std::strtoll(Text(v).c_str(), nullptr, 10);
  return static_cast<long long>(v);
}

unsigned long long UnsignedOf(const TEValue& v) {
  if (IsTextValue(v) || v.TypeCode() == refl::Enum::DT_Binary) return std::strtoull(Text(v).c_str(), nullptr, 10);
  return static_cast<unsigned long long>(v);
}

// Dotted sub-identifiers of a text ("1.2.3"); empty for anything else.
Oid OidOfText(const std::string& text) { return Oid(text.c_str()); }

// The two arguments must be different objects: the length of the source is read on each round, so
// appending an OID to itself would not end.
void AppendOid(Oid& to, const Oid& more) {
  for (unsigned long i = 0; i < more.len(); ++i) to += more[i];
}

bool StartsWith(const Oid& oid, const Oid& prefix) {
  // The length test refuses an OID shorter than the prefix, so 1.3.6 does not start with 1.3.6.1.
  return oid.len() >= prefix.len() && oid.nCompare(prefix.len(), prefix) == 0;
}

// The printable text of an address of type T read from the binding; the
// value is unchanged when the binding holds no such address.
// The value classes carried as one number (one sub-identifier in an index).
bool IsNumberClass(int valueClass) {
  switch (valueClass) {
    case VC_INT32:
    case VC_UINT32:
    case VC_TIMETICKS:
    case VC_COUNTER32:
    case VC_GAUGE32:
    case VC_COUNTER64:
      return true;
    default:
      return false;
  }
}

// On a type mismatch the caller's value stays, which for AddCell() means a null cell.
template <class T>
void ReadAddress(const Vb& vb, TEValue& value) {
  T a;
  if (vb.get_value(a) == SNMP_CLASS_SUCCESS) value = TEValue(a.get_printable());
}

// On failure the input comes back unchanged and ok is false, so callers can keep the unconverted
// value.
std::string CodeConvert(const char* from, const char* to, const std::string& in, bool& ok) {
  std::string out;
  ok = ZETOGlobalUtils::ZETOCodeSetConvert(from, to, in, out);
  return ok ? out : in;
}

std::string CodeSetName(const LString& s) { return std::string(s.data(), s.size()); }

}  // namespace

CAbstractSnmpOper::CAbstractSnmpOper(int operType, const SnmpOperPara& para, Snmp* session)
    : m_pSnmp(session), m_iOperType(operType), m_para(para) {}

// The session was passed in and is not deleted here; it has to outlive the operation. Target and
// PDU belong to the operation.
CAbstractSnmpOper::~CAbstractSnmpOper() {
  delete m_pTarget;
  delete m_pPdu;
  ClearDevSnmpParaSecrets(m_para.devPara);
}

void CAbstractSnmpOper::ResetLoopMaxCache() {
  // Clearing the flag makes the next GetSnmpLoopNum() read the configuration again.
  g_loopMaxRead = false;
  g_loopMax = kDefaultLoopMax;
}

bool CAbstractSnmpOper::Init(const std::string& tableName) {
  if (!InitTarget() || !InitPdu()) return false;
  m_strTableName = tableName;
  return true;
}

bool CAbstractSnmpOper::Init() { return InitTarget() && InitPdu(); }

// Builds a new target on each call. For v3 it also makes sure the process has one message
// processing engine, finds the engine id of the device and registers the user under it. When it
// returns false the new target is already stored in m_pTarget, from where the next call or the
// destructor frees it.
bool CAbstractSnmpOper::InitTarget() {
  UdpAddress address(m_para.strDevIP.c_str());
  address.set_port(static_cast<unsigned short>(m_para.devPara.iPort));
  delete m_pTarget;
  m_pTarget = nullptr;
  const stDevSNMPPara& dev = m_para.devPara;
  if (dev.iSnmpVersion != 3) {
    CTarget* t = new CTarget(address);
    t->set_readcommunity(OctetStr(dev.strReadCommunity));
    t->set_writecommunity(OctetStr(dev.strWriteCommunity));
    // SNMP++ does not number v2c as 2, so the configured 2 is translated; other values are cast as
    // they are, 0 being version 1.
    t->set_version(static_cast<snmp_version>(dev.iSnmpVersion == 2 ? version2c : dev.iSnmpVersion));
    m_pTarget = t;
  } else {
    UTarget* t = new UTarget(address);
    t->set_security_name(OctetStr(dev.strSecurityName));
    t->set_security_model(SNMP_SECURITY_MODEL_USM);
    t->set_version(version3);
    m_pTarget = t;
    OctetStr securityName(dev.strSecurityName);
    OctetStr authPass(dev.strAuthPassPhrase);
    OctetStr privPass(dev.strPrivPassPhrase);
    // The process id keeps the counter files of parallel processes apart: id 1234 gives
    // "1234wrapper_snmpv3_boot_counter".
    const std::string bootFile = std::to_string(ZetoGetProcId()) + "wrapper_snmpv3_boot_counter";
    std::string engineText;
    // The text becomes the local engine id, but only for the operation that creates the engine.
    // Later operations in the process reuse that engine whatever their own type is.
    switch (m_iOperType) {
      case OPER_GETBULK:
        engineText = "snmpBulk";
        break;
      case OPER_GETNEXT:
        engineText = "snmpNext";
        break;
      case OPER_SET:
      case OPER_CREATEANDGO:
      case OPER_CREATE:
      case OPER_DESTROY:
        engineText = "snmpSet";
        break;
      case OPER_GET:
      case OPER_GETALL:
      case OPER_GETCOUNT:
      case OPER_GETTOINDEX:
      case OPER_GETFROMTOINDEX:
        engineText = "snmpGet";
        break;
      default:
        break;
    }
    // Tells fail() whether this thread holds the mutex. An early exit between lock and unlock has
    // to go through fail(), otherwise the next thread to set up v3 would wait forever.
    bool locked = false;
    // A failed step of the engine set-up: the copies wiped, the mutex freed.
    auto fail = [&]() {
      WipeOctetStr(authPass);
      WipeOctetStr(privPass);
      if (locked) g_v3Mutex.unlock();
      return false;
    };
    try {
      // Checked once without the mutex to keep the usual path cheap, and again under it, because
      // another thread may have finished the set-up while this one waited.
      if (g_v3mp.load() == nullptr) {
        g_v3Mutex.lock();
        locked = true;
        if (g_v3mp.load() == nullptr) {
          // An engine created elsewhere in the process is adopted, so no second one is built
          // beside it.
          v3MP* mp = v3MP::instance();
          if (mp == nullptr) {
            unsigned int boots = 0;
            OctetStr localEngine(engineText);
            m_iStatus = getBootCounter(bootFile.c_str(), localEngine, boots);
            Plinth::Trace("get boot counter, FileName: %s, EngineID: %s, BootCounter: %d, return %d", bootFile.c_str(),
                          engineText.c_str(), static_cast<int>(boots), m_iStatus);
            // Statuses -1 and -2 do not stop the set-up; the engine then starts with whatever
            // count boots holds, 0 if the call left it alone.
            if (m_iStatus < -2) {
              Plinth::Trace("get boot counter failed");
              return fail();
            }
            int status = 0;
            mp = new v3MP(localEngine, boots, status);
            if (status != SNMPv3_MP_OK) {
              Plinth::Trace("new v3mp failed");
              delete mp;
              return fail();
            }
            // The engine runs with the count that was read and the file receives the next one:
            // with 4 read, the engine uses 4 and 5 is saved. A later start from the same file
            // therefore begins with a higher count.
            ++boots;
            m_iStatus = saveBootCounter(bootFile.c_str(), localEngine, boots);
            Plinth::Trace("save boot counter, FileName: %s, EngineID: %s, BootCounter: %d, return %d", bootFile.c_str(),
                          engineText.c_str(), static_cast<int>(boots), m_iStatus);
            // Stored before the save status is tested: a failed save fails this call, while later
            // calls find the engine in place.
            g_v3mp = mp;
            if (m_iStatus != 0) {
              Plinth::Trace("save boot counter failed");
              return fail();
            }
          } else {
            g_v3mp = mp;
          }
        }
        // Released before discovery, so that waiting for a slow device does not hold up other
        // threads.
        g_v3Mutex.unlock();
        locked = false;
      }
      OctetStr engineId;
      bool found = false;
      // Up to three tries with a timeout of 2 seconds each. Without a session the loop is skipped
      // and the configured engine id is used.
      for (int attempt = 0; attempt < 3 && m_pSnmp != nullptr; ++attempt) {
        OctetStr got;
        // An empty id counts as a failed try even when the call reports success.
        if (m_pSnmp->engine_id_discovery(got, 2, address) == SNMP_CLASS_SUCCESS && got.len() > 0) {
          engineId = got;
          found = true;
          RequestLogWarn("[CAbstractSnmpOper::InitTarget] get engine id from ne success, engineID = " +
                             got.get_printable() + ", length =" + std::to_string(got.len()) + ".",
                         "AbstractSnmpOper", "InitTarget", __LINE__);
          break;
        }
        Plinth::Trace("[InitTarget] get engine id failed, retryCount = %d", attempt);
      }
      if (!found) {
        Plinth::Trace("get engine id failed, use engine id by DB.");
        engineId = OctetStr(dev.strEngineID);
      }
      // USM keys are tied to an engine id, so the user can be added only after the id is settled.
      // The target gets the same id below, which lets the request find this user.
      int rc = addSnmpv3User(engineId, securityName, dev.usAuthProtocol, authPass, dev.usPrivProtocol, privPass);
      RequestLogWarn(
          "[InitTarget] snmpv2 add user, ret =" + std::to_string(rc) + ", engineId=" + engineId.get_printable() + ".",
          "AbstractSnmpOper", "InitTarget", __LINE__);
      t->set_engine_id(engineId);
      WipeOctetStr(authPass);
      WipeOctetStr(privPass);
    } catch (...) {
      // Exceptions can arrive with the mutex held or free; fail() handles both and wipes the pass
      // phrase copies.
      Plinth::Trace("catch exception \n");
      return fail();
    }
  }
  m_pTarget->set_retry(dev.usRetries);
  // SNMP++ counts timeouts in hundredths of a second, so a configured 3 becomes 300, which is
  // three seconds.
  m_pTarget->set_timeout(static_cast<unsigned long>(dev.usTimeout) * 100ul);
  return true;
}

// The configuration can raise the limit but not lower it: a value below kDefaultLoopMax is
// replaced by the default. A failed read is not cached, so the next call tries again.
unsigned int CAbstractSnmpOper::GetSnmpLoopNum() {
  if (!g_loopMaxRead) {
    std::string value;
    int rc = Plinth::GetUserCfgInfo("ENV", "SNMP_LOOP_MAX", value);
    if (rc == 0) {
      unsigned int n = StringToUInt(value);
      RequestLogDebug("[GetSnmpLoopNum]GetUserCfgInfo SNMP_LOOP_MAX:" + std::to_string(n), "AbstractSnmpOper",
                      "GetSnmpLoopNum", __LINE__);
      g_loopMax = n >= kDefaultLoopMax ? n : kDefaultLoopMax;
      g_loopMaxRead = true;
    } else {
      RequestLogError(static_cast<unsigned int>(rc), "[GetSnmpLoopNum]GetUserCfgInfo SNMP_LOOP_MAX error",
                      "AbstractSnmpOper", "GetSnmpLoopNum", __LINE__);
      g_loopMax = kDefaultLoopMax;
    }
  }
  return g_loopMax;
}

bool CAbstractSnmpOper::InitPdu() {
  delete m_pPdu;
  m_pPdu = new Pdu();
  const stDevSNMPPara& dev = m_para.devPara;
  if (dev.iSnmpVersion == 3) {
    // Both context fields start empty and are overwritten just below where the device has its own
    // settings.
    m_pPdu->set_context_name(OctetStr(""));
    m_pPdu->set_context_engine_id(OctetStr(""));
    if (!dev.strContextName.empty()) m_pPdu->set_context_name(OctetStr(dev.strContextName));
    if (!dev.strContextEngineID.empty()) m_pPdu->set_context_engine_id(OctetStr(dev.strContextEngineID));
    // Starts from the highest level and lowers it for the two cases without privacy. A privacy
    // protocol configured without authentication stays at this level.
    int level = SNMP_SECURITY_LEVEL_AUTH_PRIV;
    if (dev.usAuthProtocol == SNMP_AUTHPROTOCOL_NONE && dev.usPrivProtocol == SNMP_PRIVPROTOCOL_NONE) {
      level = SNMP_SECURITY_LEVEL_NOAUTH_NOPRIV;
    } else if (dev.usAuthProtocol != SNMP_AUTHPROTOCOL_NONE && dev.usPrivProtocol == SNMP_PRIVPROTOCOL_NONE) {
      level = SNMP_SECURITY_LEVEL_AUTH_NOPRIV;
    }
    m_pPdu->set_security_level(level);
  }
  m_uLoopMax = GetSnmpLoopNum();
  RequestLogDebug("[CAbstractSnmpOper]GetUserCfgInfo SNMP_LOOP_MAX:" + std::to_string(m_uLoopMax), "AbstractSnmpOper",
                  "InitPdu", __LINE__);
  return true;
}

void CAbstractSnmpOper::SetValueClass(std::list<InPutPara>& list) {
  for (InPutPara& e : list) {
    int c = ValueClassOfSyntax(e.iSyntax);
    e.iValueClass = c;
    if (c == VC_NONE) break;
  }
}

void CAbstractSnmpOper::SetOutParaList(const std::list<InPutPara>& list) {
  m_outputList = list;
  SetValueClass(m_outputList);
}

// Start and end of an index range share the same entries; AddInputPara() fills the first list and
// AddEndIndexPara() the second.
void CAbstractSnmpOper::SetIndexParaList(const std::list<InPutPara>& list) {
  m_indexList = list;
  m_endIndexList = list;
  SetValueClass(m_indexList);
  SetValueClass(m_endIndexList);
}

// Index values travel inside the OID and the row status is handled apart, so neither may remain
// among the input columns. The removal runs once per index, so with an empty index list the row
// status entry stays as well.
void CAbstractSnmpOper::RemoveIndexFromInput() {
  const std::string rs = m_pRowStatus != nullptr ? m_pRowStatus->GetIdentifier() : std::string();
  for (const InPutPara& idx : m_indexList) {
    m_inputList.remove_if(
        [&](const InPutPara& e) { return e.strName == idx.strName || (m_pRowStatus != nullptr && e.strName == rs); });
  }
}

void CAbstractSnmpOper::SetInputParaList(const std::list<InPutPara>& list) {
  m_inputList = list;
  // Works on the lists set so far, so SetIndexParaList() and SetRowStatus() have to be called
  // before this method.
  RemoveIndexFromInput();
  SetValueClass(m_inputList);
}

void CAbstractSnmpOper::SetAllInputParaList(const std::list<InPutPara>& list) {
  m_allInputList = list;
  SetValueClass(m_allInputList);
}

void CAbstractSnmpOper::SetRowStatus(MibRowStatus* rowStatus) {
  // A node of another type is treated as no row status at all.
  m_pRowStatus = rowStatus != nullptr && rowStatus->GetNodeType() == NODE_ROWSTATUS ? rowStatus : nullptr;
}

void CAbstractSnmpOper::AddInputPara(const char* name, const TEValue& value) {
  if (name == nullptr) return;
  auto convert = [&](const InPutPara& e) -> TEValue {
    // Only columns marked as code text are converted from UTF-8 to the character set of the
    // device. If the conversion fails, the original value is used.
    if (!e.bIsCode) return value;
    bool ok = false;
    std::string out = CodeConvert("utf-8", CodeSetName(m_para.strCodeSet).c_str(), Text(value), ok);
    return ok ? TEValue(out) : value;
  };
  auto in = m_inputList.begin();
  auto idx = m_indexList.begin();
  // Walks both lists in step and stops at the first hit, looking at the input list first in each
  // round. A name that is third in the input list and second in the index list is therefore set in
  // the index list.
  while (in != m_inputList.end() || idx != m_indexList.end()) {
    if (in != m_inputList.end()) {
      if (in->strName == name) {
        in->value = convert(*in);
        break;
      }
      ++in;
    }
    if (idx != m_indexList.end()) {
      if (idx->strName == name) {
        idx->value = convert(*idx);
        break;
      }
      ++idx;
    }
  }
  // The full list is updated separately and without a break, so it also holds the index values
  // that were removed from m_inputList.
  for (InPutPara& e : m_allInputList) {
    if (e.strName == name) e.value = convert(e);
  }
}

void CAbstractSnmpOper::AddEndIndexPara(const char* name, const TEValue& value) {
  if (name == nullptr) return;
  for (InPutPara& e : m_endIndexList) {
    if (e.strName == name) {
      e.value = value;
      return;
    }
  }
}

// Empties the bindings, error status and rows while keeping target and parameters, so the
// operation can be sent again.
void CAbstractSnmpOper::ClearResult() {
  if (m_pPdu != nullptr) {
    m_pPdu->trim(m_pPdu->get_vb_count());
    m_pPdu->set_error_status(0);
  }
  m_VectorForResult.clear();
}

// Appends the index values to a column OID in list order. Mode 1 writes every string in its length
// form; mode 2 does so for all but the last entry, which is written without it. In other modes
// strings add nothing, while the remaining classes are not affected by the mode.
void CAbstractSnmpOper::AppendIndexOid(const std::list<InPutPara>& list, Oid& oid, int mode) {
  const size_t count = list.size();
  size_t position = 0;
  for (const InPutPara& e : list) {
    ++position;
    // An entry without a value adds nothing but has been counted, so "last" in mode 2 means last
    // in the list, not last with a value.
    if (!e.HasValue()) continue;
    if (IsNumberClass(e.iValueClass)) {
      // A sub-identifier has 32 bits, so larger numbers lose their upper half: 4294967298 is
      // written as 2.
      oid += static_cast<uint32_t>(UnsignedOf(e.value));
      continue;
    }
    const std::string text = Text(e.value);
    switch (e.iValueClass) {
      case VC_OCTETSTR: {
        std::string part;
        if (mode == 1) {
          part = OctetsToLengthOidText(text);
        } else if (mode == 2) {
          part = position == count ? OctetsToOidText(text) : OctetsToLengthOidText(text);
        }
        AppendOid(oid, OidOfText(part));
        break;
      }
      case VC_UDPADDRESS:
      case VC_IPX:
      case VC_GENADDRESS:
      case VC_OID: {
        Oid v = OidOfText(text);
        // A part of variable length needs its length in front when other indexes are present, or
        // the reader could not tell where it ends: 1.3.6 is written as 3.1.3.6. A single index
        // goes without it.
        if (e.iOidLength == -1 && count > 1) oid += static_cast<uint32_t>(v.len());
        AppendOid(oid, v);
        break;
      }
      case VC_IPADDRESS: {
        Oid v = text.size() < 16 ? OidOfText(text) : OidOfText(Ipv6ToOidText(text.c_str()));
        if (e.iOidLength == -1 && count > 1) oid += static_cast<uint32_t>(v.len());
        AppendOid(oid, v);
        break;
      }
      case VC_MACADDRESS:
        AppendOid(oid, OidOfText(MacToOidText(text.c_str())));
        break;
      default:
        break;
    }
  }
}

void CAbstractSnmpOper::AppendIndexToOid(Oid& oid, int mode) { AppendIndexOid(m_indexList, oid, mode); }
void CAbstractSnmpOper::AppendEndIndexToOid(Oid& oid, int mode) { AppendIndexOid(m_endIndexList, oid, mode); }

// The reverse of AppendIndexOid(): first settles how many sub-identifiers each index takes, then
// cuts the part of the response behind the column OID accordingly and adds one cell to the result
// column of the same name.
int CAbstractSnmpOper::SetIndexValueFromOid(const Oid& response, const Oid& column,
                                            std::vector<ResultColumn>& columns) {
  for (InPutPara& e : m_indexList) {
    // The settled length is written back into m_indexList, so the next row starts from it instead
    // of the configured -1.
    const int before = e.iOidLength;
    if (before == -1) {
      Plinth::Trace("[SetIndexValueFromOid]table:%s, type:%d, iOidLength==-1", e.strName.c_str(), e.iValueClass);
    }
    if (IsNumberClass(e.iValueClass)) {
      e.iOidLength = 1;
      continue;
    }
    switch (e.iValueClass) {
      case VC_UDPADDRESS:
      case VC_GENADDRESS:
        e.iOidLength = 4;
        break;
      case VC_IPADDRESS:
        // A variable length is kept here, which makes the loop below read the count from the OID.
        if (before != -1) e.iOidLength = e.iSyntax == IpV6Address_string ? 16 : 4;
        break;
      case VC_IPX:
        if (before == -1 || e.iSyntax != IpxAddress_string) e.iOidLength = 4;
        break;
      case VC_MACADDRESS:
        e.iOidLength = 6;
        break;
      default:
        break;
    }
  }
  // Has to be computed after the loop above, since that loop replaces -1 for several classes. With
  // a single variable index the length prefix may be absent.
  const bool implied = m_indexList.size() == 1 && m_indexList.front().iOidLength == -1;
  unsigned long pos = column.len();
  const unsigned long end = response.len();
  // Reads 0 beyond the end, so a response that is too short gives zeros and no access outside the
  // OID.
  auto at = [&](unsigned long i) -> uint32_t { return i < end ? response[i] : 0; };
  size_t n = 0;
  for (const InPutPara& e : m_indexList) {
    ++n;
    std::vector<uint32_t> ids;
    if (e.iOidLength == -1 && !implied) {
      uint32_t count = at(pos);
      ++pos;
      // The second condition bounds a count that is larger than what is left. For 2.97.98 the
      // count is 2 and the ids are 97 and 98, the text "ab".
      for (uint32_t k = 0; k < count && pos < end; ++k) ids.push_back(at(pos++));
    } else if (e.iOidLength == -1) {
      uint32_t first = at(pos);
      // Decides whether the first number is a length: in 2.97.98 two ids follow the 2, so it is
      // dropped; in 97.98 only one follows the 97, so both belong to the value. Testing pos
      // against end first keeps the unsigned subtraction from wrapping.
      if (pos < end && first == end - pos - 1) {
        ++pos;
        for (uint32_t k = 0; k < first && pos < end; ++k) ids.push_back(at(pos++));
      } else {
        while (pos < end) ids.push_back(at(pos++));
      }
    } else if (e.iOidLength == 0 && n == m_indexList.size()) {
      while (pos < end) ids.push_back(at(pos++));
    } else {
      // Takes exactly the fixed number of ids, filled up with zeros when the response ends early.
      for (int k = 0; k < e.iOidLength; ++k) ids.push_back(at(pos++));
    }
    // The ids were consumed above even if no column asks for this index, so the next index still
    // starts at the right place.
    for (ResultColumn& c : columns) {
      if (c.strName != e.strName) continue;
      TEValue v;  // an index without a value class gets a null value
      switch (e.iValueClass) {
        case VC_INT32:
          v = TEValue(static_cast<int>(ids.empty() ? 0 : ids[0]));
          break;
        case VC_UINT32:
        case VC_TIMETICKS:
        case VC_COUNTER32:
        case VC_GAUGE32:
          v = TEValue(static_cast<unsigned int>(ids.empty() ? 0 : ids[0]));
          break;
        case VC_COUNTER64:
          v = TEValue(static_cast<unsigned long long>(ids.empty() ? 0 : ids[0]));
          break;
        case VC_OCTETSTR: {
          char buf[1024];
          const errno_t err = memset_s(buf, sizeof buf, 0, sizeof buf);
          if (err != EOK) Plinth::Trace("memset_s failed at line 1454 errno: %d", err);
          // Strings from the index are cut at 1024 bytes. The length is passed on explicitly, so
          // zero bytes are kept.
          const size_t len = ids.size() < sizeof buf ? ids.size() : sizeof buf;
          for (size_t k = 0; k < len; ++k) buf[k] = static_cast<char>(ids[k] & 0xFF);
          v = TEValue(std::string(buf, len));
          break;
        }
        case VC_IPADDRESS: {
          if (ids.size() < 8) {
            std::string t;
            for (uint32_t id : ids) t += (t.empty() ? "" : ".") + std::to_string(id);
            v = TEValue(t);
          } else {
            std::string bytes;
            for (uint32_t id : ids) bytes.push_back(static_cast<char>(id & 0xFF));
            const IpAddress address{OctetStr(bytes)};
            v = TEValue(address.get_printable());
          }
          break;
        }
        case VC_MACADDRESS: {
          std::string t;
          char b[24];
          for (uint32_t id : ids) {
            // Two hex digits per id: 0, 26, 43 become "00:1a:2b".
            if (snprintf_s(b, sizeof b, sizeof b - 1, "%02lx", static_cast<unsigned long>(id)) < 0) {
              Plinth::Trace("snprintf_s failed");
              continue;
            }
            if (!t.empty()) t.push_back(':');
            t += b;
          }
          v = TEValue(t);
          break;
        }
        case VC_UDPADDRESS:
        case VC_IPX:
        case VC_GENADDRESS:
        case VC_OID: {
          std::string t;
          for (uint32_t id : ids) t += (t.empty() ? "" : ".") + std::to_string(id);
          v = TEValue(t);
          break;
        }
        default:
          break;
      }
      c.values.push_back(v);
      // Value and status are added together, because GetCellValue() needs both vectors to reach
      // the row.
      c.cellStatus.push_back(0);
      break;
    }
  }
  return 0;
}

// Reads a binding according to the class of the column. Signed and unsigned 32-bit classes fall
// back to 0 when the binding does not fit; timeticks, 64-bit counters and most address classes
// leave the passed value as it was.
void CAbstractSnmpOper::VbToValue(int valueClass, TEValue& value, const Vb& vb) {
  switch (valueClass) {
    case VC_INT32: {
      value = TEValue(0);
      long s = 0;
      unsigned long u = 0;
      // The signed reading is tried first and the unsigned one second, so a device that answers
      // with an unsigned type still gives a number. The unsigned classes below try them in the
      // opposite order.
      if (vb.get_value(s) == SNMP_CLASS_SUCCESS) {
        value = TEValue(static_cast<int>(s));
      } else if (vb.get_value(u) == SNMP_CLASS_SUCCESS) {
        value = TEValue(static_cast<unsigned long long>(u));
      }
      break;
    }
    case VC_UINT32:
    case VC_COUNTER32:
    case VC_GAUGE32: {
      value = TEValue(0);
      long s = 0;
      unsigned long u = 0;
      if (vb.get_value(u) == SNMP_CLASS_SUCCESS) {
        value = TEValue(static_cast<unsigned long long>(u));
      } else if (vb.get_value(s) == SNMP_CLASS_SUCCESS) {
        value = TEValue(static_cast<int>(s));
      }
      break;
    }
    case VC_OCTETSTR: {
      OctetStr s;
      bool read = vb.get_value(s) == SNMP_CLASS_SUCCESS;
      // The binding's length as the signed count the read is sized by: one
      // that does not fit leaves no room for the read.
      const int n = static_cast<int>(s.len());
      // Widened before adding 1 so that the largest int does not overflow. A length beyond the int
      // range turns negative and is refused.
      if (static_cast<long long>(n) + 1 < 1) {
        Plinth::Trace("case OCTECTSTR iVbLen invalid");
        read = false;
      }
      if (read) value = TEValue(s.bytes());
      if (n == 0 || !read) {
        Plinth::Trace("IP:%s table:%s oid:%s get empty string, %d,%d", m_para.strDevIP.c_str(), m_strTableName.c_str(),
                      vb.get_oid().get_printable().c_str(), n, read ? n : 0);
      }
      break;
    }
    case VC_TIMETICKS: {
      unsigned long u = 0;
      if (vb.get_value(u) == SNMP_CLASS_SUCCESS) value = TEValue(static_cast<unsigned long long>(u));
      break;
    }
    case VC_COUNTER64: {
      Counter64 c;
      if (vb.get_value(c) == SNMP_CLASS_SUCCESS) {
        // High word times 2^32 plus low word: 1 and 5 give 4294967301. A double holds whole
        // numbers exactly up to 2^53, so larger counters are rounded.
        value = TEValue(static_cast<double>(c.high()) * 4294967296.0 + static_cast<double>(c.low()));
      }
      break;
    }
    case VC_UDPADDRESS:
      ReadAddress<UdpAddress>(vb, value);
      break;
    case VC_IPADDRESS:
      ReadAddress<IpAddress>(vb, value);
      break;
    case VC_IPX:
      ReadAddress<IpxAddress>(vb, value);
      break;
    case VC_MACADDRESS:
      ReadAddress<MacAddress>(vb, value);
      break;
    case VC_GENADDRESS: {
      GenAddress g;
      // Writes an empty string on a mismatch, unlike the other address classes, which keep the old
      // value.
      value = TEValue(vb.get_value(g) == SNMP_CLASS_SUCCESS ? g.get_printable() : std::string());
      break;
    }
    case VC_OID: {
      Oid o;
      if (vb.get_value(o) == SNMP_CLASS_SUCCESS) value = TEValue(o.get_printable());
      break;
    }
    default:
      break;
  }
}

// The writing side of VbToValue(). Number text goes through SignedOf() or UnsignedOf(), so text
// that is no number is sent as 0, except for 64-bit counters, which are parsed strictly.
void CAbstractSnmpOper::ValueToVb(int valueClass, const TEValue& value, Vb& vb) {
  const std::string text = Text(value);
  switch (valueClass) {
    case VC_INT32:
      vb.set_value(SnmpInt32(static_cast<long>(SignedOf(value))));
      break;
    case VC_UINT32:
      vb.set_value(SnmpUInt32(static_cast<unsigned long>(UnsignedOf(value))));
      break;
    case VC_OCTETSTR:
      vb.set_value(OctetStr(text));
      break;
    case VC_TIMETICKS:
      vb.set_value(TimeTicks(static_cast<unsigned long>(UnsignedOf(value))));
      break;
    case VC_COUNTER32:
      vb.set_value(Counter32(static_cast<unsigned long>(UnsignedOf(value))));
      break;
    case VC_GAUGE32:
      vb.set_value(Gauge32(static_cast<unsigned long>(UnsignedOf(value))));
      break;
    case VC_COUNTER64: {
      long long n = 0;
      try {
        n = std::stoll(text);
      } catch (const std::exception& ex) {
        Plinth::Trace("COUNTER64 exception. std::exception.why: %s, %s", ex.what(), text.c_str());
        // stoll throws for text that is not a number or exceeds the signed 64-bit range; the
        // binding then carries null, not a made-up 0.
        vb.set_null();
        break;
      } catch (...) {
        Plinth::Trace("COUNTER64 exception. exception! %s", text.c_str());
        vb.set_null();
        break;
      }
      unsigned long long u = static_cast<unsigned long long>(n);
      // Splits the number into the two 32-bit halves that VbToValue() joins again: 4294967301
      // becomes 1 and 5.
      vb.set_value(Counter64(static_cast<unsigned long>(u >> 32), static_cast<unsigned long>(u & 0xFFFFFFFFull)));
      break;
    }
    case VC_UDPADDRESS:
      vb.set_value(UdpAddress(text.c_str()));
      break;
    case VC_IPADDRESS: {
      // The address object itself travels as an IpAddress (IPv4) or as an
      // OCTET STRING of its bytes (IPv6).
      IPV6Adderss a(text.c_str());
      // IPv6 goes out as an octet string only when m_servicFlow is 0; in other flows the address
      // object is sent for both families.
      if (!a.is_ipv6() || m_servicFlow != 0) {
        vb.set_value(a);
      } else {
        vb.set_value(OctetStr(Text(Ipv6TextToOctets(text))));
      }
      break;
    }
    case VC_IPX:
      vb.set_value(IpxSockAddress(text.c_str()));
      break;
    case VC_MACADDRESS:
      vb.set_value(MacAddress(text.c_str()));
      break;
    case VC_GENADDRESS:
      vb.set_value(GenAddress(text.c_str()));
      break;
    case VC_OID:
      vb.set_value(Oid(text.c_str()));
      break;
    default:
      break;
  }
}

// Answers 0 when the response lies under the requested OID, 103 when it is a v3 report, and -1 for
// any other OID, for instance when a walk has left the column.
int CAbstractSnmpOper::CheckAuthStatus(const Oid& response, const Oid& requested) {
  // Tested before the report prefixes, so a request for those counters themselves counts as a
  // normal answer.
  if (response.len() >= requested.len() && response.nCompare(requested.len(), requested) == 0) return 0;
  Plinth::Trace("[CheckAuthStatus]oCurrOid=%s, oOrigOid=%s", response.get_printable().c_str(),
                requested.get_printable().c_str());
  if (StartsWith(response, Oid(kUsmStats)) || StartsWith(response, Oid(kUnknownPduHandlers))) {
    Plinth::Trace("CheckAuthStatus error. reqId=%lu, port=%hu", m_pPdu != nullptr ? m_pPdu->get_request_id() : 0ul,
                  static_cast<unsigned short>(m_pTarget != nullptr ? m_pTarget->get_address().get_port() : 0));
    return 103;
  }
  return -1;
}

// Moves SNMP error statuses into two result ranges: 2 becomes 0x2120e362 and 18 becomes
// 0x2400002c. A timeout has its own code; 0 and the remaining values pass through unchanged.
int CAbstractSnmpOper::GetResult() {
  if (m_iStatus >= 1 && m_iStatus <= 5) return 0x2120e360 + m_iStatus;
  if (m_iStatus >= 6 && m_iStatus <= 18) return 0x24000020 + (m_iStatus - 6);
  if (m_iStatus == SNMP_CLASS_TIMEOUT) return kResultTimeout;
  return m_iStatus;
}

int CAbstractSnmpOper::GetRowCount() {
  if (m_VectorForResult.empty()) return 0;
  // The last column stands for all of them, so the methods that fill results have to keep the
  // columns equally long. The number stored by SetRowCount() is not used here.
  return static_cast<int>(m_VectorForResult.back().values.size());
}

int CAbstractSnmpOper::SetRowCount(int count) {
  m_iRowCount = count;
  return count;
}

bool CAbstractSnmpOper::GetRow(ZetoParaList& row, long rowIndex) {
  if (m_VectorForResult.empty() || rowIndex < 0 ||
      static_cast<size_t>(rowIndex) >= m_VectorForResult.back().values.size()) {
    return false;
  }
  for (const ResultColumn& c : m_VectorForResult) {
    // A column shorter than the last one is left out of the row, so a row may have fewer entries
    // than there are columns.
    if (static_cast<size_t>(rowIndex) >= c.values.size()) continue;
    TEValue v = c.values[static_cast<size_t>(rowIndex)];
    if (c.bIsCode) {
      bool ok = false;
      // The opposite direction of AddInputPara(): from the character set of the device to UTF-8,
      // keeping the raw value if that fails.
      std::string out = CodeConvert(CodeSetName(m_para.strCodeSet).c_str(), "utf-8", Text(v), ok);
      if (ok) v = TEValue(out);
    }
    row.Add(c.strName, static_cast<BasicValue>(v), false);
  }
  return true;
}

// Uses the first column with this name. Value and status are left untouched when the answer is
// false.
bool CAbstractSnmpOper::GetCellValue(const char* column, TEValue& value, int& status, long row) {
  if (column == nullptr) return false;
  for (const ResultColumn& c : m_VectorForResult) {
    if (c.strName != column) continue;
    // A row beyond the column answers false rather than reading past it.
    if (c.values.empty() || c.cellStatus.empty() || row < 0 || static_cast<size_t>(row) >= c.values.size() ||
        static_cast<size_t>(row) >= c.cellStatus.size()) {
      return false;
    }
    value = c.values[static_cast<size_t>(row)];
    if (c.bIsCode) {
      bool ok = false;
      std::string out = CodeConvert(CodeSetName(m_para.strCodeSet).c_str(), "utf-8", Text(value), ok);
      if (ok) value = TEValue(out);
    }
    status = c.cellStatus[static_cast<size_t>(row)];
    return true;
  }
  return false;
}

bool CAbstractSnmpOper::GetColInfo(std::vector<ColName>& cols) {
  if (m_VectorForResult.empty()) return false;
  for (const ResultColumn& c : m_VectorForResult) {
    ColName n;
    n.strName = c.strName;
    n.strOid = c.strOid;
    n.strSyntaxTypeName = c.strSyntaxTypeName;
    n.iValueClass = c.iValueClass;
    n.bIsCode = c.bIsCode;
    cols.push_back(n);
  }
  return true;
}

ResultColumn CAbstractSnmpOper::MakeColumn(const InPutPara& e, bool withOid) {
  ResultColumn c;
  c.strName = e.strName;
  if (withOid) c.strOid = e.strOid;
  c.strSyntaxTypeName = e.strSyntaxTypeName;
  c.iValueClass = e.iValueClass;
  c.bIsCode = e.bIsCode;
  return c;
}

// Splits the requested outputs: index columns go to the caller's list, since their values come
// from the OID, and the others become result columns. If the result was empty before, entry i of
// the returned vector belongs to column i.
std::vector<const InPutPara*> CAbstractSnmpOper::TakeOutputColumns(std::vector<ResultColumn>& indexColumns) {
  std::vector<const InPutPara*> asked;
  for (const InPutPara& e : m_outputList) {
    if (e.iNodeType == NODE_INDEX) {
      indexColumns.push_back(MakeColumn(e, false));
      continue;
    }
    m_VectorForResult.push_back(MakeColumn(e, false));
    // Points into m_outputList, so the returned pointers are valid until SetOutParaList() replaces
    // that list.
    asked.push_back(&e);
  }
  return asked;
}

// Adds a cell even when the binding could not be read, with a null or default value, so that the
// columns stay aligned by row.
void CAbstractSnmpOper::AddCell(ResultColumn& column, const Vb& vb) {
  TEValue v;
  VbToValue(column.iValueClass, v, vb);
  column.values.push_back(v);
  column.cellStatus.push_back(0);
}

// Makes the process forget the engine of a device, so stale boot and time values no longer stand
// in the way of v3 requests. A temporary session is used to learn the engine id. The result is -10
// when that session cannot be created and 0 otherwise; failures in later steps are only traced.
int CAbstractSnmpOper::RemoveEngineID(const UdpAddress& device) {
  Plinth::Trace("[RemoveEngineID] Reset boottime, Ip:port is %s", device.get_printable().c_str());
  int status = 0;
  Snmp* s = Plinth::CreateSnmpObj(status, false);
  if (s == nullptr) {
    Plinth::Trace("[RemoveEngineID] It is failed to create snmp point!");
    return -10;
  }
  OctetStr engine;
  if (ZETOGetEngineID(device, engine, s) == SNMP_CLASS_SUCCESS) {
    v3MP* mp = v3MP::instance();
    if (mp == nullptr) {
      Plinth::Trace("[RemoveEngineID] the pv3MP is null!");
    } else if (mp->get_usm() == nullptr) {
      Plinth::Trace("[RemoveEngineID] the pUsm is null!");
    } else {
      // The security model and the message processor each keep their own entry for the engine, so
      // both are cleared; a failure in the first does not stop the second.
      int rc = mp->get_usm()->remove_engine_id(engine);
      if (rc != SNMPv3_USM_OK) {
        Plinth::Trace("[RemoveEngineID] failed to v3MP::get_usm()->remove_engine_id, errCode = %d", rc);
      }
      rc = mp->remove_engine_id(engine);
      if (rc != SNMPv3_MP_OK) Plinth::Trace("[RemoveEngineID] failed to remove engine id retCode = %d", rc);
    }
  } else {
    Plinth::Trace("[RemoveEngineID] ZETOGetEngineID failed!");
  }
  // The branches above only trace and do not return, so each of them reaches this release of the
  // temporary session.
  delete s;
  return 0;
}

// Sends nothing and reports 0 for any argument.
int CISnmpDataHandle::SendSnmpRequest(int) { return 0; }

}  // namespace UFSNMP
