#pragma once
// SNMPv3 user tables: the v3 message processor of the process (local engine
// id and boot counter) and its user-based security model, which keeps users
// by security name (with their pass phrases) and users localised for an
// authoritative engine (with the keys derived for that engine).
#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "snmp_pp/octet.h"

// Protocol codes (1: none).
#define SNMP_AUTHPROTOCOL_NONE 1
#define SNMP_AUTHPROTOCOL_HMACMD5 2
#define SNMP_AUTHPROTOCOL_HMACSHA 3
#define SNMP_PRIVPROTOCOL_NONE 1
#define SNMP_PRIVPROTOCOL_DES 2
#define SNMP_PRIVPROTOCOL_AES128 19

// Results of the message processor and of the security model.
#define SNMPv3_MP_ERROR -1400
#define SNMPv3_MP_OK -1401
#define SNMPv3_USM_OK 1400
#define SNMPv3_USM_ERROR 1401
#define SNMPv3_USM_UNKNOWN_SECURITY_NAME 1404
#define SNMPv3_USM_UNSUPPORTED_AUTHPROTOCOL 1412
#define SNMPv3_USM_UNSUPPORTED_PRIVPROTOCOL 1413

// A user known by security name, with its pass phrases.
struct UsmUserNameTableEntry {
  OctetStr usmUserName;
  OctetStr usmUserSecurityName;
  long usmUserAuthProtocol = SNMP_AUTHPROTOCOL_NONE;
  long usmUserPrivProtocol = SNMP_PRIVPROTOCOL_NONE;
  OctetStr authPassword;
  OctetStr privPassword;
};

// A user localised for one engine: keys instead of pass phrases.
struct UsmUser {
  OctetStr engineID;
  OctetStr usmUserName;
  OctetStr usmUserSecurityName;
  long authProtocol = SNMP_AUTHPROTOCOL_NONE;
  OctetStr authKey;
  long privProtocol = SNMP_PRIVPROTOCOL_NONE;
  OctetStr privKey;
};

class USM {
 public:
  USM() = default;
  ~USM();
  USM(const USM&) = delete;
  USM& operator=(const USM&) = delete;

  // Registration by name: localised later for each engine that is asked.
  int add_usm_user(const OctetStr& securityName, long authProtocol, long privProtocol, const OctetStr& authPassword,
                   const OctetStr& privPassword);
  // Registration localised for one engine (replaces an earlier one).
  int add_usm_user(const OctetStr& userName, const OctetStr& securityName, long authProtocol, long privProtocol,
                   const OctetStr& authPassword, const OctetStr& privPassword, const OctetStr& engineID);
  // The name-table entry, or null; valid until the user is changed.
  const UsmUserNameTableEntry* get_user(const OctetStr& securityName);
  // A copy of the localised user, or null; release it with free_user.
  UsmUser* get_user(const OctetStr& engineID, const OctetStr& securityName);
  void free_user(UsmUser*& user);
  int remove_engine_id(const OctetStr& engineID);
  // The localised user for an engine, localising a name-table user on demand.
  bool find_localized(const OctetStr& engineID, const OctetStr& securityName, UsmUser& out);

  // Derives the keys of the pass phrases for an engine; false for a
  // protocol this layer does not support.
  static bool localize(long authProtocol, long privProtocol, const OctetStr& authPassword, const OctetStr& privPassword,
                       const OctetStr& engineID, OctetStr& authKey, OctetStr& privKey);

 private:
  std::mutex m_mutex;
  std::map<std::string, std::unique_ptr<UsmUserNameTableEntry> > m_names;
  std::map<std::pair<std::string, std::string>, UsmUser> m_localized;
};

class v3MP {
 public:
  // status is SNMPv3_MP_OK or SNMPv3_MP_ERROR; the first one made becomes the
  // instance of the process.
  v3MP(const OctetStr& engineID, unsigned int engineBoots, int& status);
  ~v3MP();
  v3MP(const v3MP&) = delete;
  v3MP& operator=(const v3MP&) = delete;

  static v3MP* instance();
  USM* get_usm() { return m_usm.get(); }
  const OctetStr& get_local_engine_id() const { return m_engineID; }
  // Forgets the boots and time learnt of an agent's engine, so that the
  // next request learns them anew, as after the agent restarted. SNMPv3_MP_OK, or
  // SNMPv3_MP_ERROR for an empty id.
  int remove_engine_id(const OctetStr& engineID);
  unsigned int get_engine_boots() const { return m_boots; }

 private:
  OctetStr m_engineID;
  unsigned int m_boots;
  std::unique_ptr<USM> m_usm;
};

// Boot counter file: one line per local engine, "<engine id hex> <boots>".
// getBootCounter: 0 found, -1 no readable file, -2 engine id not in it.
int getBootCounter(const char* file, const OctetStr& engineID, unsigned int& counter);
// Stores the counter of the engine, keeping the other engines' lines; 0 ok.
int saveBootCounter(const char* file, const OctetStr& engineID, unsigned int counter);
