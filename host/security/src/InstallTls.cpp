/*
 * Creates the TLS files of an installation under one root directory: a private authority, the
 * trust file and client certificate the processes use, and a key and certificate for each named
 * server. MakeInstallTls drives it all, making only what is absent, so it can be run again to fill
 * gaps. The authority comes first because MakeCert signs the other certificates with it; it is
 * either fresh from this run or loaded by ReadCa. Files go out through Written, which records each
 * path in `made`. InstallTlsAddresses supplies addresses suited to the server certificates, and
 * AltNames turns them into a subjectAltName value.
 */
#include "ZetoInstallTls.h"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <memory>
#include <set>

#include "SecCrypto.h"
#include "SecFiles.h"
#include "SysConfReader.h"
#include "ZETOAESCipher.h"

namespace ZETOsm {

namespace {

// Used for the authority and the certificates it signs alike.
constexpr long kValidDays = 3650;

struct Free {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(X509* p) const { X509_free(p); }
  void operator()(X509_NAME* p) const { X509_NAME_free(p); }
  void operator()(BIO* p) const { BIO_free(p); }
  void operator()(BIGNUM* p) const { BN_free(p); }
  void operator()(PKCS12* p) const { PKCS12_free(p); }
  // Frees the stack but not the certificates in it, which keep their own owners.
  void operator()(STACK_OF(X509) * p) const { sk_X509_free(p); }
};
template <class T>
using Owned = std::unique_ptr<T, Free>;

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::string BioText(BIO* bio) {
  // The BIO keeps ownership of `data`, so the bytes are copied out before it is freed. An empty
  // result means failure, which Written reports as EIO.
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  return n > 0 && data != nullptr ? std::string(data, static_cast<size_t>(n)) : std::string();
}

std::string CertPem(X509* cert) {
  Owned<BIO> bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) return "";
  return BioText(bio.get());
}

// The key in PKCS#8 PEM, unenciphered: the file's mode guards it.
std::string KeyPem(EVP_PKEY* key) {
  // The secure-memory BIO clears its buffer when freed, but the returned string is an ordinary
  // copy that the caller has to wipe.
  Owned<BIO> bio(BIO_new(BIO_s_secmem()));
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) return "";
  return BioText(bio.get());
}

bool AddExt(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) return false;
  // X509_add_ext stores a copy, so `ext` is freed here whether or not it succeeded.
  const bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

// A certificate for `key` named `commonName`; self-signed when issuer is
// null. `san` is a subjectAltName value, empty for none.
Owned<X509> MakeCert(EVP_PKEY* key, const std::string& commonName, X509* issuer, EVP_PKEY* issuerKey, bool ca,
                     const char* usage, const std::string& san) {
  Owned<X509> cert(X509_new());
  Owned<BIGNUM> serial(BN_new());
  Owned<X509_NAME> name(X509_NAME_new());
  if (!cert || !serial || !name) return nullptr;
  // Version 2 is the encoding of X.509 v3, which extensions require. A 63-bit serial stays
  // positive within 8 bytes. The start lies an hour back so that a peer whose clock is somewhat
  // slow still accepts a new certificate.
  if (X509_set_version(cert.get(), 2) != 1 || BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
      BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())) == nullptr ||
      X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) == nullptr ||
      X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValidDays * 86400L) == nullptr ||
      X509_set_pubkey(cert.get(), key) != 1 ||
      X509_NAME_add_entry_by_txt(name.get(), "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("tolva"), -1,
                                 -1, 0) != 1 ||
      X509_NAME_add_entry_by_txt(name.get(), "CN", MBSTRING_UTF8,
                                 reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0) != 1 ||
      X509_set_subject_name(cert.get(), name.get()) != 1 ||
      X509_set_issuer_name(cert.get(), issuer != nullptr ? X509_get_subject_name(issuer) : name.get()) != 1)
    return nullptr;
  X509* signer = issuer != nullptr ? issuer : cert.get();
  // The order matters: "hash" needs the public key set above, and "keyid:always" copies the
  // signer's subject key identifier. For a self-signed certificate the signer is the certificate
  // itself, so its identifier must be added first. The pathlen of 0 lets the authority sign end
  // certificates but no further authorities.
  bool ok = AddExt(cert.get(), signer, NID_basic_constraints, ca ? "critical,CA:TRUE,pathlen:0" : "critical,CA:FALSE") &&
            AddExt(cert.get(), signer, NID_key_usage,
                   ca ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature,keyEncipherment") &&
            AddExt(cert.get(), signer, NID_subject_key_identifier, "hash") &&
            AddExt(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
  if (ok && usage != nullptr) ok = AddExt(cert.get(), signer, NID_ext_key_usage, usage);
  if (ok && !san.empty()) ok = AddExt(cert.get(), signer, NID_subject_alt_name, san.c_str());
  // Signing comes last because the signature covers every field and extension; a later change
  // would invalidate it.
  if (!ok || X509_sign(cert.get(), issuerKey != nullptr ? issuerKey : key, EVP_sha256()) <= 0) return nullptr;
  return cert;
}

Owned<EVP_PKEY> NewKey() { return Owned<EVP_PKEY>(EVP_EC_gen("P-256")); }

// Succeeds only if both files parse and the private key belongs to the certificate, so nothing
// gets signed by a mismatched pair. On failure `cert` or `key` may still be set.
bool ReadCa(const std::string& certFile, const std::string& keyFile, Owned<X509>& cert, Owned<EVP_PKEY>& key) {
  std::string text;
  if (zeto_sec::ReadSecretFile(certFile, text, false) != 0) return false;
  Owned<BIO> bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
  cert.reset(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  if (zeto_sec::ReadSecretFile(keyFile, text, false) != 0) return false;
  Owned<BIO> keyBio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
  key.reset(keyBio ? PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr) : nullptr);
  zeto_sec::Wipe(text);
  return cert && key && X509_check_private_key(cert.get(), key.get()) == 1;
}

// The name becomes part of a file path and the certificate's CN. Without slashes or a leading dot
// it cannot leave the server directory, and 64 characters is the X.509 limit for a common name.
bool IsName(const std::string& s) {
  if (s.empty() || s.size() > 64 || s[0] == '.') return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') return false;
  return true;
}

// The subjectAltName value of the addresses: IP literals as IP, host names
// (letters, digits, "-", ".") as DNS; anything else is left out.
std::string AltNames(const std::vector<std::string>& addresses) {
  std::string san;
  std::set<std::string> seen;
  for (const std::string& a : addresses) {
    // Duplicates and empty strings are dropped here, so callers may pass overlapping lists.
    if (a.empty() || !seen.insert(a).second) continue;
    unsigned char buf[16];
    std::string entry;
    // Only the verdict of inet_pton is used; `buf` is sized for an IPv6 address, the larger of the
    // two.
    if (inet_pton(AF_INET, a.c_str(), buf) == 1 || inet_pton(AF_INET6, a.c_str(), buf) == 1) {
      entry = "IP:" + a;
    } else {
      // 253 is the longest a DNS name can be in text form. The character check also keeps out
      // commas and colons, which have a meaning in the extension's value syntax.
      bool host = a.size() <= 253;
      for (char c : a)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') host = false;
      if (!host) continue;
      entry = "DNS:" + a;
    }
    san += (san.empty() ? "" : ",") + entry;
  }
  return san;
}

// Adds the path to `made` only after a successful write, so when a later step fails the list still
// tells which files this run wrote. Empty content, the sign of a failed PEM or PKCS#12 conversion,
// is refused before the file is touched.
int Written(const std::string& path, const std::string& content, std::vector<std::string>& made, std::string& error) {
  if (content.empty()) {
    error = "nothing to write to " + path;
    return EIO;
  }
  const int rc = zeto_sec::WriteSecretFile(path, content, false);
  if (rc != 0) {
    error = "cannot write " + path;
    return rc;
  }
  made.push_back(path);
  return 0;
}

}  // namespace

std::vector<std::string> InstallTlsAddresses() {
  std::vector<std::string> out = {"127.0.0.1", "::1", "localhost"};
  ZETOcommon::SysConfReader* conf = ZETOcommon::SysConfReader::Instance();
  if (conf != nullptr) {
    out.push_back(conf->getLocalServiceIP());
    const std::string bind = conf->getWebBindAddress();
    // The wildcard addresses mean "every interface" and are nothing a client can connect to by
    // name, so they are not certified.
    if (bind != "0.0.0.0" && bind != "::") out.push_back(bind);
  }
  return out;
}

int MakeInstallTls(const std::string& sslRoot, const std::vector<std::string>& servers,
                   const std::vector<std::string>& addresses, std::vector<std::string>& made, std::string& error,
                   bool clientIdentity) {
  made.clear();
  error.clear();
  // All names are checked before the first directory or file is made, so a bad one leaves nothing
  // behind.
  for (const std::string& s : servers)
    if (!IsName(s)) {
      error = "\"" + s + "\" is no server name";
      return EINVAL;
    }
  const std::string root = sslRoot.empty() || sslRoot.back() == '/' ? sslRoot : sslRoot + "/";
  if (!zeto_sec::MakeDirs(root, 0700)) {
    error = "cannot make " + root;
    return errno != 0 ? errno : EIO;
  }
  const std::string caCert = root + "ca/ca.crt", caKey = root + "ca/ca.key";
  const std::string trust = root + "internal/trust.cer", p12 = root + "internal/server.p12",
                    manifest = root + "internal/manifest.json";
  int rc = 0;

  Owned<X509> ca;
  Owned<EVP_PKEY> caPrivate;
  // A new authority is made only when both halves are absent. If one exists it is left alone, and
  // ReadCa fails below should anything need signing.
  if (!Exists(caCert) && !Exists(caKey)) {
    caPrivate = NewKey();
    if (caPrivate) ca = MakeCert(caPrivate.get(), "tolva installation CA", nullptr, nullptr, true, nullptr, "");
    if (!ca) {
      error = "the authority's certificate was not made";
      return EIO;
    }
    std::string pem = KeyPem(caPrivate.get());
    rc = Written(caKey, pem, made, error);
    zeto_sec::Wipe(pem);
    if (rc != 0 || (rc = Written(caCert, CertPem(ca.get()), made, error)) != 0) return rc;
  }
  // Read back from the file rather than taken from `ca`, which is still null when the authority
  // dates from an earlier run.
  if (clientIdentity && !Exists(trust)) {
    std::string pem;
    if ((rc = zeto_sec::ReadSecretFile(caCert, pem, false)) != 0) {
      error = "no authority certificate " + caCert;
      return rc;
    }
    if ((rc = Written(trust, pem, made, error)) != 0) return rc;
  }
  // The bundle's password is random and kept only in enciphered form in the manifest, so if either
  // file is missing both are made anew.
  const bool needInternal = clientIdentity && (!Exists(p12) || !Exists(manifest));
  bool needServer = false;
  for (const std::string& s : servers)
    needServer = needServer || !Exists(root + "server/" + s + ".crt") || !Exists(root + "server/" + s + ".key");
  // With nothing left to sign, the authority's private key is not read, and need not even be
  // present.
  if (!needInternal && !needServer) return 0;
  if (!ca && !ReadCa(caCert, caKey, ca, caPrivate)) {
    error = "no usable authority (" + caCert + " with " + caKey + ") to sign with";
    return EINVAL;
  }

  if (needInternal) {
    Owned<EVP_PKEY> key = NewKey();
    Owned<X509> cert;
    if (key) cert = MakeCert(key.get(), "tolva processes", ca.get(), caPrivate.get(), false, "clientAuth", "");
    std::string raw, password, enciphered;
    if (!cert || !zeto_sec::RandomBytes(raw, 24)) {
      error = "the processes' client certificate was not made";
      return EIO;
    }
    static const char hex[] = "0123456789abcdef";
    // Two hex digits for each byte, so 24 random bytes give a 48-character password; 0xA7 becomes
    // "a7".
    for (unsigned char c : raw) password += {hex[c >> 4], hex[c & 15]};
    zeto_sec::Wipe(raw);
    Owned<STACK_OF(X509)> chain(sk_X509_new_null());
    Owned<PKCS12> bundle;
    // The authority's certificate travels in the bundle along with the client's. The stack only
    // borrows it from `ca`, which is used again below.
    if (chain && sk_X509_push(chain.get(), ca.get()) > 0)
      bundle.reset(PKCS12_create(password.c_str(), "tolva processes", key.get(), cert.get(), chain.get(), 0, 0, 0, 0, 0));
    rc = ZETOAESCipher::encryptEx(password, enciphered, ZETOAESCipher::ALGID_AES256_GCM);
    zeto_sec::Wipe(password);
    // Tested only after the wipe, so the clear password is gone on the failure paths too.
    if (!bundle || rc != 0) {
      error = rc != 0 ? "the client certificate's password was not enciphered (is there an install key?)"
                      : "the client certificate's PKCS#12 file was not made";
      return rc != 0 ? EINVAL : EIO;
    }
    // The manifest is put together by hand without escaping, so a character that JSON would need
    // escaped is refused.
    for (char c : enciphered)
      if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) {
        error = "the enciphered password is no JSON text";
        return EIO;
      }
    Owned<BIO> bio(BIO_new(BIO_s_secmem()));
    if (!bio || i2d_PKCS12_bio(bio.get(), bundle.get()) != 1) {
      error = "the client certificate's PKCS#12 file was not written";
      return EIO;
    }
    // One password protects both the key and the store of the PKCS#12 file, hence the same value
    // twice.
    const std::string json = "{\n  \"filelist\": {\n    \"server.p12\": {\"keyPass\": \"" + enciphered +
                             "\", \"storePass\": \"" + enciphered + "\"}\n  }\n}\n";
    if ((rc = Written(p12, BioText(bio.get()), made, error)) != 0 || (rc = Written(manifest, json, made, error)) != 0)
      return rc;
  }
  const std::string san = AltNames(addresses);
  for (const std::string& s : servers) {
    const std::string crt = root + "server/" + s + ".crt", keyFile = root + "server/" + s + ".key";
    // A server with both files keeps them, even if `addresses` has changed since; if one is
    // missing, a new key and certificate replace the pair.
    if (Exists(crt) && Exists(keyFile)) continue;
    Owned<EVP_PKEY> key = NewKey();
    Owned<X509> cert;
    if (key) cert = MakeCert(key.get(), s, ca.get(), caPrivate.get(), false, "serverAuth", san);
    if (!cert) {
      error = "the server certificate of " + s + " was not made";
      return EIO;
    }
    std::string pem = KeyPem(key.get());
    // The result is checked after the wipe, so the key's text is cleared even when the write
    // fails.
    rc = Written(keyFile, pem, made, error);
    zeto_sec::Wipe(pem);
    if (rc != 0 || (rc = Written(crt, CertPem(cert.get()), made, error)) != 0) return rc;
  }
  return 0;
}

}  // namespace ZETOsm
