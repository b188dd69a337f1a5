/*
 * Gives the device key, the fingerprint pair and the record joining them their reset and their
 * text forms, which the traces and logs print.
 */
#include "SshFingerprint.h"

// A cleared pair holds this marker in both fields, so it differs from one whose fingerprints are
// empty strings.
const std::string kFingerprintUnset = "x";

void SshFingerprintDevKey::Clear() {
  DevID = 0;
  DevIP.clear();
}

std::string SshFingerprintDevKey::KeyName() const { return HasDevId() ? "DevID" : "DevIP"; }

std::string SshFingerprintDevKey::ToString() const { return std::to_string(DevID) + ", " + DevIP; }

void SshFingerprintPair::Clear() {
  Fingerprint = kFingerprintUnset;
  NewFingerprint = kFingerprintUnset;
}

std::string SshFingerprintPair::ToString() const { return Fingerprint + ", " + NewFingerprint; }

void SshFingerprintRecord::Clear() {
  key.Clear();
  pair.Clear();
}

std::string SshFingerprintRecord::ToString() const { return key.ToString() + ", " + pair.ToString(); }
