"""An FTP server on a loopback port whose NLST streams COUNT generated names,
or names without end when COUNT is 0 (Debian's pyftpdlib).

Usage: ftpd_long_listing.py PORT ROOT READY_FILE COUNT, with FTPD_USER and
FTPD_PASSWORD in the environment.
"""
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


class Names:
    """A producer of "nameNNNNNNNNN" lines, a thousand at a time."""

    def __init__(self, count):
        self.count = count
        self.sent = 0

    def more(self):
        if self.count and self.sent >= self.count:
            return b""
        n = 1000 if not self.count else min(1000, self.count - self.sent)
        chunk = b"".join(b"name%09d\r\n" % (self.sent + i) for i in range(n))
        self.sent += n
        return chunk


def main():
    port, root, ready, count = int(sys.argv[1]), sys.argv[2], sys.argv[3], int(sys.argv[4])
    authorizer = DummyAuthorizer()
    authorizer.add_user(os.environ["FTPD_USER"], os.environ["FTPD_PASSWORD"], root, perm="elradfmw")

    class Handler(FTPHandler):
        def ftp_NLST(self, path):
            self.push_dtp_data(Names(count), isproducer=True, cmd="NLST")
            return path

    Handler.authorizer = authorizer
    server = FTPServer(("127.0.0.1", port), Handler)
    with open(ready, "w"):
        pass
    server.serve_forever()


if __name__ == "__main__":
    main()
