#pragma once
// Result codes of the security library. 0 is success everywhere; each failure
// has its own code so that a caller's log tells what went wrong.

enum ZetoSecResult {
  ZETO_SEC_OK = 0,
  ZETO_SEC_ERR_PARAM = 0x48FE0001,         // empty or malformed argument
  ZETO_SEC_ERR_ALGORITHM = 0x48FE0002,     // cipher algorithm id not supported
  ZETO_SEC_ERR_FORMAT = 0x48FE0003,        // cipher text or file not in the expected form
  ZETO_SEC_ERR_KEY_STORE = 0x48FE0004,     // key file missing, unreadable, unsafe or corrupt
  ZETO_SEC_ERR_UNKNOWN_KEY = 0x48FE0005,   // text made under a key this install does not hold
  ZETO_SEC_ERR_AUTH = 0x48FE0006,          // cipher text failed its integrity check
  ZETO_SEC_ERR_CRYPTO = 0x48FE0007,        // the crypto library failed
  ZETO_SEC_ERR_TOKEN_FORMAT = 0x48FE0010,  // not a token of this system
  ZETO_SEC_ERR_TOKEN_SIGNATURE = 0x48FE0011,
  ZETO_SEC_ERR_TOKEN_EXPIRED = 0x48FE0012,
  ZETO_SEC_ERR_TOKEN_USER = 0x48FE0013,    // token and caller name different users
  ZETO_SEC_ERR_USER_UNKNOWN = 0x48FE0020,  // no such user, or the user is disabled
  ZETO_SEC_ERR_NOT_FOUND = 0x48FE0021,     // no such record or setting
  ZETO_SEC_ERR_EXISTS = 0x48FE0022,        // the record exists already
  ZETO_SEC_ERR_STORE = 0x48FE0023,         // the database failed
  ZETO_SEC_ERR_IO = 0x48FE0024,            // a file could not be read or written
};
