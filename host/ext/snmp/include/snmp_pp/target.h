#pragma once
// Where requests go: an agent's UDP address, retries and time-out, and for
// community-based versions the read and write communities.
#include "snmp_pp/address.h"
#include "snmp_pp/octet.h"

class SnmpTarget {
 public:
  SnmpTarget() = default;
  explicit SnmpTarget(const UdpAddress& address) : m_address(address) {}
  virtual ~SnmpTarget() = default;
  virtual bool valid() const { return m_address.valid(); }

  void set_address(const UdpAddress& address) { m_address = address; }
  const UdpAddress& get_address() const { return m_address; }
  void set_retry(int retries) { m_retries = retries < 0 ? 0 : retries; }
  int get_retry() const { return m_retries; }
  // In hundredths of a second.
  void set_timeout(unsigned long timeout) { m_timeout = timeout; }
  unsigned long get_timeout() const { return m_timeout; }
  void set_version(snmp_version version) { m_version = version; }
  snmp_version get_version() const { return m_version; }

 private:
  UdpAddress m_address;
  int m_retries = 1;
  unsigned long m_timeout = 100;
  snmp_version m_version = version1;
};

class CTarget : public SnmpTarget {
 public:
  CTarget() = default;
  explicit CTarget(const UdpAddress& address, const char* readCommunity = "public",
                   const char* writeCommunity = "public")
      : SnmpTarget(address), m_read(readCommunity), m_write(writeCommunity) {}
  void set_readcommunity(const OctetStr& c) { m_read = c; }
  void set_writecommunity(const OctetStr& c) { m_write = c; }
  const OctetStr& get_readcommunity() const { return m_read; }
  const OctetStr& get_writecommunity() const { return m_write; }

 private:
  OctetStr m_read{"public"};
  OctetStr m_write{"public"};
};

// An SNMPv3 target: the user's security name, the security model (3, USM)
// and the agent's authoritative engine id. The user's keys come from the
// process's v3MP (usm_v3.h), localised for that engine.
class UTarget : public SnmpTarget {
 public:
  UTarget() { set_version(version3); }
  explicit UTarget(const UdpAddress& address) : SnmpTarget(address) { set_version(version3); }
  void set_security_name(const OctetStr& name) { m_securityName = name; }
  const OctetStr& get_security_name() const { return m_securityName; }
  void set_security_model(int model) { m_securityModel = model; }
  int get_security_model() const { return m_securityModel; }
  void set_engine_id(const OctetStr& id) { m_engineId = id; }
  const OctetStr& get_engine_id() const { return m_engineId; }

 private:
  OctetStr m_securityName;
  int m_securityModel = 3;
  OctetStr m_engineId;
};
