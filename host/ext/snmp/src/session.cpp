// Sessions on net-snmp's message coder: the session owns its UDP socket and
// request ids; net-snmp builds and parses the v1/v2c messages.
// net-snmp wants its configuration header first.
#include <net-snmp/net-snmp-config.h>
// The rest of net-snmp after it.
#include <net-snmp/net-snmp-includes.h>
// The message coder's own entry points.
#include <net-snmp/library/snmp_impl.h>
// System headers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "snmp_pp/uxsnmp.h"

namespace {

const size_t kMaxMessage = 65507;

struct PduFree {
  void operator()(netsnmp_pdu* p) const { snmp_free_pdu(p); }
};
typedef std::unique_ptr<netsnmp_pdu, PduFree> PduPtr;

std::vector<oid> ToNetsnmp(const Oid& o) { return std::vector<oid>(o.ids().begin(), o.ids().end()); }

Oid FromNetsnmp(const oid* ids, size_t len) {
  std::vector<uint32_t> v(ids, ids + len);
  return Oid(v.data(), v.size());
}

// Adds the binding to a set request: false for a value the coder cannot send.
bool AddSetValue(netsnmp_pdu* p, const Vb& vb) {
  std::vector<oid> name = ToNetsnmp(vb.get_oid());
  const SnmpSyntax* v = vb.get_value();
  int syntax = vb.get_syntax();
  if (v == nullptr) return snmp_add_null_var(p, name.data(), name.size()) != nullptr;
  switch (syntax) {
    case sNMP_SYNTAX_INT32: {
      long x = static_cast<const SnmpInt32&>(*v);
      return snmp_pdu_add_variable(p, name.data(), name.size(), ASN_INTEGER, &x, sizeof x) != nullptr;
    }
    case sNMP_SYNTAX_UINT32:
    case sNMP_SYNTAX_CNTR32:
    case sNMP_SYNTAX_TIMETICKS: {
      u_long x = static_cast<const SnmpUInt32&>(*v);
      return snmp_pdu_add_variable(p, name.data(), name.size(), static_cast<u_char>(syntax), &x, sizeof x) != nullptr;
    }
    case sNMP_SYNTAX_CNTR64: {
      const Counter64& c = static_cast<const Counter64&>(*v);
      struct counter64 x;
      x.high = c.high();
      x.low = c.low();
      return snmp_pdu_add_variable(p, name.data(), name.size(), ASN_COUNTER64, &x, sizeof x) != nullptr;
    }
    case sNMP_SYNTAX_OCTETS:
    case sNMP_SYNTAX_OPAQUE: {
      const OctetStr& s = static_cast<const OctetStr&>(*v);
      return snmp_pdu_add_variable(p, name.data(), name.size(), static_cast<u_char>(syntax), s.data(), s.len()) !=
             nullptr;
    }
    case sNMP_SYNTAX_OID: {
      std::vector<oid> value = ToNetsnmp(static_cast<const Oid&>(*v));
      return snmp_pdu_add_variable(p, name.data(), name.size(), ASN_OBJECT_ID, value.data(),
                                   value.size() * sizeof(oid)) != nullptr;
    }
    case sNMP_SYNTAX_IPADDR: {
      const IpAddress& ip = static_cast<const IpAddress&>(*v);
      in_addr a;
      if (ip.is_ipv6() || inet_pton(AF_INET, ip.get_printable().c_str(), &a) != 1) return false;
      return snmp_pdu_add_variable(p, name.data(), name.size(), ASN_IPADDRESS, &a, 4) != nullptr;
    }
    default:
      return false;
  }
}

void ToVb(const netsnmp_variable_list* v, Vb& vb) {
  vb.set_oid(FromNetsnmp(v->name, v->name_length));
  switch (v->type) {
    case ASN_INTEGER:
      vb.set_value(SnmpInt32(*v->val.integer));
      break;
    case ASN_OCTET_STR:
      vb.set_value(OctetStr(v->val.string, v->val_len));
      break;
    case ASN_OPAQUE: {
      OctetStr s(v->val.string, v->val_len);
      vb.set_value(s);
      break;
    }
    case ASN_OBJECT_ID:
      vb.set_value(FromNetsnmp(v->val.objid, v->val_len / sizeof(oid)));
      break;
    case ASN_IPADDRESS: {
      char text[INET_ADDRSTRLEN] = "";
      if (v->val_len == 4) inet_ntop(AF_INET, v->val.string, text, sizeof text);
      vb.set_value(IpAddress(text));
      break;
    }
    case ASN_COUNTER:
      vb.set_value(Counter32(static_cast<unsigned long>(*v->val.integer)));
      break;
    case ASN_GAUGE:
      vb.set_value(Gauge32(static_cast<unsigned long>(*v->val.integer)));
      break;
    case ASN_TIMETICKS:
      vb.set_value(TimeTicks(static_cast<unsigned long>(*v->val.integer)));
      break;
    case ASN_COUNTER64:
      vb.set_value(Counter64(v->val.counter64->high, v->val.counter64->low));
      break;
    case SNMP_NOSUCHOBJECT:
    case SNMP_NOSUCHINSTANCE:
    case SNMP_ENDOFMIBVIEW:
      vb.set_exception(v->type);
      break;
    default:
      vb.set_null();
      break;
  }
}

// The target's address for a socket of the session's family.
bool TargetAddress(const SnmpTarget& target, bool ipv6, sockaddr_storage& out, socklen_t& len) {
  const UdpAddress& a = target.get_address();
  std::memset(&out, 0, sizeof out);
  if (!a.valid()) return false;
  if (!ipv6) {
    if (a.is_ipv6()) return false;
    sockaddr_in* s = reinterpret_cast<sockaddr_in*>(&out);
    s->sin_family = AF_INET;
    s->sin_port = htons(a.get_port());
    if (inet_pton(AF_INET, a.ip().c_str(), &s->sin_addr) != 1) return false;
    len = sizeof *s;
    return true;
  }
  sockaddr_in6* s = reinterpret_cast<sockaddr_in6*>(&out);
  s->sin6_family = AF_INET6;
  s->sin6_port = htons(a.get_port());
  std::string ip = a.is_ipv6() ? a.ip() : "::ffff:" + a.ip();
  if (inet_pton(AF_INET6, ip.c_str(), &s->sin6_addr) != 1) return false;
  len = sizeof *s;
  return true;
}

bool SameSender(const sockaddr_storage& a, const sockaddr_storage& b) {
  if (a.ss_family != b.ss_family) return false;
  if (a.ss_family == AF_INET) {
    const sockaddr_in& x = reinterpret_cast<const sockaddr_in&>(a);
    const sockaddr_in& y = reinterpret_cast<const sockaddr_in&>(b);
    return x.sin_port == y.sin_port && x.sin_addr.s_addr == y.sin_addr.s_addr;
  }
  const sockaddr_in6& x = reinterpret_cast<const sockaddr_in6&>(a);
  const sockaddr_in6& y = reinterpret_cast<const sockaddr_in6&>(b);
  return x.sin6_port == y.sin6_port && std::memcmp(&x.sin6_addr, &y.sin6_addr, sizeof x.sin6_addr) == 0;
}

}  // namespace

Snmp::Snmp(int& status, unsigned short localPort, bool ipv6) : m_bIpv6(ipv6) {
  m_socket = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (m_socket < 0) {
    status = SNMP_CLASS_TL_FAILED;
    return;
  }
  int rc;
  if (ipv6) {
    int off = 0;
    setsockopt(m_socket, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(localPort);
    a.sin6_addr = in6addr_any;
    rc = ::bind(m_socket, reinterpret_cast<sockaddr*>(&a), sizeof a);
  } else {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(localPort);
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    rc = ::bind(m_socket, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  if (rc != 0) {
    status = errno == EADDRINUSE ? SNMP_CLASS_TL_IN_USE : SNMP_CLASS_TL_FAILED;
    ::close(m_socket);
    m_socket = -1;
    return;
  }
  status = SNMP_CLASS_SUCCESS;
}

Snmp::~Snmp() {
  if (m_socket >= 0) ::close(m_socket);
}

unsigned long Snmp::MyMakeReqId() {
  ++m_ulCurrentReqId;
  if (m_ulCurrentReqId > 0x7FFFFFFFul || m_ulCurrentReqId == 0) {
    m_ulCurrentReqId = 1;
    ++m_uReqIdWraps;
  }
  return m_ulCurrentReqId;
}

unsigned short Snmp::get_local_port() const {
  if (m_socket < 0) return 0;
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  if (getsockname(m_socket, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
  if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in&>(a).sin_port);
  return ntohs(reinterpret_cast<sockaddr_in6&>(a).sin6_port);
}

int Snmp::get(Pdu& pdu, const SnmpTarget& target) { return request(SNMP_MSG_GET, pdu, target, 0, 0); }
int Snmp::get_next(Pdu& pdu, const SnmpTarget& target) { return request(SNMP_MSG_GETNEXT, pdu, target, 0, 0); }
int Snmp::set(Pdu& pdu, const SnmpTarget& target) { return request(SNMP_MSG_SET, pdu, target, 0, 0); }
int Snmp::get_bulk(Pdu& pdu, const SnmpTarget& target, int nonRepeaters, int maxRepetitions) {
  if (target.get_version() == version1) return request(SNMP_MSG_GETNEXT, pdu, target, 0, 0);
  return request(SNMP_MSG_GETBULK, pdu, target, nonRepeaters, maxRepetitions);
}

int Snmp::request(int type, Pdu& pdu, const SnmpTarget& target, int nonRepeaters, int maxRepetitions) {
  if (m_socket < 0) return SNMP_CLASS_TL_FAILED;
  sockaddr_storage to;
  socklen_t toLen = 0;
  if (!target.valid() || !TargetAddress(target, m_bIpv6, to, toLen)) return SNMP_CLASS_INVALID_TARGET;
  const CTarget* ct = dynamic_cast<const CTarget*>(&target);
  if (ct == nullptr) return SNMP_CLASS_INVALID_TARGET;
  const OctetStr& community = type == SNMP_MSG_SET ? ct->get_writecommunity() : ct->get_readcommunity();
  if (pdu.get_vb_count() == 0) return SNMP_CLASS_INVALID_PDU;

  PduPtr p(snmp_pdu_create(type));
  if (!p) return SNMP_CLASS_RESOURCE_UNAVAIL;
  p->version = target.get_version() == version2c ? SNMP_VERSION_2c : SNMP_VERSION_1;
  const unsigned long reqId = MyMakeReqId();
  p->reqid = static_cast<long>(reqId);
  if (type == SNMP_MSG_GETBULK) {
    p->non_repeaters = nonRepeaters;
    p->max_repetitions = maxRepetitions;
  }
  for (int i = 0; i < pdu.get_vb_count(); ++i) {
    const Vb& vb = pdu[i];
    if (!vb.get_oid().valid()) return SNMP_CLASS_INVALID_OID;
    if (type == SNMP_MSG_SET) {
      if (!AddSetValue(p.get(), vb)) return SNMP_CLASS_INVALID_PDU;
    } else {
      std::vector<oid> name = ToNetsnmp(vb.get_oid());
      if (snmp_add_null_var(p.get(), name.data(), name.size()) == nullptr) return SNMP_CLASS_INVALID_PDU;
    }
  }

  std::vector<u_char> body(kMaxMessage);
  size_t left = body.size();
  u_char* end = snmp_pdu_build(p.get(), body.data(), &left);
  if (end == nullptr) return SNMP_CLASS_INVALID_PDU;
  size_t bodyLen = static_cast<size_t>(end - body.data());
  std::vector<u_char> msg(kMaxMessage + 512);
  std::vector<u_char> comm(community.data(), community.data() + community.len());
  comm.push_back(0);
  size_t commLen = community.len();
  long version = p->version;
  size_t msgLeft = msg.size();
  u_char* cp = snmp_comstr_build(msg.data(), &msgLeft, comm.data(), &commLen, &version, bodyLen);
  if (cp == nullptr || msgLeft < bodyLen) return SNMP_CLASS_INVALID_PDU;
  std::memcpy(cp, body.data(), bodyLen);
  size_t msgLen = static_cast<size_t>(cp - msg.data()) + bodyLen;

  std::vector<u_char> in(kMaxMessage);
  for (int attempt = 0; attempt <= target.get_retry(); ++attempt) {
    if (::sendto(m_socket, msg.data(), msgLen, 0, reinterpret_cast<sockaddr*>(&to), toLen) < 0) {
      return SNMP_CLASS_TL_FAILED;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(target.get_timeout() * 10);
    for (;;) {
      auto now = std::chrono::steady_clock::now();
      if (now >= deadline) break;
      int waitMs = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count());
      pollfd pfd{m_socket, POLLIN, 0};
      int ready = ::poll(&pfd, 1, waitMs < 1 ? 1 : waitMs);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      sockaddr_storage from{};
      socklen_t fromLen = sizeof from;
      ssize_t n = ::recvfrom(m_socket, in.data(), in.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
      if (n <= 0 || !SameSender(from, to)) continue;
      size_t len = static_cast<size_t>(n);
      u_char rcomm[256];
      size_t rcommLen = sizeof rcomm;
      long rversion = 0;
      u_char* data = snmp_comstr_parse(in.data(), &len, rcomm, &rcommLen, &rversion);
      if (data == nullptr) continue;
      PduPtr r(snmp_pdu_create(SNMP_MSG_RESPONSE));
      if (!r) return SNMP_CLASS_RESOURCE_UNAVAIL;
      r->version = rversion;
      if (snmp_pdu_parse(r.get(), data, &len) != SNMPERR_SUCCESS) continue;
      if (r->command != SNMP_MSG_RESPONSE || static_cast<unsigned long>(r->reqid) != reqId) continue;
      Pdu answer;
      for (netsnmp_variable_list* v = r->variables; v != nullptr; v = v->next_variable) {
        Vb vb;
        ToVb(v, vb);
        answer += vb;
      }
      answer.set_request_id(reqId);
      answer.set_type(sNMP_PDU_RESPONSE);
      answer.set_error_status(static_cast<int>(r->errstat));
      answer.set_error_index(static_cast<int>(r->errindex));
      pdu = answer;
      return r->errstat != 0 ? static_cast<int>(r->errstat) : SNMP_CLASS_SUCCESS;
    }
  }
  pdu.set_request_id(reqId);
  return SNMP_CLASS_TIMEOUT;
}

const char* Snmp::error_msg(int status) {
  switch (status) {
    case SNMP_CLASS_SUCCESS:
      return "Success";
    case SNMP_CLASS_ERROR:
      return "SNMP: General Error";
    case SNMP_CLASS_RESOURCE_UNAVAIL:
      return "SNMP: Cannot Allocate Memory";
    case SNMP_CLASS_INTERNAL_ERROR:
      return "SNMP: Internal Error";
    case SNMP_CLASS_TIMEOUT:
      return "SNMP: Timeout";
    case SNMP_CLASS_INVALID:
      return "SNMP: Invalid Value";
    case SNMP_CLASS_INVALID_PDU:
      return "SNMP: Invalid Pdu";
    case SNMP_CLASS_TL_FAILED:
      return "SNMP: Transport failed";
    case SNMP_CLASS_TL_IN_USE:
      return "SNMP: Transport is in use";
    case SNMP_CLASS_INVALID_TARGET:
      return "SNMP: Invalid Target";
    case SNMP_CLASS_INVALID_OID:
      return "SNMP: Invalid Object Identifier";
    case 1:
      return "SNMP: Response PDU Too Big";
    case 2:
      return "SNMP: Variable does not exist";
    case 3:
      return "SNMP: Cannot modify variable: Bad Value";
    case 4:
      return "SNMP: Cannot modify object, Read Only";
    case 5:
      return "SNMP: Cannot perform operation, General Error";
    case 6:
      return "SNMP: Cannot access variable, No Access";
    case 7:
      return "SNMP: Cannot create or modify variable, Wrong Type";
    case 8:
      return "SNMP: Cannot create or set variable, Wrong Length";
    case 9:
      return "SNMP: Cannot create or set variable, Wrong Encoding";
    case 10:
      return "SNMP: Cannot create or set variable, Wrong Value";
    case 11:
      return "SNMP: Cannot create variable, Creation Not Allowed";
    case 12:
      return "SNMP: Cannot create or set variable, Inconsistent Value";
    case 13:
      return "SNMP: Cannot create or set variable, Resource Unavailable";
    case 14:
      return "SNMP: Cannot create or set variable, Commit Failed";
    case 15:
      return "SNMP: Cannot create or set variable, Undo Failed";
    case 16:
      return "SNMP: Cannot perform operation, Authorization Error";
    case 17:
      return "SNMP: Cannot create or set variable, Not Writable";
    case 18:
      return "SNMP: Cannot create variable, Inconsistent Name";
    default:
      return "SNMP: Unknown error code";
  }
}
