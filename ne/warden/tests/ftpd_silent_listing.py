"""An FTP server on a loopback port that takes the data connection of a
listing and then sends nothing on it, nor a reply on the control connection,
for 150 seconds (Debian's pyftpdlib).

Usage: ftpd_silent_listing.py PORT ROOT READY_FILE, with FTPD_USER and
FTPD_PASSWORD in the environment.
"""
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer


class SilentData(DTPHandler):
    timeout = 150


def main():
    port, root, ready = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    authorizer = DummyAuthorizer()
    authorizer.add_user(os.environ["FTPD_USER"], os.environ["FTPD_PASSWORD"], root, perm="elradfmw")

    class Handler(FTPHandler):
        def ftp_NLST(self, path):
            self.respond("125 Data connection already open. Transfer starting.")

    Handler.authorizer = authorizer
    Handler.dtp_handler = SilentData
    server = FTPServer(("127.0.0.1", port), Handler)
    with open(ready, "w"):
        pass
    server.serve_forever()


if __name__ == "__main__":
    main()
