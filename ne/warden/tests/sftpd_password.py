"""An SFTP server on a loopback port that checks passwords itself (the SFTP
password login test; Debian's asyncssh).

Usage: sftpd_password.py PORT HOST_KEY READY_FILE, with SFTPD_USER and
SFTPD_PASSWORD in the environment. The file system is served as it is.
"""
import asyncio
import hmac
import os
import sys

import asyncssh


def main():
    port, host_key, ready = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    user = os.environ["SFTPD_USER"]
    password = os.environ["SFTPD_PASSWORD"]

    class Server(asyncssh.SSHServer):
        def begin_auth(self, username):
            return True

        def password_auth_supported(self):
            return True

        def validate_password(self, username, given):
            return username == user and hmac.compare_digest(given.encode(), password.encode())

    async def serve():
        await asyncssh.create_server(Server, "127.0.0.1", port, server_host_keys=[host_key], sftp_factory=True)
        with open(ready + ".tmp", "w") as f:
            f.write("ready\n")
        os.rename(ready + ".tmp", ready)
        await asyncio.Event().wait()

    asyncio.run(serve())


if __name__ == "__main__":
    main()
