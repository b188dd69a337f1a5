#pragma once
// A protocol data unit: its type, request id, error status and index, and
// its bindings.
#include <vector>

#include "snmp_pp/vb.h"

class Pdu {
 public:
  Pdu() = default;
  Pdu(const Vb* vbs, int count) : m_vbs(vbs, vbs + count) {}

  Pdu& operator+=(const Vb& vb) {
    m_vbs.push_back(vb);
    return *this;
  }
  int get_vb_count() const { return static_cast<int>(m_vbs.size()); }
  // False for an index out of range.
  bool get_vb(Vb& vb, int index) const;
  bool set_vb(const Vb& vb, int index);
  const Vb& operator[](int index) const { return m_vbs[static_cast<size_t>(index)]; }
  // Drops the last n bindings (1 by default).
  bool trim(int n = 1);
  bool delete_vb(int index);
  void clear() { m_vbs.clear(); }

  int get_error_status() const { return m_errorStatus; }
  void set_error_status(int status) { m_errorStatus = status; }
  int get_error_index() const { return m_errorIndex; }
  void set_error_index(int index) { m_errorIndex = index; }
  unsigned long get_request_id() const { return m_requestId; }
  void set_request_id(unsigned long id) { m_requestId = id; }
  unsigned short get_type() const { return m_type; }
  void set_type(unsigned short type) { m_type = type; }

  // SNMPv3 scope and security level (1 noAuthNoPriv, 2 authNoPriv, 3
  // authPriv; 0: from the user's protocols).
  void set_context_name(const OctetStr& name) { m_contextName = name; }
  const OctetStr& get_context_name() const { return m_contextName; }
  void set_context_engine_id(const OctetStr& id) { m_contextEngineId = id; }
  const OctetStr& get_context_engine_id() const { return m_contextEngineId; }
  void set_security_level(int level) { m_securityLevel = level; }
  int get_security_level() const { return m_securityLevel; }

 private:
  std::vector<Vb> m_vbs;
  int m_errorStatus = 0;
  int m_errorIndex = 0;
  unsigned long m_requestId = 0;
  unsigned short m_type = 0;
  OctetStr m_contextName;
  OctetStr m_contextEngineId;
  int m_securityLevel = 0;
};
