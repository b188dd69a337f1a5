// tolva-rsakey: makes the system RSA key pair of an install, as the
// management centre hands it out (command 4193199): a 2048-bit key as a
// password-protected PKCS #8 PEM block (AES-256-CBC), stored base64-encoded
// in the secure setting "/zeto/common/rsakey/pemkey", and its random password,
// enciphered with the install key, as "privateKeyPassword=<cipher text>" in
// "/zeto/common/rsakey/keypass".
//
//   tolva-rsakey [--force] [--secure-settings FILE]
//
// Without --force an install that has both settings keeps its key. Exit
// status 0 on success, 1 on failure (the reason on stderr).
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "SecureSetting.h"
#include "ZETOAESCipher.h"

namespace {

const char* const kKeyPassSetting = "/zeto/common/rsakey/keypass";
const char* const kPemSetting = "/zeto/common/rsakey/pemkey";

int Fail(const std::string& why) {
  std::fprintf(stderr, "tolva-rsakey: %s\n", why.c_str());
  return 1;
}

std::string Base64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

bool MakePem(const std::string& password, std::string& pem) {
  EVP_PKEY* key = EVP_RSA_gen(2048);
  if (key == nullptr) return false;
  BIO* bio = BIO_new(BIO_s_mem());
  bool ok = bio != nullptr && PEM_write_bio_PKCS8PrivateKey(bio, key, EVP_aes_256_cbc(), password.data(),
                                                            static_cast<int>(password.size()), nullptr, nullptr) == 1;
  if (ok) {
    char* data = nullptr;
    const long len = BIO_get_mem_data(bio, &data);
    pem.assign(data, static_cast<size_t>(len));
  }
  BIO_free(bio);
  EVP_PKEY_free(key);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  bool force = false;
  ZETOSetting::SecureSetting* settings = ZETOSetting::SecureSetting::Instance();
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--force") == 0) {
      force = true;
    } else if (std::strcmp(argv[i], "--secure-settings") == 0 && i + 1 < argc) {
      settings->SetPath(argv[++i]);
    } else {
      return Fail("usage: tolva-rsakey [--force] [--secure-settings FILE]");
    }
  }
  std::string value;
  if (!force && settings->GetParam(kPemSetting, value) == 0 && settings->GetParam(kKeyPassSetting, value) == 0) {
    std::printf("the system key pair is present\n");
    return 0;
  }
  unsigned char raw[24];
  if (RAND_bytes(raw, sizeof raw) != 1) return Fail("no random bytes for the key password");
  std::string password;
  for (unsigned char b : raw) {
    static const char kDigits[] = "0123456789abcdef";
    password.push_back(kDigits[b >> 4]);
    password.push_back(kDigits[b & 0x0F]);
  }
  std::string pem, enciphered;
  if (!MakePem(password, pem)) return Fail("the RSA key cannot be made");
  int rc = ZETOAESCipher::encryptEx(password, enciphered, 19);
  if (rc != 0) return Fail("the key password cannot be enciphered (install key?)");
  if (settings->SetParam(kPemSetting, Base64(pem)) != 0 ||
      settings->SetParam(kKeyPassSetting, "privateKeyPassword=" + enciphered) != 0)
    return Fail("the secure settings cannot be written: " + settings->GetPath());
  std::printf("the system key pair is stored in %s\n", settings->GetPath().c_str());
  return 0;
}
