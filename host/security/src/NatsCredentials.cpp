/*
 * Creates, reads and uses two Ed25519 identities in NKey text form and writes the nats-server user
 * list that names them. MakeNatsIdentities draws both key pairs in memory before it writes its
 * files, so a crypto failure leaves the folder's files as they were. ReadNatsIdentity and
 * SignNatsNonce share one reader, which rebuilds the public key from the seed and compares it with
 * the one the file names. The private part is held in SecretString objects, which wipe it when the
 * call ends.
 */
#include <openssl/evp.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>

#include "SecCrypto.h"
#include "SecFiles.h"
#include "ZetoNatsCredentials.h"

namespace ZETOsm {

const char* const kNatsServerIdentityFile = "nats-server.id";
const char* const kNatsClientIdentityFile = "nats-client.id";
const char* const kNatsAuthConfFile = "nats-auth.conf";

namespace {

// The NKey text form: base32 (RFC 4648 alphabet, no padding) of the prefix
// bytes, the key and a CRC-16/XMODEM of both (little-endian).
constexpr unsigned char kPrefixSeed = 18 << 3;  // "S"
// The shift by three puts the value in the top five bits, which base32 turns into the first
// character: 20 is U, as 18 is S for a seed.
constexpr unsigned char kPrefixUser = 20 << 3;  // "U"
constexpr size_t kKeyLen = 32;
const char kBase32[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

// Works bit by bit from the high end with a start value of 0. The single byte 0x01 becomes 0x0100,
// reaches 0x8000 after seven shifts, and the eighth shift leaves 0x1021.
uint16_t Crc16(const std::string& data) {
  uint16_t crc = 0;
  for (unsigned char b : data) {
    crc ^= static_cast<uint16_t>(b << 8);
    for (int i = 0; i < 8; ++i) crc = (crc & 0x8000) != 0 ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : crc << 1;
  }
  return crc;
}

// Emits a character as soon as five bits are waiting. Bits already used drift out of the top of
// the unsigned buffer and are masked off, so it needs no clearing inside the loop.
std::string Base32(const std::string& raw) {
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (unsigned char b : raw) {
    buffer = (buffer << 8) | b;
    bits += 8;
    while (bits >= 5) {
      out += kBase32[(buffer >> (bits - 5)) & 31];
      bits -= 5;
    }
  }
  // The remaining bits are filled up with zeros on the right. A seed record of 36 bytes has 288
  // bits: 57 full characters and three bits over, so 58 characters.
  if (bits > 0) out += kBase32[(buffer << (5 - bits)) & 31];
  buffer = 0;
  return out;
}

bool FromBase32(const std::string& text, std::string& raw) {
  raw.clear();
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    // strchr also finds the terminating zero of the alphabet, which would count as value 32, so a
    // zero character is ruled out first.
    const char* at = c != '\0' ? std::strchr(kBase32, c) : nullptr;
    if (at == nullptr) {
      zeto_sec::Wipe(raw);
      return false;
    }
    buffer = (buffer << 5) | static_cast<unsigned>(at - kBase32);
    bits += 5;
    // Bits that do not fill a byte at the end are dropped: 58 characters carry 290 bits, which
    // give 36 bytes and two filler bits.
    if (bits >= 8) {
      raw += static_cast<char>((buffer >> (bits - 8)) & 0xFF);
      bits -= 8;
    }
  }
  buffer = 0;
  return true;
}

// Prefix bytes + key + CRC, in text form.
std::string Encode(const std::string& prefixed) {
  zeto_sec::SecretString all(prefixed);
  // The checksum is taken before its own two bytes are appended, low byte first. DecodeUserSeed
  // reads them back in the same order.
  const uint16_t crc = Crc16(all.str());
  all.str() += static_cast<char>(crc & 0xFF);
  all.str() += static_cast<char>(crc >> 8);
  return Base32(all.str());
}

// The 32-byte seed of a user seed text; false when it is not one.
bool DecodeUserSeed(const std::string& text, std::string& seed) {
  zeto_sec::SecretString raw;
  // Two prefix bytes, 32 key bytes and two CRC bytes make 36. The fixed offsets below rely on this
  // check.
  if (!FromBase32(text, raw.str()) || raw.str().size() != 2 + kKeyLen + 2) return false;
  const std::string& r = raw.str();
  const uint16_t crc =
      static_cast<uint16_t>(static_cast<unsigned char>(r[34]) | (static_cast<unsigned char>(r[35]) << 8));
  if (Crc16(r.substr(0, 34)) != crc) return false;
  const unsigned char b0 = static_cast<unsigned char>(r[0]), b1 = static_cast<unsigned char>(r[1]);
  // The top five bits of the first byte must mark a seed. The key type is spread over both bytes:
  // 0x95 0x00 gives (5 << 5) | 0 = 0xA0, the user prefix.
  if ((b0 & 0xF8) != kPrefixSeed || static_cast<unsigned char>(((b0 & 7) << 5) | (b1 >> 3)) != kPrefixUser)
    return false;
  seed = r.substr(2, kKeyLen);
  return true;
}

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// An Ed25519 private key is the raw seed, and OpenSSL works out the public half from it. The
// result is null when OpenSSL refuses the seed, so callers test it before use.
Pkey KeyOfSeed(const std::string& seed) {
  return Pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                           reinterpret_cast<const unsigned char*>(seed.data()), seed.size()));
}

// A public key has one prefix byte where a seed has two: 1 + 32 + 2 = 35 bytes, or exactly 56
// characters.
bool PublicKeyText(EVP_PKEY* key, std::string& text) {
  unsigned char pub[kKeyLen];
  size_t len = sizeof pub;
  if (EVP_PKEY_get_raw_public_key(key, pub, &len) != 1 || len != kKeyLen) return false;
  text = Encode(std::string(1, static_cast<char>(kPrefixUser)) + std::string(reinterpret_cast<char*>(pub), len));
  return true;
}

// A new identity: the file's text and the public key.
bool NewIdentity(const char* what, zeto_sec::SecretString& fileText, std::string& publicKey) {
  zeto_sec::SecretString seed;
  if (!zeto_sec::RandomBytes(seed.str(), kKeyLen)) return false;
  Pkey key = KeyOfSeed(seed.str());
  if (!key || !PublicKeyText(key.get(), publicKey)) return false;
  std::string prefix;
  // Packs the two five-bit type codes into two bytes, the reverse of the test in DecodeUserSeed:
  // 0x90 | 5 = 0x95, then (0 << 3) = 0x00.
  prefix += static_cast<char>(kPrefixSeed | (kPrefixUser >> 5));
  prefix += static_cast<char>((kPrefixUser & 31) << 3);
  zeto_sec::SecretString seedText(Encode(prefix + seed.str()));
  fileText.str() = std::string("# The NATS identity of ") + what +
                   ": nkey is the public key nats-server's configuration lists,\n"
                   "# seed the private key it is proved with (never sent).\n"
                   "nkey=" +
                   publicKey + "\nseed=" + seedText.str() + "\n";
  return true;
}

// The seed of an identity file and the public key it gives.
int ReadIdentity(const std::string& path, zeto_sec::SecretString& seed, std::string& publicKey) {
  zeto_sec::SecretString text;
  // The file must be closed to group and others, otherwise this returns EPERM and nothing is
  // parsed.
  int rc = zeto_sec::ReadSecretFile(path, text.str(), true);
  if (rc != 0) return rc;
  std::istringstream in(text.str());
  std::string line, named;
  zeto_sec::SecretString seedText;
  bool password = false;
  // Lines with other beginnings, such as the # comments, are ignored. If a name comes twice, the
  // last one counts.
  while (std::getline(in, line)) {
    line = zeto_sec::Trim(line);
    if (line.compare(0, 5, "nkey=") == 0) {
      named = line.substr(5);
    } else if (line.compare(0, 5, "seed=") == 0) {
      seedText.str() = line.substr(5);
    } else if (line.compare(0, 9, "password=") == 0) {
      password = true;
    }
    // The line may have held the seed, so it is wiped on every pass.
    zeto_sec::Wipe(line);
  }
  // EPROTO is kept for a file with a password line and no seed. MakeNatsIdentities relies on that
  // value to tell an older identity from a damaged one.
  if (seedText.str().empty()) return password ? EPROTO : EINVAL;
  if (!DecodeUserSeed(seedText.str(), seed.str())) return EINVAL;
  Pkey key = KeyOfSeed(seed.str());
  if (!key || !PublicKeyText(key.get(), publicKey)) return EINVAL;
  // The nkey line may be missing, but if present it must match the key derived from the seed.
  if (!named.empty() && named != publicKey) return EINVAL;
  return 0;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

int ReadNatsIdentity(const std::string& path, std::string& publicKey) {
  zeto_sec::SecretString seed;
  return ReadIdentity(path, seed, publicKey);
}

// Gives the raw signature bytes, not a text form. The nonce is signed exactly as passed, and
// signature is changed only on success.
int SignNatsNonce(const std::string& path, const std::string& nonce, std::string& signature) {
  zeto_sec::SecretString seed;
  std::string publicKey;
  int rc = ReadIdentity(path, seed, publicKey);
  if (rc != 0) return rc;
  Pkey key = KeyOfSeed(seed.str());
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  unsigned char sig[64];
  size_t len = sizeof sig;
  // Ed25519 hashes internally, so no digest is named and the whole nonce goes through the one-shot
  // call.
  if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), sig, &len, reinterpret_cast<const unsigned char*>(nonce.data()), nonce.size()) != 1)
    return EIO;
  signature.assign(reinterpret_cast<char*>(sig), len);
  return 0;
}

// Returns 0 with made false when the present files are kept, and sets made only after all three
// were written.
int MakeNatsIdentities(const std::string& dir, bool replace, bool& made) {
  made = false;
  const std::string base = dir.empty() || dir.back() == '/' ? dir : dir + "/";
  const std::string serverId = base + kNatsServerIdentityFile;
  const std::string clientId = base + kNatsClientIdentityFile;
  const std::string authConf = base + kNatsAuthConfFile;
  // One missing file is enough to make all three anew, because the user list must name the keys of
  // both identity files.
  if (!replace && Exists(serverId) && Exists(clientId) && Exists(authConf)) {
    // The user and password identities of an earlier install are replaced:
    // their password went to whatever listened on the NATS port.
    std::string key;
    // Only EPROTO leads to replacement here. With any other read result for both files, they stay
    // as they are.
    if (ReadNatsIdentity(serverId, key) != EPROTO && ReadNatsIdentity(clientId, key) != EPROTO) return 0;
  }
  if (!zeto_sec::MakeDirs(base.empty() ? "." : base, 0700)) return errno != 0 ? errno : EIO;

  zeto_sec::SecretString serverText, clientText;
  std::string serverKey, clientKey;
  if (!NewIdentity("the system's processes", serverText, serverKey) ||
      !NewIdentity("user tools", clientText, clientKey))
    return EIO;

  // The first user has no permissions block, so this list sets no subject limits for it. The
  // second may publish and subscribe only on the listed patterns, where each * stands for exactly
  // one part of a subject.
  std::ostringstream conf;
  conf << "# Users of nats-server, written by tolva-token init-keys. Include this\n"
          "# file in nats-server's configuration; a connection without one of these\n"
          "# identities is refused.\n"
          "authorization {\n"
          "  users = [\n"
          "    { nkey: \""
       << serverKey
       << "\" }\n"
          "    { nkey: \""
       << clientKey
       << "\",\n"
          "      permissions: {\n"
          "        publish: { allow: [\"tolva.p.*.*\", \"tolva.q.*\"] }\n"
          "        subscribe: { allow: [\"tolva.u.*.*\"] }\n"
          "      }\n"
          "    }\n"
          "  ]\n"
          "}\n";
  // The configuration goes last: an identity never exists without the
  // server knowing it, and a rerun after a failure makes all three anew.
  int rc = zeto_sec::WriteSecretFile(serverId, serverText.str(), false);
  if (rc == 0) rc = zeto_sec::WriteSecretFile(clientId, clientText.str(), false);
  if (rc == 0) rc = zeto_sec::WriteSecretFile(authConf, conf.str(), false);
  made = rc == 0;
  return rc;
}

}  // namespace ZETOsm
