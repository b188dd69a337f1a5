#!/usr/bin/env python3
"""tolva-sim-ne-tl1: gateway NEs speaking TL1, for tests of the NE protocol adapter.

One TCP server per GNE (each on its own 127.0.a.b address); the NEs behind
it are known by their TIDs. Every TL1 text travels in a frame: a 4-byte head
(version 3, priority, big-endian frame length 4 to 16384), then the text; a
frame of length 4 is a heartbeat: the NE sends one on the control port's
"heartbeat" and counts the manager's answers. Input commands
"VERB[-M1[-M2]]:TID:AID:CTAG[::PARAMS];" are answered by ctag:

- ACT-USER:TID:USER:CTAG::PASSWORD logs the connection in for that TID
  (COMPLD), a wrong user or password gets DENY "PICC"; other commands of a
  TID not logged in get DENY "PLNA", an unknown TID DENY "IITA";
- other commands as the scenario says by command key (VERB-M1-M2): the
  completion code, quoted lines, the number of parts (all but the last end
  "\\r\\n>"), an acknowledgement first ("IP", "PF", "OK", "NG", "RL": then
  the response; "NA": nothing more), autonomous REPT ALM messages sent after
  the response, or "silent"; unknown keys get COMPLD without lines.

The control port takes JSON lines, answered {"ok": true} or {"ok": false,
"error": ...}:
    {"op": "report", "gne": "9-1", "tid": "NE-A", "count": 10, "parts": 1,
     "atag": 100}              REPT ALM EQPT messages (ATAGs from atag on)
    {"op": "interleave", "gne": "9-1", "tid": "NE-A", "atags": [7, 8]}
                               two-part alarms whose parts interleave
    {"op": "report-each", "gne": "9-1", "count": 10}   alarms from every NE
                               on the connection its commands came on
    {"op": "drop", "gne": "9-1"}          close its connections
    {"op": "inject", "gne": "9-1", "hex": "..."}   raw bytes
    {"op": "frame", "gne": "9-1", "text": "..."}   one framed text as given
    {"op": "heartbeat", "gne": "9-1"}     one heartbeat
    {"op": "stats"}                       counters (commands, logins, beats)
What it decodes is logged as JSON lines (passwords never: an ACT-USER line
is logged without its parameters).

    tolva-sim-ne-tl1 --scenario FILE [--ready FILE] [--log FILE]

Scenario:
    {"control": 0,
     "gnes": [{"id": "9-1", "address": "127.0.9.1", "port": 0,
               "nes": [{"tid": "NE-A", "user": "admin", "password": "pw"}],
               "numbered": 0,
               "answers": {"RTRV-EQPT": {"code": "COMPLD", "lines": ["1-1:TYPE=X"],
                                         "parts": 2, "ack": "IP", "reports": 0}}}]}
The ready file receives {"gnes": {"9-1": PORT}, "control": PORT} once all
listen.
"""

import json
import socket
import struct
import threading
import time

from nesimcommon import GneListener, Log, answer_control, parse_args, received, serve_control, write_ready

HEAD = struct.Struct(">BBH")
MAX_FRAME = 16384


def frame(text, pri=0):
    data = text.encode("latin-1")
    return HEAD.pack(3, pri, len(data) + 4) + data


def stamp():
    return time.strftime("%y-%m-%d %H:%M:%S", time.gmtime())


class Stats:
    def __init__(self):
        self.lock = threading.Lock()
        self.counts = {}

    def add(self, key, n=1):
        with self.lock:
            self.counts[key] = self.counts.get(key, 0) + n

    def get(self):
        with self.lock:
            return dict(self.counts)


def response(sid, ctag, code, lines, last=True, errcode=None):
    text = "\r\n\n   %s %s\r\nM  %s %s" % (sid, stamp(), ctag, code)
    if errcode:
        text += "\r\n   %s" % errcode
    for line in lines:
        text += '\r\n   "%s"' % line
    return text + ("\r\n;" if last else "\r\n>")


def alarm(sid, atag, lines, last=True):
    text = "\r\n\n   %s %s\r\n*C %d REPT ALM EQPT" % (sid, stamp(), atag)
    for line in lines:
        text += '\r\n   "%s"' % line
    return text + ("\r\n;" if last else "\r\n>")


class Gne(GneListener):
    def __init__(self, spec, log, stats):
        self.id = spec["id"]
        self.log = log
        self.stats = stats
        self.nes = {ne["tid"]: ne for ne in spec.get("nes", [])}
        for i in range(int(spec.get("numbered", 0))):  # "N0000", "N0001", ...
            self.nes.setdefault("N%04d" % i, {"tid": "N%04d" % i})
        self.answers = spec.get("answers", {})
        self.listen(spec.get("address", "127.0.0.1"), spec.get("port", 0), 2048)
        self.logged = {}  # connection -> TIDs logged in on it
        self.seen = {}  # connection -> TIDs that sent commands on it

    def connected(self, conn):
        self.stats.add("connections")

    def send_tid(self, tid, data):
        """On the connections where the TID logged in, else on all."""
        with self.lock:
            conns = ([c for c in self.conns if tid in self.logged.get(c, ())] or
                     [c for c in self.conns if tid in self.seen.get(c, ())] or list(self.conns))
        for c in conns:
            self.send(c, data)

    def read(self, conn):
        buf = b""
        logged = set()
        with self.lock:
            self.logged[conn] = logged
        for chunk in received(conn):
            buf += chunk
            while len(buf) >= 4:
                version, _, length = HEAD.unpack_from(buf)
                if version != 3 or length < 4 or length > MAX_FRAME:
                    self.log.write(gne=self.id, event="bad-frame", head=buf[:4].hex())
                    buf = b""
                    break
                if len(buf) < length:
                    break
                text, buf = buf[4:length].decode("latin-1"), buf[length:]
                if length == 4:
                    # The manager's answer to a heartbeat of ours: not
                    # answered again, or the two would never stop.
                    self.stats.add("heartbeats")
                    continue
                self.on_text(conn, text, logged)
        self.forget(conn)
        with self.lock:
            self.logged.pop(conn, None)
            self.seen.pop(conn, None)
        conn.close()

    def on_text(self, conn, text, logged):
        if not text.endswith(";"):
            self.log.write(gne=self.id, event="bad-text")
            return
        fields = text[:-1].split(":")
        if len(fields) < 4:
            self.log.write(gne=self.id, event="bad-text")
            return
        key, tid, aid, ctag = fields[0], fields[1], fields[2], fields[3]
        params = ":".join(fields[5:]) if len(fields) > 5 else ""
        self.stats.add("commands")
        if key == "ACT-USER":
            self.log.write(gne=self.id, tid=tid, key=key, ctag=ctag, user=aid)
        else:
            self.log.write(gne=self.id, tid=tid, key=key, ctag=ctag, aid=aid, params=params)
        ne = self.nes.get(tid)
        if ne is not None:
            with self.lock:
                self.seen.setdefault(conn, set()).add(tid)
        if ne is None:
            self.send(conn, frame(response(tid or "UNKNOWN", ctag, "DENY", [], errcode="IITA")))
            return
        if key == "ACT-USER":
            ok = aid == ne.get("user", "") and params.strip('"\\') == ne.get("password", "")
            if ok:
                with self.lock:
                    logged.add(tid)
                self.stats.add("logins")
            self.send(conn, frame(response(tid, ctag, "COMPLD" if ok else "DENY", [],
                                           errcode=None if ok else "PICC")))
            return
        if tid not in logged and ne.get("password") is not None:
            self.send(conn, frame(response(tid, ctag, "DENY", [], errcode="PLNA")))
            return
        spec = self.answers.get(key, {})
        if spec.get("silent"):
            return
        ack = spec.get("ack")
        if ack:
            self.send(conn, frame("%s %s\r\n<" % (ack, ctag)))
            if ack == "NA":
                return
        code = spec.get("code", "COMPLD")
        lines = spec.get("lines", [])
        parts = max(1, int(spec.get("parts", 1)))
        if spec.get("together") and parts > 1:
            # Every part in one frame.
            text = "".join(response(tid, ctag, code, lines, last=(p == parts - 1)) for p in range(parts))
            self.send(conn, frame(text))
        else:
            for p in range(parts):
                self.send(conn, frame(response(tid, ctag, code, lines, last=(p == parts - 1))))
        for i in range(int(spec.get("reports", 0))):
            self.send(conn, frame(alarm(tid, 500 + i, ["1-1-%d:CR,LOS" % i])))


def control(server, gnes, log, stats):
    def act(f, req):
        op = req["op"]
        if op == "stats":
            f.write((json.dumps({"ok": True, "stats": stats.get()}) + "\n").encode())
            return True
        g = gnes[req["gne"]]
        if op == "report":
            tid = req["tid"]
            atag = int(req.get("atag", 1))
            parts = max(1, int(req.get("parts", 1)))
            for i in range(int(req.get("count", 1))):
                for p in range(parts):
                    g.send_tid(tid, frame(alarm(tid, atag + i, ["1-1-%d:CR,LOS,p%d" % (atag + i, p)],
                                           last=(p == parts - 1))))
        elif op == "interleave":
            tid = req["tid"]
            atags = req["atags"]
            for p in range(2):
                for a in atags:
                    g.send_tid(tid, frame(alarm(tid, a, ["%d-p%d" % (a, p)], last=(p == 1))))
        elif op == "report-each":
            # count alarms (ATAGs 1 ..) from every NE, each on the
            # connection its commands came on
            with g.lock:
                pairs = [(c, t) for c, ts in g.seen.items() for t in sorted(ts)]
            for c, t in pairs:
                data = b"".join(frame(alarm(t, a, ["%s-%d" % (t, a)]))
                                for a in range(1, int(req.get("count", 1)) + 1))
                g.send(c, data)
        elif op == "drop":
            g.drop()
        elif op == "inject":
            g.send_all(bytes.fromhex(req["hex"]))
        elif op == "frame":
            g.send_all(frame(req["text"]))
        elif op == "heartbeat":
            g.send_all(HEAD.pack(3, 0, 4))
        else:
            raise ValueError("unknown op " + op)
        log.write(control=op, gne=req["gne"])
        return False

    serve_control(server, lambda conn: answer_control(conn, act))


def main():
    args = parse_args(__doc__)
    with open(args.scenario) as f:
        scenario = json.load(f)
    log = Log(args.log)
    stats = Stats()
    gnes = {}
    for spec in scenario.get("gnes", []):
        g = Gne(spec, log, stats)
        gnes[g.id] = g
        threading.Thread(target=g.serve, daemon=True).start()
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", scenario.get("control", 0)))
    server.listen(16)
    ready = {"gnes": {k: g.port for k, g in gnes.items()}, "control": server.getsockname()[1]}
    if args.ready:
        write_ready(args.ready, ready)
    else:
        print(json.dumps(ready), flush=True)
    try:
        control(server, gnes, log, stats)
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
