#pragma once
// Result codes of the command-line access stack. 0 is success.

enum : int {
  CLI_OK = 0,
  CLI_ERR_PARAM = 0x3F200001,         // bad session parameters (host, port, limits)
  CLI_ERR_CONNECT = 0x3F200002,       // the NE cannot be reached, or the SSH handshake failed
  CLI_ERR_HOSTKEY = 0x3F200003,       // the NE's SSH host key is refused (changed, or new and not allowed)
  CLI_ERR_AUTH = 0x3F200004,          // the login was refused
  CLI_ERR_TIMEOUT = 0x3F200005,       // the exchange did not end within its time limit
  CLI_ERR_TOO_LARGE = 0x3F200006,     // the exchange gathered more text than its size limit
  CLI_ERR_CLOSED = 0x3F200007,        // the NE closed the connection
  CLI_ERR_PROTOCOL = 0x3F200008,      // a transport failure (socket, SSH channel)
  CLI_ERR_STATE = 0x3F200009,         // the session is not open
  CLI_ERR_REFUSED = 0x3F20000A,       // the plug-in refused the command
  CLI_ERR_LOGIN_ROUNDS = 0x3F20000B,  // the plug-in kept answering login questions past the reply limit
};

// A short English text for a code.
const char* CliResultText(int code);
