/*
 * Answers a list of access questions with one yes or no each, for the user named in a security
 * token. The token is checked before anything else, and a refused one ends the call with an
 * exception. Application entries go through a fixed table to a rights check; object entries are
 * matched against the user's managed devices, which administrators need not have. An entry of
 * neither form is answered no. A process-wide holder hands out the adapter in use.
 */
#include "AccessChkAdp.h"

#include <cstdlib>

#include "ZETOCheckAccess.h"
#include "ZetoRight.h"
#include "ZetoSecStore.h"

namespace {

struct AppRight {
  const wchar_t* resource;
  const wchar_t* operation;
  ZetoRight right;
};

const AppRight kAppRights[] = {
    {L"TopoAPP", L"Create_Ne", {31, 2, 0, 100}},
    {L"TopoAPP", L"Delete_Ne", {31, 2, 0, 103}},
};

// The device id of an FDN "<kind>=<id>"; false when there is none.
bool DevIdOfFdn(const std::string& fdn, uint32_t& id) {
  // The text after the first equals sign must be a whole decimal number: "NE=42" gives 42, while
  // "NE=", "NE=42x" and "NE=1=2" give false.
  const size_t eq = fdn.find('=');
  if (eq == std::string::npos || eq + 1 >= fdn.size()) return false;
  char* end = nullptr;
  const unsigned long v = std::strtoul(fdn.c_str() + eq + 1, &end, 10);
  if (end == fdn.c_str() + eq + 1 || *end != '\0' || v > 0xFFFFFFFFul) return false;
  id = static_cast<uint32_t>(v);
  return true;
}

}  // namespace

ZETOsm::BooleanSeq* AccessChkAdp::checkAccess(const ZETOsm::SecurityToken& token, const ZETOsm::AccessInfoSeq& infos) {
  const std::string text(reinterpret_cast<const char*>(token.get_buffer()), token.length());
  int rc = ZETOCheckAccess::isValidToken(text, true);
  if (rc != 0) throw AccessChkError(rc, "security token refused");
  unsigned int user = 0;
  rc = ZETOCheckAccess::getUserIDfromToken(text, user);
  if (rc != 0) throw AccessChkError(rc, "security token without user");
  ZetoSecStore& store = ZetoGetSecStore();
  bool admin = false;
  // A failed lookup counts as not administrator, so the device list decides.
  if (store.IsAdministrator(user, admin) != 0) admin = false;
  std::vector<uint32_t> devices;
  bool devicesRead = false;
  // The caller owns the returned sequence; until then the catch block below frees it.
  auto* out = new ZETOsm::BooleanSeq();
  try {
    for (const ZETOsm::AccessInfo& info : infos) {
      bool held = false;
      if (info.kind == ZETOsm::ACCESS_KIND_APPLICATION) {
        for (const AppRight& a : kAppRights) {
          if (info.resource != a.resource || info.operation != a.operation) continue;
          std::vector<int> results;
          rc = ZETOCheckAccess::checkAccess(text, 0, {a.right}, results);
          if (rc != 0) throw AccessChkError(rc, "rights of the user cannot be read");
          held = !results.empty() && results[0] != 0;
        }
      } else if (info.kind == ZETOsm::ACCESS_KIND_OBJECT && info.operation == L"MANAGED_RIGHT") {
        uint32_t dev = 0;
        if (admin) {
          held = true;
        } else if (DevIdOfFdn(info.object, dev)) {
          if (!devicesRead) {
            rc = store.GetDevices(user, devices);
            if (rc != 0) throw AccessChkError(rc, "managed devices of the user cannot be read");
            devicesRead = true;
          }
          for (uint32_t d : devices) held = held || d == dev;
        }
      }
      out->push_back(held);
    }
  } catch (...) {
    delete out;
    throw;
  }
  return out;
}

AccessChkAdpMgr_Ston* AccessChkAdpMgr_Ston::instance() {
  static AccessChkAdpMgr_Ston s;
  return &s;
}

AccessChkAdp* AccessChkAdpMgr_Ston::getAccessChkAdp() { return m_current.load(); }

void AccessChkAdpMgr_Ston::setAccessChkAdp(AccessChkAdp* adp, bool none) {
  // The manager does not take ownership of adp. With none set, getAccessChkAdp returns null; a
  // null adp alone brings the default back.
  m_current.store(none ? nullptr : (adp != nullptr ? adp : &m_default));
}
