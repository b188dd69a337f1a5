#include "SnmpV3User.h"

#include "ConfigFileParser.h"
#include "PlinthTrace.h"
#include "SnmpValueTypes.h"

namespace UFSNMP {

namespace {

// Byte-wise equal without leaving early, so timing tells nothing of where
// two secrets differ.
bool SameSecret(const OctetStr& a, const OctetStr& b) {
  if (a.len() != b.len()) return false;
  unsigned char diff = 0;
  for (unsigned long i = 0; i < a.len(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// Copies of derived keys made for a comparison; wiped on every way out.
struct KeyCopies {
  OctetStr auth, priv;
  ~KeyCopies() {
    WipeOctetStr(auth);
    WipeOctetStr(priv);
  }
};

// Whether the user localised for the engine carries the keys the given pass
// phrases give for it (false when there is no such user).
bool LocalizedMatches(USM* usm, UsmUser* user, const OctetStr& engineID, long authProtocol,
                      const OctetStr& authPassword, long privProtocol, const OctetStr& privPassword) {
  KeyCopies keys;
  const bool derived =
      USM::localize(authProtocol, privProtocol, authPassword, privPassword, engineID, keys.auth, keys.priv);
  const bool same = derived && user->authProtocol == authProtocol && user->privProtocol == privProtocol &&
                    SameSecret(user->authKey, keys.auth) && SameSecret(user->privKey, keys.priv);
  usm->free_user(user);
  return same;
}

int AddLocalized(USM* usm, const OctetStr& engineID, const OctetStr& securityName, long authProtocol,
                 const OctetStr& authPassword, long privProtocol, const OctetStr& privPassword, bool again) {
  const int rc =
      usm->add_usm_user(securityName, securityName, authProtocol, privProtocol, authPassword, privPassword, engineID);
  if (rc != SNMPv3_USM_OK) {
    if (again)
      Plinth::Trace("[addSnmpv3User_3] add usm user fail, ret = %d", rc);
    else
      Plinth::Trace("[addSnmpv3User] add usm user fail, ret = %d", rc);
  }
  return rc;
}

}  // namespace

int addSnmpv3User(const OctetStr& engineID, const OctetStr& securityName, long authProtocol,
                  const OctetStr& authPassword, long privProtocol, const OctetStr& privPassword) {
  const int flow = m_servicFlow.load();
  Plinth::Trace("[addSnmpv3User] m_servicFlow: %d", flow);
  v3MP* mp = v3MP::instance();
  if (mp == nullptr) {
    Plinth::Trace("v3MP::instance is NULL");
    return -1;
  }
  USM* usm = mp->get_usm();
  if (usm == nullptr) return SNMPv3_USM_OK;

  if (flow != 0) {
    const UsmUserNameTableEntry* entry = usm->get_user(securityName);
    if (entry == nullptr) {
      const int rc = usm->add_usm_user(securityName, authProtocol, privProtocol, authPassword, privPassword);
      if (rc != SNMPv3_USM_OK) Plinth::Trace("[addSnmpv3User] add usm user fail, ret = %d", rc);
      return rc;
    }
    if (entry->authPassword.len() != 0 && entry->privPassword.len() != 0 &&
        SameSecret(entry->authPassword, authPassword) && SameSecret(entry->privPassword, privPassword) &&
        entry->usmUserAuthProtocol == authProtocol && entry->usmUserPrivProtocol == privProtocol) {
      // The name entry matches; a user localised for this engine by an
      // earlier change of pass phrase would still take precedence with its
      // old keys, so it must carry the given ones as well.
      UsmUser* localized = usm->get_user(engineID, securityName);
      if (localized == nullptr ||
          LocalizedMatches(usm, localized, engineID, authProtocol, authPassword, privProtocol, privPassword))
        return SNMPv3_USM_OK;
    }
    return AddLocalized(usm, engineID, securityName, authProtocol, authPassword, privProtocol, privPassword, true);
  }

  UsmUser* user = usm->get_user(engineID, securityName);
  if (user == nullptr)
    return AddLocalized(usm, engineID, securityName, authProtocol, authPassword, privProtocol, privPassword, false);
  // Compare the keys the given pass phrases give for this engine.
  if (LocalizedMatches(usm, user, engineID, authProtocol, authPassword, privProtocol, privPassword))
    return SNMPv3_USM_OK;
  return AddLocalized(usm, engineID, securityName, authProtocol, authPassword, privProtocol, privPassword, true);
}

}  // namespace UFSNMP
