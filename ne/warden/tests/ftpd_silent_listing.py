"""An FTP server on a loopback port that takes the data connection of a
listing and then sends nothing on it, nor a reply on the control connection,
for 150 seconds (Debian's pyftpdlib).

Usage: ftpd_silent_listing.py PORT ROOT READY_FILE, with FTPD_USER and
FTPD_PASSWORD in the environment.
"""
from pyftpdlib.handlers import DTPHandler, FTPHandler

import ftpd_common


class SilentData(DTPHandler):
    timeout = 150


def main():
    port, root, ready, _ = ftpd_common.arguments()

    class Handler(FTPHandler):
        dtp_handler = SilentData

        def ftp_NLST(self, path):
            self.respond("125 Data connection already open. Transfer starting.")

    ftpd_common.serve(Handler, port, root, ready)


if __name__ == "__main__":
    main()
