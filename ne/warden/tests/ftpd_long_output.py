"""An FTP server on a loopback port that sends COUNT generated lines, or
lines without end when COUNT is 0 (Debian's pyftpdlib): WHAT "listing" as
the names of every NLST, WHAT "welcome" as a multi-line welcome reply.

Usage: ftpd_long_output.py PORT ROOT READY_FILE WHAT COUNT, with FTPD_USER
and FTPD_PASSWORD in the environment.
"""
from pyftpdlib.handlers import FTPHandler

import ftpd_common


class Lines:
    """A producer of PREFIX + "nameNNNNNNNNN" lines, a thousand at a time,
    then the closing line LAST."""

    def __init__(self, count, prefix, last):
        self.count = count
        self.prefix = prefix
        self.last = last
        self.sent = 0

    def more(self):
        if self.count and self.sent >= self.count:
            last, self.last = self.last, b""
            return last
        n = 1000 if not self.count else min(1000, self.count - self.sent)
        chunk = b"".join(b"%sname%09d\r\n" % (self.prefix, self.sent + i) for i in range(n))
        self.sent += n
        return chunk


def main():
    port, root, ready, rest = ftpd_common.arguments()
    what, count = rest[0], int(rest[1])

    class Handler(FTPHandler):
        def handle(self):
            if what != "welcome":
                return super().handle()
            self.on_connect()
            self.push_with_producer(Lines(count, b"220-", b"220 ready\r\n"))

        def ftp_NLST(self, path):
            if what != "listing":
                return super().ftp_NLST(path)
            self.push_dtp_data(Lines(count, b"", b""), isproducer=True, cmd="NLST")
            return path

    ftpd_common.serve(Handler, port, root, ready)


if __name__ == "__main__":
    main()
