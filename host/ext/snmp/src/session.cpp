// Sessions on net-snmp's message coder: the session owns its UDP socket and
// request ids; net-snmp builds and parses the v1/v2c messages.
// net-snmp wants its configuration header first.
#include <net-snmp/net-snmp-config.h>
// The rest of net-snmp after it.
#include <net-snmp/net-snmp-includes.h>
// The message coder's own entry points.
#include <net-snmp/library/snmp_impl.h>
// The user-based security model's user list (SNMPv3 messages).
#include <net-snmp/library/lcd_time.h>
#include <net-snmp/library/snmpusm.h>
// System headers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <vector>

#include "snmp_pp/usm_v3.h"
#include "snmp_pp/uxsnmp.h"
#include "securec.h"

namespace {

// The largest UDP payload over IPv4: 65535 less 20 bytes of IP header and 8 of UDP header.
const size_t kMaxMessage = 65507;

struct PduFree {
  void operator()(netsnmp_pdu* p) const { snmp_free_pdu(p); }
};
// Owns a net-snmp pdu, so the many early returns in request free it together with its bindings.
typedef std::unique_ptr<netsnmp_pdu, PduFree> PduPtr;

std::vector<oid> ToNetsnmp(const Oid& o) { return std::vector<oid>(o.ids().begin(), o.ids().end()); }

// Copies the ids into the 32-bit form Oid uses, so the result outlives the net-snmp pdu it was
// read from.
Oid FromNetsnmp(const oid* ids, size_t len) {
  std::vector<uint32_t> v(ids, ids + len);
  return Oid(v.data(), v.size());
}

// Adds the binding to a set request: false for a value the coder cannot send.
bool AddSetValue(netsnmp_pdu* p, const Vb& vb) {
  std::vector<oid> name = ToNetsnmp(vb.get_oid());
  const SnmpSyntax* v = vb.get_value();
  int syntax = vb.get_syntax();
  // Vb holds no value after set_null or set_exception, and both kinds go out as a null binding.
  if (v == nullptr) return snmp_add_null_var(p, name.data(), name.size()) != nullptr;
  switch (syntax) {
    case sNMP_SYNTAX_INT32: {
      // The static casts here rely on syntax and class agreeing. Vb::set_value keeps them in step,
      // because it takes the syntax from the value it stores.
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
      // net-snmp takes a 64-bit counter as two 32-bit halves, not as one integer.
      struct counter64 x;
      x.high = c.high();
      x.low = c.low();
      return snmp_pdu_add_variable(p, name.data(), name.size(), ASN_COUNTER64, &x, sizeof x) != nullptr;
    }
    case sNMP_SYNTAX_OCTETS:
    case sNMP_SYNTAX_OPAQUE: {
      // An OctetStr, or an address carried as the bytes of an OCTET STRING;
      // an invalid address is not sent.
      std::string bytes;
      if (const OctetStr* s = dynamic_cast<const OctetStr*>(v)) {
        bytes = s->bytes();
      } else if (const Address* a = dynamic_cast<const Address*>(v)) {
        if (!a->valid()) return false;
        bytes = a->get_octets();
      } else {
        return false;
      }
      return snmp_pdu_add_variable(p, name.data(), name.size(), static_cast<u_char>(syntax),
                                   reinterpret_cast<const u_char*>(bytes.data()), bytes.size()) != nullptr;
    }
    case sNMP_SYNTAX_OID: {
      const Oid* o = dynamic_cast<const Oid*>(v);
      if (o == nullptr) return false;
      std::vector<oid> value = ToNetsnmp(*o);
      // The length is counted in bytes, not in sub-identifiers, hence the factor sizeof(oid). ToVb
      // divides by it on the way back.
      return snmp_pdu_add_variable(p, name.data(), name.size(), ASN_OBJECT_ID, value.data(),
                                   value.size() * sizeof(oid)) != nullptr;
    }
    case sNMP_SYNTAX_IPADDR: {
      // Only an IPv4 address fits an IpAddress.
      const Address* a = dynamic_cast<const Address*>(v);
      if (a == nullptr || !a->valid()) return false;
      std::string bytes = a->get_octets();
      if (bytes.size() != 4) return false;
      return snmp_pdu_add_variable(p, name.data(), name.size(), ASN_IPADDRESS,
                                   reinterpret_cast<const u_char*>(bytes.data()), 4) != nullptr;
    }
    default:
      return false;
  }
}

// Copies one received binding into vb. Nothing in vb points into the net-snmp list afterwards, so
// the pdu may be freed at once.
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
      // With a length other than 4, text stays empty and the binding gets an IpAddress that is not
      // valid.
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
      // Exceptions are kept apart from null, so the caller can tell the end of a walk
      // (endOfMibView) from an empty value through get_exception_status.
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
    // An IPv4 socket cannot send to an IPv6 address, so such a target is refused here.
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

// Compares family, port and address, and nothing else, since other parts of the structures may
// differ. Datagrams from another host or port are ignored by the receive loops that use this.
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

// The answer of a received PDU: its variables, the request id, the type and
// its error status and index.
Pdu AnswerOf(const netsnmp_pdu& r, unsigned long reqId, unsigned short type) {
  Pdu answer;
  for (const netsnmp_variable_list* v = r.variables; v != nullptr; v = v->next_variable) {
    Vb vb;
    ToVb(v, vb);
    answer += vb;
  }
  // The request id comes from the caller, not from r, so the answer carries the id that this
  // session handed out.
  answer.set_request_id(reqId);
  answer.set_type(type);
  answer.set_error_status(static_cast<int>(r.errstat));
  answer.set_error_index(static_cast<int>(r.errindex));
  return answer;
}

}  // namespace

// A failure is reported through status alone. The object still exists with m_socket at -1, and its
// requests then give SNMP_CLASS_TL_FAILED.
Snmp::Snmp(int& status, unsigned short localPort, bool ipv6) : m_bIpv6(ipv6) {
  m_socket = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (m_socket < 0) {
    status = SNMP_CLASS_TL_FAILED;
    return;
  }
  int rc;
  if (ipv6) {
    int off = 0;
    // Lets the IPv6 socket carry IPv4 traffic as well, which the mapped addresses built by
    // TargetAddress depend on.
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
    // errno is read before close, which could overwrite it.
    status = errno == EADDRINUSE ? SNMP_CLASS_TL_IN_USE : SNMP_CLASS_TL_FAILED;
    ::close(m_socket);
    m_socket = -1;
    return;
  }
  status = SNMP_CLASS_SUCCESS;
}

Snmp::~Snmp() {
  // The v3 session goes first, because its transport still refers to the socket. V3Close leaves
  // the descriptor open, so it is closed here, once.
  closeV3();
  if (m_socket >= 0) ::close(m_socket);
}

unsigned long Snmp::MyMakeReqId() {
  // Counts up before returning, so the first id after the start value of 1000 is 1001. A subclass
  // that wants a given id sets the counter to one less.
  ++m_ulCurrentReqId;
  // Ids stay within 1 to 0x7FFFFFFF, the positive range of a signed 32-bit integer: after
  // 2147483647 comes 1. The test for 0 covers an unsigned long that has itself wrapped.
  if (m_ulCurrentReqId > 0x7FFFFFFFul || m_ulCurrentReqId == 0) {
    m_ulCurrentReqId = 1;
    ++m_uReqIdWraps;
  }
  return m_ulCurrentReqId;
}

unsigned short Snmp::get_local_port() const {
  if (m_socket < 0) return 0;
  // Asks the system and not the constructor's argument, since port 0 there means that the system
  // picked one.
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
  // SNMPv1 has no bulk request, so a single get-next is sent and both counts are dropped. The
  // caller then gets at most one successor for each binding.
  if (target.get_version() == version1) return request(SNMP_MSG_GETNEXT, pdu, target, 0, 0);
  return request(SNMP_MSG_GETBULK, pdu, target, nonRepeaters, maxRepetitions);
}

// The common path of get, get_next, get_bulk and set. It hands v3 targets to requestV3; for the
// others it builds the message once, sends it up to retry + 1 times and waits for a matching
// answer. On an error or a time-out the caller's bindings are kept; an answer replaces the whole
// pdu.
int Snmp::request(int type, Pdu& pdu, const SnmpTarget& target, int nonRepeaters, int maxRepetitions) {
  if (m_socket < 0) return SNMP_CLASS_TL_FAILED;
  // Must come before the CTarget test: a v3 target is served by a user and keys, not by a
  // community.
  if (const UTarget* ut = dynamic_cast<const UTarget*>(&target)) {
    return requestV3(type, pdu, *ut, nonRepeaters, maxRepetitions);
  }
  sockaddr_storage to;
  socklen_t toLen = 0;
  if (!target.valid() || !TargetAddress(target, m_bIpv6, to, toLen)) return SNMP_CLASS_INVALID_TARGET;
  const CTarget* ct = dynamic_cast<const CTarget*>(&target);
  if (ct == nullptr) return SNMP_CLASS_INVALID_TARGET;
  // A set uses the write community, every other request the read community.
  const OctetStr& community = type == SNMP_MSG_SET ? ct->get_writecommunity() : ct->get_readcommunity();
  if (pdu.get_vb_count() == 0) return SNMP_CLASS_INVALID_PDU;

  PduPtr p(snmp_pdu_create(type));
  if (!p) return SNMP_CLASS_RESOURCE_UNAVAIL;
  p->version = target.get_version() == version2c ? SNMP_VERSION_2c : SNMP_VERSION_1;
  const unsigned long reqId = MyMakeReqId();
  p->reqid = static_cast<long>(reqId);
  // net-snmp keeps these two counts in the same fields as the error status and index, so they are
  // set for a bulk request only.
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
      // Reads send names with null values, whatever value the caller's binding still holds.
      std::vector<oid> name = ToNetsnmp(vb.get_oid());
      if (snmp_add_null_var(p.get(), name.data(), name.size()) == nullptr) return SNMP_CLASS_INVALID_PDU;
    }
  }

  // The body is built first, because the message header in front of it has to state the body's
  // length.
  std::vector<u_char> body(kMaxMessage);
  size_t left = body.size();
  u_char* end = snmp_pdu_build(p.get(), body.data(), &left);
  if (end == nullptr) return SNMP_CLASS_INVALID_PDU;
  // snmp_pdu_build returns the position after the last byte written, so the difference is the
  // length of the body.
  size_t bodyLen = static_cast<size_t>(end - body.data());
  std::vector<u_char> msg(kMaxMessage + 512);
  std::vector<u_char> comm(community.data(), community.data() + community.len());
  // The extra zero gives the coder a real buffer even for an empty community. commLen does not
  // count it, so it is not sent.
  comm.push_back(0);
  size_t commLen = community.len();
  long version = p->version;
  size_t msgLeft = msg.size();
  u_char* cp = snmp_comstr_build(msg.data(), &msgLeft, comm.data(), &commLen, &version, bodyLen);
  // cp is where the header ends. The room that is left must hold the body before it is copied
  // there.
  if (cp == nullptr || msgLeft < bodyLen) return SNMP_CLASS_INVALID_PDU;
  std::memcpy(cp, body.data(), bodyLen);
  size_t msgLen = static_cast<size_t>(cp - msg.data()) + bodyLen;

  std::vector<u_char> in(kMaxMessage);
  // A retry count of 0 still sends once. Each try sends the same bytes with the same request id,
  // so a late answer to an earlier try is accepted during a later one.
  for (int attempt = 0; attempt <= target.get_retry(); ++attempt) {
    if (::sendto(m_socket, msg.data(), msgLen, 0, reinterpret_cast<sockaddr*>(&to), toLen) < 0) {
      return SNMP_CLASS_TL_FAILED;
    }
    // The target's time-out is in hundredths of a second: 100 gives 1000 milliseconds. The steady
    // clock keeps the wait unaffected by changes to the system time.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(target.get_timeout() * 10);
    for (;;) {
      auto now = std::chrono::steady_clock::now();
      if (now >= deadline) break;
      // Rounded up, and a poll that ends early goes round again: each try
      // waits the whole time-out.
      const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now).count();
      // With 1200 microseconds left, (1200 + 999) / 1000 gives 2 ms. Plain division would give 1
      // and wake too early.
      const int waitMs = static_cast<int>((left + 999) / 1000);
      pollfd pfd{m_socket, POLLIN, 0};
      int ready = ::poll(&pfd, 1, waitMs < 1 ? 1 : waitMs);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) break;
      if (ready == 0) continue;
      sockaddr_storage from{};
      socklen_t fromLen = sizeof from;
      ssize_t n = ::recvfrom(m_socket, in.data(), in.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
      // An empty or failed read or a stranger's datagram does not end the try. The loop goes on
      // with the time that remains before the same deadline.
      if (n <= 0 || !SameSender(from, to)) continue;
      size_t len = static_cast<size_t>(n);
      u_char rcomm[256];
      size_t rcommLen = sizeof rcomm;
      long rversion = 0;
      // Strips the message header: data then points at the pdu, and len is what remains for
      // snmp_pdu_parse.
      u_char* data = snmp_comstr_parse(in.data(), &len, rcomm, &rcommLen, &rversion);
      if (data == nullptr) continue;
      PduPtr r(snmp_pdu_create(SNMP_MSG_RESPONSE));
      if (!r) return SNMP_CLASS_RESOURCE_UNAVAIL;
      r->version = rversion;
      if (snmp_pdu_parse(r.get(), data, &len) != SNMPERR_SUCCESS) continue;
      // Skips answers to earlier requests of this session that arrive late, since their id
      // differs.
      if (r->command != SNMP_MSG_RESPONSE || static_cast<unsigned long>(r->reqid) != reqId) continue;
      pdu = AnswerOf(*r, reqId, sNMP_PDU_RESPONSE);
      // The pdu is filled even when the agent reports an error, so the caller can read the error
      // index as well.
      return r->errstat != 0 ? static_cast<int>(r->errstat) : SNMP_CLASS_SUCCESS;
    }
  }
  // No answer came on any try. The pdu keeps the caller's bindings and gets the id that was used.
  pdu.set_request_id(reqId);
  return SNMP_CLASS_TIMEOUT;
}

// Covers both ranges that the requests return: the library's own SNMP_CLASS_* codes and the
// agent's error statuses 1 to 18. The texts are literals, so the caller must not free them.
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

// ---------------------------------------------------------------------------
// SNMPv3. net-snmp's message processing and user-based security model build,
// authenticate, encrypt and check the messages; they travel over this
// session's own socket through a transport whose send and receive use it.
// net-snmp keeps its users in one process-wide list, so every v3 exchange
// runs under one mutex.

namespace {

// Guards net-snmp's user list and the time data it keeps for each engine. It is not recursive:
// code that holds it must not call closeV3 or remove_engine_id.
std::mutex g_v3Mutex;

// Runs once per process, however many sessions there are. Callers do this before they take
// g_v3Mutex. The options keep net-snmp from reading or writing files of its own, so users come
// only from the code here.
void InitV3Library() {
  static std::once_flag once;
  std::call_once(once, [] {
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_LOAD_HOST_FILES, 1);
    netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_APPTYPE, "tolvasnmp");
    init_snmpv3("tolvasnmp");
    // No configuration is read, so these two events are raised by hand for the set-up steps that
    // net-snmp ties to the end of that reading.
    snmp_call_callbacks(SNMP_CALLBACK_LIBRARY, SNMP_CALLBACK_POST_PREMIB_READ_CONFIG, nullptr);
    snmp_call_callbacks(SNMP_CALLBACK_LIBRARY, SNMP_CALLBACK_POST_READ_CONFIG, nullptr);
  });
}

// Where the transport sends (net-snmp frees it with the transport).
struct V3Peer {
  sockaddr_storage to;
  socklen_t toLen;
};

int V3Send(netsnmp_transport* t, const void* buf, int size, void**, int*) {
  const V3Peer* peer = static_cast<const V3Peer*>(t->data);
  ssize_t n =
      ::sendto(t->sock, buf, static_cast<size_t>(size), 0, reinterpret_cast<const sockaddr*>(&peer->to), peer->toLen);
  return static_cast<int>(n);
}

// Called by net-snmp when the socket is readable. It drops datagrams from other senders and keeps
// reading until one comes from the peer or the queue is empty.
int V3Recv(netsnmp_transport* t, void* buf, int size, void** opaque, int* opaqueLen) {
  *opaque = nullptr;
  *opaqueLen = 0;
  const V3Peer* peer = static_cast<const V3Peer*>(t->data);
  for (;;) {
    sockaddr_storage from{};
    socklen_t fromLen = sizeof from;
    ssize_t n =
        ::recvfrom(t->sock, buf, static_cast<size_t>(size), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (SameSender(from, peer->to)) return static_cast<int>(n);
  }
}

// The socket belongs to the Snmp object.
int V3Close(netsnmp_transport*) { return 0; }

// Carries the outcome from V3Answer to the loop in requestV3. While op is 0 the request is still
// open.
struct V3Wait {
  int op = 0;
  netsnmp_pdu* pdu = nullptr;
};

int V3Answer(int op, netsnmp_session*, int, netsnmp_pdu* pdu, void* magic) {
  V3Wait* w = static_cast<V3Wait*>(magic);
  if (op == NETSNMP_CALLBACK_OP_RESEND) return 1;  // time-window resend: keep waiting
  // The pdu belongs to net-snmp and is gone after the callback, so a copy is kept. requestV3 takes
  // ownership of it and frees it.
  if (op == NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE && pdu != nullptr) w->pdu = snmp_clone_pdu(pdu);
  w->op = op;
  return 1;
}

// A protocol code of the user table and net-snmp's object id of it.
struct ProtocolOid {
  long code;
  const oid* proto;
  size_t len;
};

// Looks code up in the list. An unknown code, which includes "no protocol", gives false and leaves
// proto and len alone, so the caller skips that part of the session.
bool FindProtocol(long code, std::initializer_list<ProtocolOid> known, const oid*& proto, size_t& len) {
  for (const ProtocolOid& k : known)
    if (k.code == code) {
      proto = k.proto;
      len = k.len;
      return true;
    }
  return false;
}

bool AuthProtocol(long code, const oid*& proto, size_t& len) {
  return FindProtocol(code,
                      {{SNMP_AUTHPROTOCOL_HMACMD5, usmHMACMD5AuthProtocol, OID_LENGTH(usmHMACMD5AuthProtocol)},
                       {SNMP_AUTHPROTOCOL_HMACSHA, usmHMACSHA1AuthProtocol, OID_LENGTH(usmHMACSHA1AuthProtocol)}},
                      proto, len);
}

bool PrivProtocol(long code, const oid*& proto, size_t& len) {
  return FindProtocol(code,
                      {{SNMP_PRIVPROTOCOL_DES, usmDESPrivProtocol, OID_LENGTH(usmDESPrivProtocol)},
                       {SNMP_PRIVPROTOCOL_AES128, usmAESPrivProtocol, OID_LENGTH(usmAESPrivProtocol)}},
                      proto, len);
}

void Wipe(std::string& s) {
  // clear alone would only set the length to zero and leave the old characters in the buffer, so
  // SecureWipe comes first.
  SecureWipe(s, 0);
  s.clear();
}

// Drops net-snmp's user (engine, name) unless it carries exactly these
// keys; true when the user is in place with them.
bool DropStaleUser(const std::string& engine, const std::string& name, const UsmUser& u) {
  // The list is shared by the whole process, so another session may have placed this name with
  // other keys. The caller must hold g_v3Mutex.
  struct usmUser* have = usm_get_user(reinterpret_cast<const u_char*>(engine.data()), engine.size(), name.c_str());
  if (have == nullptr) return false;
  // Lengths are compared first, so memcmp never reads past the shorter key. Empty keys skip it
  // altogether.
  bool same = have->authKeyLen == u.authKey.len() && have->privKeyLen == u.privKey.len() &&
              (u.authKey.len() == 0 || std::memcmp(have->authKey, u.authKey.data(), u.authKey.len()) == 0) &&
              (u.privKey.len() == 0 || std::memcmp(have->privKey, u.privKey.data(), u.privKey.len()) == 0);
  if (same) return true;
  // The user is unlinked before it is freed. The other order would leave the list pointing at
  // freed memory.
  usm_remove_user(have);
  usm_free_user(have);
  return false;
}

// Makes net-snmp's user (engine, name) carry exactly these keys.
bool PlaceUser(netsnmp_session* sess, const UsmUser& u) {
  const std::string engine(reinterpret_cast<const char*>(sess->securityEngineID), sess->securityEngineIDLen);
  const std::string name(sess->securityName, sess->securityNameLen);
  if (DropStaleUser(engine, name, u)) return true;
  return usm_create_user_from_session(sess) == SNMPERR_SUCCESS;
}

}  // namespace

int v3MP::remove_engine_id(const OctetStr& engineID) {
  if (engineID.len() == 0) return SNMPv3_MP_ERROR;
  InitV3Library();
  std::lock_guard<std::mutex> lock(g_v3Mutex);
  // A copy, because free_enginetime takes a pointer to bytes that are not const.
  std::vector<u_char> id(engineID.data(), engineID.data() + engineID.len());
  // Drops the boots and time remembered for this engine, so they are learnt afresh, for example
  // after an agent was replaced. The result is OK whether or not the engine was known.
  free_enginetime(id.data(), id.size());
  return SNMPv3_MP_OK;
}

void set_require_log(bool on) {
  if (on) {
    snmp_enable_stderrlog();
  } else {
    snmp_disable_log();
  }
}

void Snmp::closeV3() {
  if (m_v3Session != nullptr) {
    // The lock is taken only when there is a session to close, so a session that never used v3
    // does not wait for others.
    std::lock_guard<std::mutex> lock(g_v3Mutex);
    snmp_sess_close(m_v3Session);
    m_v3Session = nullptr;
  }
  // The key string contains the user's secret keys, so it is wiped and not just dropped.
  Wipe(m_v3Key);
}

// Runs one v3 exchange from start to end. It finds the user's keys, opens or reuses the net-snmp
// session, makes sure that the user list matches, builds the pdu and then drives net-snmp until
// V3Answer reports an outcome.
int Snmp::requestV3(int type, Pdu& pdu, const UTarget& target, int nonRepeaters, int maxRepetitions) {
  sockaddr_storage to;
  socklen_t toLen = 0;
  if (!target.valid() || !TargetAddress(target, m_bIpv6, to, toLen)) return SNMP_CLASS_INVALID_TARGET;
  if (pdu.get_vb_count() == 0) return SNMP_CLASS_INVALID_PDU;
  // The engine id must be known beforehand, for instance from engine_id_discovery, since the keys
  // are looked up for that engine.
  if (target.get_engine_id().len() == 0) return SNMP_CLASS_INVALID_TARGET;
  v3MP* mp = v3MP::instance();
  if (mp == nullptr || mp->get_usm() == nullptr) return SNMP_CLASS_ERROR;
  UsmUser user;
  if (!mp->get_usm()->find_localized(target.get_engine_id(), target.get_security_name(), user)) {
    return SNMP_CLASS_ERROR;
  }
  int level = pdu.get_security_level();
  // A level outside the known range is replaced by the highest one the user's protocols allow: a
  // user with authentication but no privacy protocol gets AUTH_NOPRIV.
  if (level < SNMP_SECURITY_LEVEL_NOAUTH_NOPRIV || level > SNMP_SECURITY_LEVEL_AUTH_PRIV) {
    level = user.authProtocol == SNMP_AUTHPROTOCOL_NONE   ? SNMP_SECURITY_LEVEL_NOAUTH_NOPRIV
            : user.privProtocol == SNMP_PRIVPROTOCOL_NONE ? SNMP_SECURITY_LEVEL_AUTH_NOPRIV
                                                          : SNMP_SECURITY_LEVEL_AUTH_PRIV;
  }
  InitV3Library();
  // Held until the answer or the last time-out, so no other session can replace the user in
  // between. The v3 requests of all sessions therefore run one after another.
  std::lock_guard<std::mutex> lock(g_v3Mutex);

  // One message session per agent, user and keys; a change makes a new one.
  std::string key = std::string(reinterpret_cast<const char*>(&to), toLen) + '\1' + target.get_security_name().bytes() +
                    '\1' + target.get_engine_id().bytes() + '\1' + std::to_string(user.authProtocol) + '/' +
                    std::to_string(user.privProtocol) + '\1' + user.authKey.bytes() + '\1' + user.privKey.bytes();
  if (m_v3Session == nullptr || key != m_v3Key) {
    // Closed here directly and not through closeV3, which would try to take the mutex that is
    // already held.
    if (m_v3Session != nullptr) snmp_sess_close(m_v3Session);
    m_v3Session = nullptr;
    Wipe(m_v3Key);
    netsnmp_transport* t = SNMP_MALLOC_TYPEDEF(netsnmp_transport);
    V3Peer* peer = static_cast<V3Peer*>(calloc(1, sizeof(V3Peer)));
    if (t == nullptr || peer == nullptr) {
      // free accepts null, so both can be released whichever allocation failed.
      free(t);
      free(peer);
      return SNMP_CLASS_RESOURCE_UNAVAIL;
    }
    peer->to = to;
    peer->toLen = toLen;
    t->data = peer;
    t->data_length = sizeof(V3Peer);
    // The transport borrows the session's socket, so v3 requests leave from the same local port as
    // the others.
    t->sock = m_socket;
    t->msgMaxSize = kMaxMessage;
    t->domain = netsnmpUDPDomain;
    t->domain_length = netsnmpUDPDomain_len;
    t->f_send = V3Send;
    t->f_recv = V3Recv;
    t->f_close = V3Close;

    netsnmp_session sess;
    snmp_sess_init(&sess);
    sess.version = SNMP_VERSION_3;
    std::string name = target.get_security_name().bytes();
    std::string engine = target.get_engine_id().bytes();
    // sess only borrows these pointers. name and engine must live until snmp_sess_add has
    // returned.
    sess.securityName = const_cast<char*>(name.c_str());
    sess.securityNameLen = name.size();
    sess.securityModel = SNMP_SEC_MODEL_USM;
    sess.securityLevel = level;
    sess.securityEngineID = reinterpret_cast<u_char*>(&engine[0]);
    sess.securityEngineIDLen = engine.size();
    const oid* proto = nullptr;
    size_t protoLen = 0;
    if (AuthProtocol(user.authProtocol, proto, protoLen)) {
      sess.securityAuthProto = const_cast<oid*>(proto);
      sess.securityAuthProtoLen = protoLen;
      // These are keys already localized to the engine, not passwords, so net-snmp has nothing to
      // derive from them.
      sess.securityAuthLocalKey = const_cast<u_char*>(user.authKey.data());
      sess.securityAuthLocalKeyLen = user.authKey.len();
    }
    if (PrivProtocol(user.privProtocol, proto, protoLen)) {
      sess.securityPrivProto = const_cast<oid*>(proto);
      sess.securityPrivProtoLen = protoLen;
      sess.securityPrivLocalKey = const_cast<u_char*>(user.privKey.data());
      sess.securityPrivLocalKeyLen = user.privKey.len();
    }
    // The engine id is already set, so net-snmp need not send a discovery message of its own when
    // the session opens.
    sess.flags |= SNMP_FLAGS_DONT_PROBE;
    // Clears out a user with the same engine and name but other keys before the session is added,
    // so that the session does not pick up the old keys.
    DropStaleUser(engine, name, user);
    // From hundredths of a second to the microseconds net-snmp wants: 100 gives 1000000.
    sess.timeout = static_cast<long>(target.get_timeout()) * 10000L;
    sess.retries = target.get_retry();
    m_v3Session = snmp_sess_add(&sess, t, nullptr, nullptr);
    if (m_v3Session == nullptr) {
      // The local copy of the keys is overwritten before leaving. The normal path does the same
      // after PlaceUser.
      for (unsigned long i = 0; i < user.authKey.len(); ++i) user.authKey[i] = 0;
      for (unsigned long i = 0; i < user.privKey.len(); ++i) user.privKey[i] = 0;
      return SNMP_CLASS_TL_FAILED;
    }
    // Stored only after the session is open, so a failed attempt is not mistaken for a usable
    // session next time.
    m_v3Key = key;
  }
  Wipe(key);
  netsnmp_session* live = snmp_sess_session(m_v3Session);
  // Time-out, retries and level are not part of the key, so a reused session may still have those
  // of the previous request.
  live->timeout = static_cast<long>(target.get_timeout()) * 10000L;
  live->retries = target.get_retry();
  live->securityLevel = level;
  bool placed = PlaceUser(live, user);
  // Not earlier: PlaceUser compares these keys with the ones in the list. They are overwritten
  // whether or not it succeeded.
  for (unsigned long i = 0; i < user.authKey.len(); ++i) user.authKey[i] = 0;
  for (unsigned long i = 0; i < user.privKey.len(); ++i) user.privKey[i] = 0;
  if (!placed) return SNMP_CLASS_ERROR;

  // Held as a plain pointer because a successful send passes ownership to net-snmp. Until then,
  // each error path has to free it.
  netsnmp_pdu* p = snmp_pdu_create(type);
  if (p == nullptr) return SNMP_CLASS_RESOURCE_UNAVAIL;
  p->version = SNMP_VERSION_3;
  p->securityModel = SNMP_SEC_MODEL_USM;
  p->securityLevel = level;
  const unsigned long reqId = MyMakeReqId();
  p->reqid = static_cast<long>(reqId);
  p->msgid = static_cast<long>(reqId);
  // A context engine id given in the pdu wins; otherwise the agent's own is used. Either way it is
  // not empty.
  const OctetStr& ctxEngine =
      pdu.get_context_engine_id().len() > 0 ? pdu.get_context_engine_id() : target.get_engine_id();
  // The pdu frees its context fields itself, so it needs heap copies and not pointers into the
  // caller's objects.
  p->contextEngineID = static_cast<u_char*>(netsnmp_memdup(ctxEngine.data(), ctxEngine.len()));
  p->contextEngineIDLen = ctxEngine.len();
  if (pdu.get_context_name().len() > 0) {
    p->contextName = static_cast<char*>(netsnmp_memdup(pdu.get_context_name().data(), pdu.get_context_name().len()));
    p->contextNameLen = pdu.get_context_name().len();
  }
  if (type == SNMP_MSG_GETBULK) {
    p->non_repeaters = nonRepeaters;
    p->max_repetitions = maxRepetitions;
  }
  for (int i = 0; i < pdu.get_vb_count(); ++i) {
    const Vb& vb = pdu[i];
    bool ok = vb.get_oid().valid();
    if (ok && type == SNMP_MSG_SET) {
      ok = AddSetValue(p, vb);
    } else if (ok) {
      std::vector<oid> name = ToNetsnmp(vb.get_oid());
      ok = snmp_add_null_var(p, name.data(), name.size()) != nullptr;
    }
    if (!ok) {
      snmp_free_pdu(p);
      return vb.get_oid().valid() ? SNMP_CLASS_INVALID_PDU : SNMP_CLASS_INVALID_OID;
    }
  }
  V3Wait wait;
  // A result of 0 means that net-snmp did not take the pdu, so it is freed here. After success it
  // must not be touched again.
  if (snmp_sess_async_send(m_v3Session, p, V3Answer, &wait) == 0) {
    snmp_free_pdu(p);
    return SNMP_CLASS_TL_FAILED;
  }
  // wait lives on this stack frame and net-snmp holds its address, so the function must not leave
  // until the callback has set op.
  while (wait.op == 0) {
    int fds = 0;
    int block = 1;
    fd_set set;
    FD_ZERO(&set);
    timeval tv{};
    // Fills in the descriptors to watch and the time to the next resend. If block is still set, no
    // timer is pending and select waits without a limit.
    snmp_sess_select_info(m_v3Session, &fds, &set, &tv, &block);
    int ready = ::select(fds, &set, nullptr, nullptr, block ? nullptr : &tv);
    if (ready < 0 && errno == EINTR) continue;
    if (ready > 0) {
      // Reads through V3Recv and calls V3Answer when a message passes the checks. A message that
      // does not pass leaves op at 0, and the loop goes on.
      snmp_sess_read(m_v3Session, &set);
    } else {
      // Sends the request again while retries remain; after the last one it calls V3Answer with
      // the timed-out code, which ends the loop.
      snmp_sess_timeout(m_v3Session);
    }
  }
  if (wait.op == NETSNMP_CALLBACK_OP_TIMED_OUT) {
    pdu.set_request_id(reqId);
    return SNMP_CLASS_TIMEOUT;
  }
  // Reached when the exchange ended without a message, or when the answer could not be copied.
  if (wait.pdu == nullptr) return SNMP_CLASS_TL_FAILED;
  PduPtr r(wait.pdu);
  // A report (unknown user, wrong digest, ...) answers with its counters.
  Pdu answer = AnswerOf(*r, reqId, r->command == SNMP_MSG_REPORT ? sNMP_PDU_REPORT : sNMP_PDU_RESPONSE);
  // AnswerOf builds a fresh Pdu, so the caller's context and security level are carried over
  // before it replaces theirs. The same pdu can then be used for the next request.
  answer.set_context_name(pdu.get_context_name());
  answer.set_context_engine_id(pdu.get_context_engine_id());
  answer.set_security_level(pdu.get_security_level());
  pdu = answer;
  // A report also returns SNMP_CLASS_SUCCESS, so the caller must check for the type
  // sNMP_PDU_REPORT before treating the bindings as the values asked for.
  return r->command != SNMP_MSG_REPORT && r->errstat != 0 ? static_cast<int>(r->errstat) : SNMP_CLASS_SUCCESS;
}

// The discovery message of RFC 3414 4.: noAuthNoPriv, reportable, empty
// engine id and user, an empty GET; the agent answers with a report that
// carries its engine id.
namespace {

// BER length: one byte below 128, otherwise 0x80 plus the number of length bytes, then those
// bytes, high one first. 127 gives 7F, 200 gives 81 C8 and 300 gives 82 01 2C.
void PutLength(std::string& out, size_t n) {
  if (n < 128) {
    out.push_back(static_cast<char>(n));
    return;
  }
  std::string b;
  while (n != 0) {
    b.insert(b.begin(), static_cast<char>(n & 0xFF));
    n >>= 8;
  }
  out.push_back(static_cast<char>(0x80 | b.size()));
  out += b;
}

// Tag, length and value in one string. Calls are nested from the inside out, so each outer length
// already counts the complete inner parts.
std::string Tlv(unsigned char tag, const std::string& v) {
  std::string out(1, static_cast<char>(tag));
  PutLength(out, v.size());
  return out + v;
}

std::string BerInt(unsigned long v) {
  std::string b;
  do {
    b.insert(b.begin(), static_cast<char>(v & 0xFF));
    // BER integers are signed, so a leading byte with its top bit set needs a zero before it: 200
    // becomes 02 02 00 C8. The do loop gives 0 its one byte, 02 01 00.
    v >>= 8;
  } while (v != 0 || (static_cast<unsigned char>(b[0]) & 0x80) != 0);
  return Tlv(0x02, b);
}

// Reads one element and moves p past it. v points into the input and nothing is copied, so the
// buffer must outlive it. After false, p may have moved and the outputs must not be used.
bool ReadTlv(const unsigned char*& p, const unsigned char* end, unsigned char& tag, const unsigned char*& v,
             size_t& len) {
  if (end - p < 2) return false;
  tag = *p++;
  size_t n = *p++;
  if ((n & 0x80) != 0) {
    int k = static_cast<int>(n & 0x7F);
    // At most four length bytes are accepted, and they must lie within the input before they are
    // read.
    if (k > 4 || end - p < k) return false;
    n = 0;
    while (k-- > 0) n = (n << 8) | *p++;
  }
  // Compares with the bytes that remain and does not form p + n first, which could point outside
  // the buffer.
  if (static_cast<size_t>(end - p) < n) return false;
  v = p;
  len = n;
  p += n;
  return true;
}

// Walks a v3 message down to the sender's engine id: outer sequence, version 3, header with the
// message id, then the security parameters. The nested pointer pairs keep each level within its
// parent's length. The pdu behind them is not looked at.
bool EngineIdOfReport(const unsigned char* data, size_t size, unsigned long msgId, std::string& id) {
  const unsigned char* p = data;
  const unsigned char* end = data + size;
  const unsigned char* v = nullptr;
  size_t n = 0;
  unsigned char t = 0;
  if (!ReadTlv(p, end, t, v, n) || t != 0x30) return false;
  const unsigned char* q = v;
  const unsigned char* qe = v + n;
  if (!ReadTlv(q, qe, t, v, n) || t != 0x02 || n != 1 || v[0] != 3) return false;
  if (!ReadTlv(q, qe, t, v, n) || t != 0x30) return false;
  const unsigned char* h = v;
  const unsigned char* he = v + n;
  if (!ReadTlv(h, he, t, v, n) || t != 0x02 || n > 4) return false;
  unsigned long got = 0;
  for (size_t i = 0; i < n; ++i) got = (got << 8) | v[i];
  // The message id ties the answer to this discovery, so a late reply to another request is passed
  // over.
  if (got != msgId) return false;
  if (!ReadTlv(q, qe, t, v, n) || t != 0x04) return false;
  const unsigned char* s = v;
  const unsigned char* se = v + n;
  // The security parameters are an octet string that itself contains a BER sequence, so the
  // content is opened a second time. The engine id is its first element.
  if (!ReadTlv(s, se, t, v, n) || t != 0x30) return false;
  s = v;
  se = v + n;
  // Only an id of 1 to 32 bytes is accepted. An empty one would tell the caller nothing.
  if (!ReadTlv(s, se, t, v, n) || t != 0x04 || n == 0 || n > 32) return false;
  id.assign(reinterpret_cast<const char*>(v), n);
  return true;
}

}  // namespace

int Snmp::engine_id_discovery(OctetStr& engineId, int timeoutSec, const UdpAddress& address) {
  if (m_socket < 0) return SNMP_CLASS_TL_FAILED;
  // Wraps the address in a target so that TargetAddress can do the same family check and mapping
  // as for requests.
  SnmpTarget where(address);
  sockaddr_storage to;
  socklen_t toLen = 0;
  if (!TargetAddress(where, m_bIpv6, to, toLen)) return SNMP_CLASS_INVALID_TARGET;
  const unsigned long id = MyMakeReqId();
  // Message id, largest message accepted, flags and security model. The flag byte 04 has only the
  // reportable bit set, which asks the agent to send a report back.
  std::string header = Tlv(0x30, BerInt(id) + BerInt(kMaxMessage) + Tlv(0x04, std::string(1, '\x04')) + BerInt(3));
  // Engine id, boots, time, user name, authentication and privacy parameters, all empty or zero
  // because nothing is known about the agent yet.
  std::string usm = Tlv(0x30, Tlv(0x04, "") + BerInt(0) + BerInt(0) + Tlv(0x04, "") + Tlv(0x04, "") + Tlv(0x04, ""));
  std::string scoped =
      Tlv(0x30, Tlv(0x04, "") + Tlv(0x04, "") + Tlv(0xA0, BerInt(id) + BerInt(0) + BerInt(0) + Tlv(0x30, "")));
  // The security parameters are wrapped once more as an octet string. The scoped part follows as a
  // plain sequence because it is not encrypted.
  std::string msg = Tlv(0x30, BerInt(3) + header + Tlv(0x04, usm) + scoped);
  // Sent once without retries, so a lost datagram ends in a time-out and the caller has to ask
  // again.
  if (::sendto(m_socket, msg.data(), msg.size(), 0, reinterpret_cast<sockaddr*>(&to), toLen) < 0) {
    return SNMP_CLASS_TL_FAILED;
  }
  // With zero or negative seconds the message is still sent, but the first pass of the loop
  // already returns SNMP_CLASS_TIMEOUT.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSec < 0 ? 0 : timeoutSec);
  std::vector<u_char> in(kMaxMessage);
  for (;;) {
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return SNMP_CLASS_TIMEOUT;
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now).count();
    const int waitMs = static_cast<int>((left + 999) / 1000);
    pollfd pfd{m_socket, POLLIN, 0};
    int ready = ::poll(&pfd, 1, waitMs < 1 ? 1 : waitMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return SNMP_CLASS_TIMEOUT;
    if (ready == 0) continue;  // the loop ends at the deadline
    sockaddr_storage from{};
    socklen_t fromLen = sizeof from;
    ssize_t n = ::recvfrom(m_socket, in.data(), in.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n <= 0 || !SameSender(from, to)) continue;
    std::string found;
    // A datagram that does not parse or has another message id is dropped, and the wait goes on
    // until the same deadline. engineId changes only on success.
    if (EngineIdOfReport(in.data(), static_cast<size_t>(n), id, found)) {
      engineId = OctetStr(found);
      return SNMP_CLASS_SUCCESS;
    }
  }
}
