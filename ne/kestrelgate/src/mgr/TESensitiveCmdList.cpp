#include "TESensitiveCmdList.h"

#include <ace/Guard_T.h>
#include <ace/Object_Manager.h>
#include <ace/Recursive_Thread_Mutex.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

namespace {

std::atomic<TESensitiveCmdList*> g_instance{nullptr};

const char* const kTL1Names[] = {"ENT-NTP-AUTHPARA",
                                 "ED-PID",
                                 "ED-USER-SECU",
                                 "ACT-USER",
                                 "CT-USER",
                                 "CANC-USER",
                                 "ENT-USER-SECU",
                                 "ED-SSL-ENCRYPTION",
                                 "ED-USER-SSHAUTHTYPE",
                                 "RTRV-USER-SSH",
                                 "ED-NTP-AUTHPARA",
                                 "RTRV-NTP-AUTHPARA",
                                 "RTRV-DBBKUP",
                                 "SCHED-DBBKUP",
                                 "COPY-RFILE",
                                 "REPT EVT SECU",
                                 "RTRV-SSH-HOSTKEY",
                                 "ENT-SSH-HOSTKEY",
                                 "ED-SSH-PASSPHRASE",
                                 "ENT-SSH-PEERPUBKEY",
                                 "ED-SSH-PEERPUBKEY"};

const char* const kMmlNames[] = {":sm-get-user",
                                 ":cfg-dot1x-add-radiuserver",
                                 ":cfg-dot1x-del-radiuserver",
                                 ":cfg-dot1x-set-radiuserver",
                                 ":cfg-dot1x-get-radiuserver",
                                 ":sm-edit-pass",
                                 ":sm-edit-pass-encrypt",
                                 ":sm-edit-curpass",
                                 ":sm-edit-curpass-encrypt",
                                 ":sm-add-user",
                                 ":sm-add-radiuserver",
                                 ":sm-set-radiuserver",
                                 ":sm-get-radiuserver",
                                 ":lognew:",
                                 ":login:",
                                 ":mpls-rsvp-get-authinfo",
                                 ":mpls-rsvp-set-authinfo",
                                 ":ip-isis-set-area-autheninfo",
                                 ":ip-isis-get-area-autheninfo",
                                 ":ip-bgp-set-md5",
                                 ":ip-bgp-get-peer",
                                 ":mpls-ldp-set-md5pwd",
                                 ":mpls-ldp-get-md5pwd",
                                 ":vrrp-get-vrinfo",
                                 ":ip-isis-set-autheninfo",
                                 ":ip-isis-get-autheninfo",
                                 ":ip-ospf-get-ifauth",
                                 ":ip-ospf-set-ifauth",
                                 ":ip-ospf-get-areainfo",
                                 ":ip-ospf-set-areaauth",
                                 ":vrrp-set-vrrp-authentication"};

std::string Upper(const std::string& s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Releases a held lock; a failure is left in errno.
void Unlock(ACE_RW_Thread_Mutex& lock) {
  if (lock.release() != 0 && errno == 0) errno = EPERM;
}

}  // namespace

TESensitiveCmdList* TESensitiveCmdList::Instance() {
  if (TESensitiveCmdList* p = g_instance.load(std::memory_order_acquire)) return p;
  ACE_Recursive_Thread_Mutex* lock = ACE_Static_Object_Lock::instance();
  if (lock == nullptr) return nullptr;
  ACE_Guard<ACE_Recursive_Thread_Mutex> g(*lock);
  TESensitiveCmdList* p = g_instance.load(std::memory_order_relaxed);
  if (p == nullptr) {
    p = new TESensitiveCmdList();
    g_instance.store(p, std::memory_order_release);
  }
  return p;
}

void TESensitiveCmdList::Destroy() {
  ACE_Recursive_Thread_Mutex* lock = ACE_Static_Object_Lock::instance();
  if (lock == nullptr) return;
  ACE_Guard<ACE_Recursive_Thread_Mutex> g(*lock);
  delete g_instance.exchange(nullptr);
}

void TESensitiveCmdList::InitDefaultList() {
  if (m_lock.acquire_write() != 0) return;
  m_vecTL1.insert(m_vecTL1.end(), std::begin(kTL1Names), std::end(kTL1Names));
  m_vecMml.insert(m_vecMml.end(), std::begin(kMmlNames), std::end(kMmlNames));
  Unlock(m_lock);
}

void TESensitiveCmdList::SetNotPrintTL1CmdList(const std::vector<std::string>& names) {
  if (m_lock.acquire_write() != 0) return;
  m_vecConfigTL1 = names;
  Unlock(m_lock);
}

bool TESensitiveCmdList::IsSensitiveTL1Cmd(const std::string& text) {
  if (m_lock.acquire_read() != 0) return true;  // nothing is dumped when unsure
  // TL1 takes command names in any letter case ("act-user" logs in as
  // "ACT-USER" does): names are compared without it.
  const std::string upper = Upper(text);
  bool found = false;
  for (const auto* list : {&m_vecConfigTL1, &m_vecTL1}) {
    for (const std::string& name : *list) {
      if (!name.empty() && upper.find(Upper(name)) != std::string::npos) {
        found = true;
        break;
      }
    }
    if (found) break;
  }
  Unlock(m_lock);
  return found;
}

bool TESensitiveCmdList::IsSensitiveMmlCmd(const char* data, unsigned long length) {
  if (m_lock.acquire_read() != 0) return true;
  bool found = false;
  if (data != nullptr && length >= 17) {
    const unsigned long avail = length - 16;
    for (const std::string& name : m_vecMml) {
      if (name.size() <= avail && std::memcmp(data + 16, name.data(), name.size()) == 0) {
        found = true;
        break;
      }
    }
  }
  Unlock(m_lock);
  return found;
}
