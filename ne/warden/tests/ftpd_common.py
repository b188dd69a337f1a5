"""What the test FTP servers share (Debian's pyftpdlib): one user, from
FTPD_USER and FTPD_PASSWORD, with every right on ROOT; a loopback PORT; the
READY_FILE made once the server listens.

Each server script is run as SCRIPT PORT ROOT READY_FILE [its own
arguments] and hands serve() its handler class.
"""
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.servers import FTPServer


def arguments():
    """PORT, ROOT and READY_FILE, then the script's own arguments."""
    return int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4:]


def serve(handler, port, root, ready):
    authorizer = DummyAuthorizer()
    authorizer.add_user(os.environ["FTPD_USER"], os.environ["FTPD_PASSWORD"], root, perm="elradfmw")
    handler.authorizer = authorizer
    server = FTPServer(("127.0.0.1", port), handler)
    with open(ready, "w"):
        pass
    server.serve_forever()
