"""An FTP server on a loopback port whose NLST names carry their directory's
path ("/dir/name" rather than "name"), as some servers list them (Debian's
pyftpdlib).

Usage: ftpd_prefixed.py PORT ROOT READY_FILE, with FTPD_USER and
FTPD_PASSWORD in the environment.
"""
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


class PrefixedNames(AbstractedFS):
    def listdir(self, path):
        return [self.fs2ftp(os.path.join(path, name)) for name in super().listdir(path)]


def main():
    port, root, ready = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    authorizer = DummyAuthorizer()
    authorizer.add_user(os.environ["FTPD_USER"], os.environ["FTPD_PASSWORD"], root, perm="elradfmw")

    class Handler(FTPHandler):
        pass

    Handler.authorizer = authorizer
    Handler.abstracted_fs = PrefixedNames
    server = FTPServer(("127.0.0.1", port), Handler)
    with open(ready, "w"):
        pass
    server.serve_forever()


if __name__ == "__main__":
    main()
