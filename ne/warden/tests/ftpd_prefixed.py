"""An FTP server on a loopback port whose NLST names carry their directory's
path ("/dir/name" rather than "name"), as some servers list them (Debian's
pyftpdlib).

Usage: ftpd_prefixed.py PORT ROOT READY_FILE, with FTPD_USER and
FTPD_PASSWORD in the environment.
"""
import os

from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler

import ftpd_common


class PrefixedNames(AbstractedFS):
    def listdir(self, path):
        return [self.fs2ftp(os.path.join(path, name)) for name in super().listdir(path)]


def main():
    port, root, ready, _ = ftpd_common.arguments()

    class Handler(FTPHandler):
        abstracted_fs = PrefixedNames

    ftpd_common.serve(Handler, port, root, ready)


if __name__ == "__main__":
    main()
