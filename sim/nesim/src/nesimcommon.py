"""What the NE simulators (tolva-sim-ne-qx, tolva-sim-ne-tl1,
tolva-sim-ne-smp) share: the JSON-lines log, a GNE's listening socket with
the connections accepted on it, NE ids, the control port's accept loop and
its requests, and the ready file.

Installed beside the simulators; each imports it from its own folder.
"""

import argparse
import json
import os
import socket
import sys
import threading


class Log:
    def __init__(self, path):
        self.lock = threading.Lock()
        self.out = open(path, "a", buffering=1) if path else sys.stdout

    def write(self, **fields):
        with self.lock:
            self.out.write(json.dumps(fields, sort_keys=True) + "\n")
            self.out.flush()


class GneListener:
    """A GNE's TCP server: `listen` opens it, `serve` accepts connections
    (kept in `conns`, read each on its own thread by the subclass's
    `read(conn)`, told to `connected(conn)` first); `send`, `send_all` and
    `drop` write to them and close them. `lock` guards the connections."""

    def listen(self, address, port, backlog):
        self.lock = threading.Lock()
        self.conns = []
        self.server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.server.bind((address, port))
        self.port = self.server.getsockname()[1]
        self.server.listen(backlog)

    def serve(self):
        while True:
            try:
                conn, _ = self.server.accept()
            except OSError:
                return
            conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            with self.lock:
                self.conns.append(conn)
            self.connected(conn)
            threading.Thread(target=self.read, args=(conn,), daemon=True).start()

    def connected(self, conn):
        pass

    def send(self, conn, data):
        try:
            with self.lock:
                conn.sendall(data)
        except OSError:
            pass

    def send_all(self, data):
        with self.lock:
            conns = list(self.conns)
        for c in conns:
            self.send(c, data)

    def forget(self, conn):
        """The connection, closed by its peer, no longer among `conns`."""
        with self.lock:
            if conn in self.conns:
                self.conns.remove(conn)

    def drop(self):
        with self.lock:
            conns, self.conns = self.conns, []
        for c in conns:
            try:
                c.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            c.close()


def received(conn):
    """The chunks read from the connection until it closes or fails."""
    while True:
        try:
            chunk = conn.recv(65536)
        except OSError:
            return
        if not chunk:
            return
        yield chunk


def parse_args(doc):
    """--scenario FILE [--ready FILE] [--log FILE], described by the first
    line of the simulator's docstring."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    parser.add_argument("--scenario", required=True)
    parser.add_argument("--ready")
    parser.add_argument("--log")
    return parser.parse_args()


def ne_id(text):
    """An NE id given as a number, "high-low" or a number's text."""
    if isinstance(text, int):
        return text
    if "-" in str(text):
        a, b = str(text).split("-", 1)
        return (int(a) << 16) | int(b)
    return int(str(text), 0)


def answer_control(conn, act):
    """The JSON requests of a control connection, one a line, each done by
    `act(f, req)`: it returns True when it has written its own answer to f,
    else {"ok": true} is written; a request that raises is answered with
    {"ok": false, "error": reason}."""
    f = conn.makefile("rwb")
    for raw in f:
        try:
            if not act(f, json.loads(raw)):
                f.write(b'{"ok": true}\n')
        except Exception as e:  # the control peer gets the reason
            f.write((json.dumps({"ok": False, "error": str(e)}) + "\n").encode())
        f.flush()
    conn.close()


def serve_control(server, handle):
    """Each connection of the control port served by `handle(conn)` on its
    own thread."""
    while True:
        conn, _ = server.accept()
        threading.Thread(target=handle, args=(conn,), daemon=True).start()


def write_ready(path, ready):
    """The ready file, whole at once: written aside, then renamed."""
    with open(path + ".tmp", "w") as f:
        json.dump(ready, f)
    os.replace(path + ".tmp", path)
