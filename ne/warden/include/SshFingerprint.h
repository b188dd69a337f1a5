#pragma once
// One row of the SSH host-key fingerprint table (tbl_SshFingerprint): which
// NE it is about, which of its two fingerprints a request gives, and the
// text forms its traces and error answers use.
#include <cstdint>
#include <string>

// The marker of a fingerprint that was not given ("" counts as given).
extern const std::string kFingerprintUnset;

struct SshFingerprintDevKey {
  uint64_t DevID = 0;  // 0: not given
  std::string DevIP;   // empty: not given

  SshFingerprintDevKey() = default;
  explicit SshFingerprintDevKey(uint64_t id) : DevID(id) {}
  explicit SshFingerprintDevKey(const std::string& ip) : DevIP(ip) {}

  void Clear();
  bool HasDevId() const { return DevID != 0; }
  bool HasDevIp() const { return !DevIP.empty(); }
  bool HasDevIdAndIp() const { return HasDevId() && HasDevIp(); }
  bool HasDevIdOrIp() const { return HasDevId() || HasDevIp(); }
  // "DevID" when the id is given, else "DevIP".
  std::string KeyName() const;
  // "<DevID>, <DevIP>".
  std::string ToString() const;
};

struct SshFingerprintPair {
  std::string Fingerprint = kFingerprintUnset;
  std::string NewFingerprint = kFingerprintUnset;

  void Clear();
  bool HasFingerprint() const { return Fingerprint != kFingerprintUnset; }
  bool HasNewFingerprint() const { return NewFingerprint != kFingerprintUnset; }
  bool HasBoth() const { return HasFingerprint() && HasNewFingerprint(); }
  bool HasEither() const { return HasFingerprint() || HasNewFingerprint(); }
  // "<Fingerprint>, <NewFingerprint>".
  std::string ToString() const;
};

struct SshFingerprintRecord {
  SshFingerprintDevKey key;
  SshFingerprintPair pair;

  void Clear();
  std::string ToString() const;
};
