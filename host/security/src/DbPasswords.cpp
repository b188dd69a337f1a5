/*
 * Keeps the database passwords inside the deployment file's JSON enciphered, and sets,
 * re-enciphers, restores or checks them. The two functions that edit passwords load the file with
 * ReadDeploy, find the values through the parsed tree, and turn each change into an Edit on the
 * original text. Apply makes the edits and the whole text is written back once, so layout and
 * other members stay as they were. CheckDbPasswords writes nothing and takes its data from
 * SysConfReader instead. Functions returning int give 0 on success, and otherwise a nonzero code
 * with, except for the restore, a message in `error`.
 */
#include <json/json.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "SecCrypto.h"
#include "SecFiles.h"
#include "SysConfReader.h"
#include "ZETOAESCipher.h"
#include "ZetoDbPasswords.h"

using zeto_sec::SecretString;

namespace ZETOsm {

const char* const kDbPasswordTool = "tolva-token set-db-password";

namespace {

const std::string kPassword = "password";

// The deployment file's text and its parsed form; the parsed values keep
// their offsets in the text, so that a password is replaced where it stands.
struct DeployText {
  // Stays exactly as read: changing it after the parse would make the offsets held in `root` point
  // at the wrong bytes.
  std::string text;
  Json::Value root;
};

int ReadDeploy(const std::string& path, DeployText& d, std::string& error) {
  int rc = zeto_sec::ReadSecretFile(path, d.text, false);
  if (rc != 0) {
    error = "the deployment file " + path + " cannot be read: " + std::strerror(rc);
    return rc;
  }
  Json::CharReaderBuilder b;
  std::unique_ptr<Json::CharReader> reader(b.newCharReader());
  std::string why;
  // A valid document such as `[]` is refused too, since the callers look up members by name in the
  // root.
  if (!reader->parse(d.text.data(), d.text.data() + d.text.size(), &d.root, &why) || !d.root.isObject()) {
    error = "the deployment file " + path + " is not a JSON object: " + why;
    return EINVAL;
  }
  return 0;
}

// The objects of a database entry: the entry itself or its array's.
std::vector<const Json::Value*> EntryObjects(const Json::Value& entry) {
  // The pointers lead into the caller's tree and last only as long as it does. An entry that is
  // neither object nor array gives an empty list, and array elements that are not objects are
  // skipped.
  std::vector<const Json::Value*> out;
  if (entry.isObject()) out.push_back(&entry);
  if (entry.isArray())
    for (const Json::Value& e : entry)
      if (e.isObject()) out.push_back(&e);
  return out;
}

int Decipher(const std::string& stored, std::string& plain) {
  // GCM goes first because its tag makes it reject a text of another form; ECB is the fallback for
  // values stored that way. When both fail, the code returned is that of the ECB attempt.
  int rc = ZETOAESCipher::decryptEx(stored, plain, ZETOAESCipher::ALGID_AES256_GCM);
  if (rc != 0) rc = ZETOAESCipher::decryptEx(stored, plain, ZETOAESCipher::ALGID_AES128_ECB);
  return rc;
}

// Replaces `length` bytes at offset `at`; a length of 0 inserts.
struct Edit {
  size_t at, length;
  std::string with;
};

// The text with the edits made, last first so that the offsets hold.
std::string Apply(std::string text, std::vector<Edit> edits) {
  // With edits at 10 and 50, making the one at 10 first with a text 3 bytes longer would move the
  // other's target to 53. Edits must not overlap.
  std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at > b.at; });
  for (const Edit& e : edits) text.replace(e.at, e.length, e.with);
  return text;
}

}  // namespace

int SetDbPassword(const std::string& confPath, const std::string& dbName, const std::string& plain,
                  std::string& error) {
  DeployText d;
  int rc = ReadDeploy(confPath, d, error);
  if (rc != 0) return rc;
  // If the member is absent this adds a null to the tree only; what gets written is built from the
  // text.
  const Json::Value& dbs = d.root["databases"];
  const Json::Value* entry = dbs.isObject() ? dbs.find(dbName.data(), dbName.data() + dbName.size()) : nullptr;
  const std::vector<const Json::Value*> objects =
      entry != nullptr ? EntryObjects(*entry) : std::vector<const Json::Value*>();
  if (objects.empty()) {
    error = "the deployment file " + confPath + " has no \"databases\" entry \"" + dbName +
            "\" (write its type, accessHost, accessPort, user and serviceName first)";
    return ENOENT;
  }
  std::string enciphered;
  if ((rc = ZETOAESCipher::encryptEx(plain, enciphered, ZETOAESCipher::ALGID_AES256_GCM)) != 0) {
    error = "the password cannot be enciphered under the install key (code " + std::to_string(rc) + ")";
    return rc;
  }
  // For an array entry the password goes into its first object alone.
  const Json::Value& object = *objects.front();
  const std::string quoted = Json::valueToQuotedString(enciphered.c_str());
  Edit edit;
  // The offsets of a string value take in its quotes, which is why the replacement is quoted as
  // well. In `{"password": "abc"}` the value runs from 13 to 18, so 5 bytes are replaced.
  if (const Json::Value* old = object.find(kPassword.data(), kPassword.data() + kPassword.size()); old != nullptr) {
    edit = {static_cast<size_t>(old->getOffsetStart()),
            static_cast<size_t>(old->getOffsetLimit() - old->getOffsetStart()), quoted};
  } else {  // a member of its own, first in the object
    // The object's start is its brace, so the new member goes right after it. The comma is needed
    // only when members follow: `{}` becomes `{ "password": "..." }`.
    edit = {static_cast<size_t>(object.getOffsetStart()) + 1, 0,
            " \"password\": " + quoted + (object.empty() ? " " : ",")};
  }
  rc = zeto_sec::WriteSecretFile(confPath, Apply(d.text, {edit}), false);
  if (rc != 0) error = "the deployment file " + confPath + " cannot be written: " + std::strerror(rc);
  return rc;
}

// Stores each non-empty password again in GCM form, whichever form it had. The edits are gathered
// first and written together, so a password that fails to decipher or encipher leaves the file
// untouched. `count` stays 0 unless the write succeeds.
int ReencipherDbPasswords(const std::string& confPath, std::string& before, int& count, std::string& error) {
  count = 0;
  DeployText d;
  int rc = ReadDeploy(confPath, d, error);
  if (rc != 0) return rc;
  // Handed out before anything is written, so the caller can undo the change with
  // RestoreDeployFile.
  before = d.text;
  const Json::Value& dbs = d.root["databases"];
  if (!dbs.isObject()) return 0;
  std::vector<Edit> edits;
  for (const std::string& name : dbs.getMemberNames()) {
    for (const Json::Value* object : EntryObjects(dbs[name])) {
      const Json::Value* stored = object->find(kPassword.data(), kPassword.data() + kPassword.size());
      if (stored == nullptr || !stored->isString() || stored->asString().empty()) continue;
      SecretString plain;
      std::string enciphered;
      if ((rc = Decipher(stored->asString(), plain.str())) != 0) {
        error = "the password of database entry \"" + name + "\" does not decipher (code " + std::to_string(rc) +
                "); store it again with " + kDbPasswordTool + " " + name;
        return rc;
      }
      if ((rc = ZETOAESCipher::encryptEx(plain.str(), enciphered, ZETOAESCipher::ALGID_AES256_GCM)) != 0) {
        error =
            "the password of database entry \"" + name + "\" cannot be enciphered (code " + std::to_string(rc) + ")";
        return rc;
      }
      edits.push_back({static_cast<size_t>(stored->getOffsetStart()),
                       static_cast<size_t>(stored->getOffsetLimit() - stored->getOffsetStart()),
                       Json::valueToQuotedString(enciphered.c_str())});
    }
  }
  if (edits.empty()) return 0;
  rc = zeto_sec::WriteSecretFile(confPath, Apply(d.text, edits), false);
  if (rc != 0) {
    error = "the deployment file " + confPath + " cannot be written: " + std::strerror(rc);
    return rc;
  }
  count = static_cast<int>(edits.size());
  return 0;
}

int RestoreDeployFile(const std::string& confPath, const std::string& text) {
  return zeto_sec::WriteSecretFile(confPath, text, false);
}

// Stops at the first password that is not enciphered or does not decipher. No "databases" object,
// or entries with a missing, empty or non-string password, count as correct.
bool CheckDbPasswords(std::string& error) {
  ZETOcommon::SysConfReader* conf = ZETOcommon::SysConfReader::Instance();
  Json::Value dbs;
  if (!conf->getValue("databases", dbs) || !dbs.isObject()) return true;
  for (const std::string& name : dbs.getMemberNames()) {
    for (const Json::Value* object : EntryObjects(dbs[name])) {
      const Json::Value& stored = (*object)["password"];
      if (!stored.isString() || stored.asString().empty()) continue;
      // A text that is no enciphered form is not offered to the cipher,
      // which would log each algorithm's refusal.
      const bool enciphered = ZETOAESCipher::IsEnciphered(stored.asString());
      SecretString plain;
      // The -1 only marks failure; the message for a text that is not enciphered does not show it.
      const int rc = enciphered ? Decipher(stored.asString(), plain.str()) : -1;
      if (rc == 0) continue;
      error = "the password of database entry \"" + name + "\" in " + conf->getConfFilePath() +
              (enciphered ? " does not decipher under this install's key file (code " + std::to_string(rc) + ")"
                          : " is not enciphered (a password in the clear is refused)") +
              "; store it with " + kDbPasswordTool + " '" + name + "' (the password on standard input)";
      return false;
    }
  }
  return true;
}

}  // namespace ZETOsm
