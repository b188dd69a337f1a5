#!/usr/bin/env python3
"""tolva-sim-ne-smp: an SMP peer, for tests of the NE protocol adapter.

It listens on one port for the adapter's SMP connection. Every frame is a
24-byte head of six big-endian 32-bit words (DstNEID, GneID, ProtocolID,
CmdCode, DataLen, Serial; Serial 0xFFFFFFFF marks a report) and DataLen
bytes.

- Control commands 1 to 9 ("k=v,k=v;" text) are answered with the same
  command code and serial and the text "result=0;" ("result=1;" for a GNE
  not in the scenario); command 9 answers "gne=ID,state=S;" per GNE. Commands
  1 and 2 set the GNE's state to 1 (connected) and 0.
- NE data (command 3) is answered in command-4 frames of the same protocol:
  TL1 (10) inputs get "M  CTAG COMPLD" from the frame's NE (by TID); NE MML
  (5) command texts (Qx packet type 3) get an MML frame (type 0), and a Qx
  echo request (type 1) follows: an NE of the scenario's "mml" answers
  the text its "answers" give for the command's name (the text up to the
  first ":" after a leading one, in any case; for other names "RETCODE =
  1  unknown command NAME"), any other NE "ACK:" and the command; an NE
  of "down" answers nothing. Each MML command is logged by its NE and name
  ("mml-command"; "ne-down" for a down NE), never with its parameters;
  PLQP (4) packets come back as they were sent, with destination and
  source swapped; Qx (2, 3) packets of the link layer: NMID applications
  and recycle tests answered, single-frame Qx5 commands acknowledged and
  answered (result 0, data "ok"); other protocols are logged and dropped.
- GNEs of the scenario's "qx" list are answered as tolva-sim-ne-qx answers
  its GNEs (the same entries: "id", "nes", "answers", "qx4", "plqp",
  "state"; no address or port): their Qx and PLQP packets reach those NEs,
  whose answers come back in command-4 frames of the packet's protocol
  (every frame 4 is logged with its destination, GNE and length). An NE of
  "down" (or set down on the control port) answers nothing, as an NE the GNE
  cannot reach.

Control port, JSON lines answered {"ok": true} or {"ok": false, ...}:
    {"op": "report", "cmd": 9, "text": "gne=1,state=2;"}    a report frame
    {"op": "ne-data", "protocol": 5, "ne": "9-2", "hex": "..."}  a command-4 frame
    {"op": "raw", "hex": "..."}       raw bytes on the connection
    {"op": "drop"}                    close the connection
    {"op": "silence", "gne": "9-1", "on": true}   its Qx traffic unanswered
    {"op": "qx5-report", "gne": "9-1", "ne": "9-2", "code": "0x4005", "data": "hex", "dst": 0}
                                      a Qx5 report of the NE in a frame 4 (dst:
                                      the Qx packet's destination word)
    {"op": "down", "ne": "9-2", "on": true}   the NE unreachable (or back)
    {"op": "state", "gne": "9-1", "ne": "9-2"}    answered {"ok": true, "state": ...}
                                      what an NE of a "qx" GNE keeps
    {"op": "stats"}                   counters
What it decodes is logged as JSON lines.

    tolva-sim-ne-smp --scenario FILE [--ready FILE] [--log FILE]

Scenario: {"port": 0, "control": 0, "gnes": {"9-1": 0}, "tids": {"NE-A": "9-2"},
           "qx": [{"id": "9-1", "nes": ["9-2"], "state": {...}}], "down": ["9-3"],
           "mml": {"9-4": {"answers": {"LST-NE": "RETCODE = 0 ..."}}}}
The ready file receives {"smp": PORT, "control": PORT}.
"""

import argparse
import datetime
import importlib.machinery
import importlib.util
import json
import os
import socket
import struct
import sys
import threading

from nesimcommon import answer_control, ne_id, serve_control

HEAD = struct.Struct(">IIIIII")
REPORT = 0xFFFFFFFF


def qx_simulator():
    """The Qx simulator beside this script (installed as tolva-sim-ne-qx, in
    the sources qxnesim.py), loaded as a module: the GNEs of "qx" answer as
    its GNEs do."""
    here = os.path.dirname(os.path.realpath(__file__))
    for name in ("tolva-sim-ne-qx", "qxnesim.py"):
        path = os.path.join(here, name)
        if os.path.exists(path):
            loader = importlib.machinery.SourceFileLoader("qxnesim", path)
            spec = importlib.util.spec_from_loader("qxnesim", loader)
            module = importlib.util.module_from_spec(spec)
            loader.exec_module(module)
            return module
    raise RuntimeError("no Qx simulator beside %s" % here)


def behind_peer(qxsim, peer, spec, log):
    """A GNE of the Qx simulator whose packets travel in SMP frames: what it
    would write on its own connection goes to the peer's in a frame 4."""

    class Behind(qxsim.Gne):
        def __init__(self):
            # The Qx simulator's GNE as it is, without its own listener.
            super().__init__(dict(spec, address="127.0.0.1", port=0), log)
            self.server.close()
            self.protocol = 3

        def send(self, conn, data):
            at = 0
            while at + 16 <= len(data):
                (dlen,) = struct.unpack_from(">H", data, at + 10)
                pkt = data[at:at + 16 + dlen]
                at += 16 + dlen
                (src,) = struct.unpack_from(">I", pkt, 4)
                try:
                    peer.send(src, self.id, self.protocol, 4, pkt, REPORT)
                except (OSError, RuntimeError):
                    return

        def send_all(self, data):
            self.send(None, data)

    return Behind()


class Peer:
    def __init__(self, scenario, log):
        self.log = log
        self.gnes = {ne_id(k): int(v) for k, v in scenario.get("gnes", {}).items()}
        self.tids = {k: ne_id(v) for k, v in scenario.get("tids", {}).items()}
        self.lock = threading.Lock()
        self.conn = None
        self.counts = {}
        self.silent = set()
        self.down = {ne_id(n) for n in scenario.get("down", [])}
        # The NE MML NEs' answers by NE and upper-case command name.
        self.mml = {ne_id(n): {str(k).upper(): str(v) for k, v in e.get("answers", {}).items()}
                    for n, e in scenario.get("mml", {}).items()}
        # GNEs answered as the Qx simulator's, by GNE id, with their
        # partly received messages.
        self.qx = {}
        self.partial = {}
        specs = scenario.get("qx", [])
        if specs:
            qxsim = qx_simulator()
            for spec in specs:
                g = behind_peer(qxsim, self, spec, log)
                self.qx[g.id] = g
                self.partial[g.id] = {}
                self.gnes.setdefault(g.id, 0)

    def count(self, key):
        with self.lock:
            self.counts[key] = self.counts.get(key, 0) + 1

    def send(self, dst, gne, protocol, cmd, data, serial):
        frame = HEAD.pack(dst, gne, protocol, cmd, len(data), serial) + data
        with self.lock:
            conn = self.conn
        if conn is None:
            raise RuntimeError("no SMP connection")
        if cmd == 4:
            self.log.write(cmd=cmd, protocol=protocol, dst=dst, gne=gne, length=len(data))
        conn.sendall(frame)

    def serve(self, server):
        while True:
            conn, _ = server.accept()
            conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            with self.lock:
                self.conn = conn
            self.count("connections")
            threading.Thread(target=self.read, args=(conn,), daemon=True).start()

    def read(self, conn):
        buf = b""
        while True:
            try:
                chunk = conn.recv(65536)
            except OSError:
                chunk = b""
            if not chunk:
                break
            buf += chunk
            while len(buf) >= 24:
                dst, gne, protocol, cmd, length, serial = HEAD.unpack_from(buf)
                if len(buf) < 24 + length:
                    break
                data, buf = buf[24:24 + length], buf[24 + length:]
                try:
                    self.on_frame(dst, gne, protocol, cmd, data, serial)
                except OSError:
                    pass
        with self.lock:
            if self.conn is conn:
                self.conn = None
        conn.close()

    def on_frame(self, dst, gne, protocol, cmd, data, serial):
        self.count("cmd%d" % cmd)
        if cmd == 3:
            self.log.write(cmd=cmd, protocol=protocol, dst=dst, gne=gne, length=len(data))
            self.on_ne_data(dst, gne, protocol, data)
            return
        text = data.decode("latin-1")
        self.log.write(cmd=cmd, serial=serial, text=text if cmd != 7 else "<log-in>")
        if cmd == 9:
            reply = "".join("gne=%d,state=%d;" % (g, s) for g, s in sorted(self.gnes.items())) or "result=0;"
        else:
            fields = dict(p.split("=", 1) for c in text.split(";") for p in c.split(",") if "=" in p)
            g = ne_id(fields["gne"]) if "gne" in fields else None
            known = g is None or g in self.gnes or cmd == 5
            if cmd == 1 and g is not None and known:
                self.gnes[g] = 1
            if cmd == 2 and g is not None and known:
                self.gnes[g] = 0
            if cmd == 5 and g is not None:
                self.gnes.setdefault(g, 0)
            if cmd == 6 and g is not None:
                self.gnes.pop(g, None)
            reply = "result=%d;" % (0 if known else 1)
        self.send(0, 0, 11, cmd, reply.encode(), serial)

    def on_ne_data(self, dst, gne, protocol, data):
        if protocol == 10 and len(data) >= 4:
            text = data[4:].decode("latin-1")
            fields = text.rstrip(";").split(":")
            tid = fields[1] if len(fields) > 1 else ""
            ctag = fields[3] if len(fields) > 3 else "0"
            answer = "\r\n\n   %s 26-12-28 10:20:30\r\nM  %s COMPLD\r\n;" % (tid, ctag)
            body = answer.encode("latin-1")
            frame = struct.pack(">BBH", 3, 0, len(body) + 4) + body
            self.send(dst, gne, 10, 4, frame, REPORT)
        elif protocol == 5 and len(data) >= 16:
            d, s, ptype, length = struct.unpack_from(">IIHH", data)
            text = data[16:16 + length]
            if ptype == 3:
                body = self.mml_answer(d, text)
                if body is None:
                    return
                self.send(dst, gne, 5, 4, struct.pack(">IIHHB3x", 0, d, 0, len(body), 0) + body, REPORT)
                self.send(dst, gne, 5, 4, struct.pack(">IIHHB3x", 0, d, 1, 0, 0), REPORT)
            else:
                self.log.write(event="mml", type=ptype, dst=d, src=s)
        elif protocol in (2, 3, 4) and len(data) >= 16 and self.qx_gne(dst, gne) is not None:
            self.on_qx_gne(self.qx_gne(dst, gne), protocol, data)
        elif protocol in (2, 3) and len(data) >= 16:
            self.on_qx(dst, gne, protocol, data)
        elif protocol == 4 and len(data) >= 16:
            d, s = struct.unpack_from(">II", data)
            self.send(dst, gne, 4, 4, struct.pack(">II", s, d) + data[8:], REPORT)
        else:
            self.log.write(event="dropped", protocol=protocol)


    def mml_answer(self, ne, text):
        """The MML frame's text an NE answers a command with, None for an NE
        that is down. Only the command's name is logged: its parameters
        may carry passwords."""
        name = text.decode("latin-1").strip().lstrip(":").split(":", 1)[0].strip()
        with self.lock:
            down = ne in self.down
            answers = self.mml.get(ne)
        if down:
            self.log.write(event="ne-down", ne=ne, protocol=5, command=name)
            return None
        self.log.write(event="mml-command", ne=ne, command=name)
        if answers is None:
            return b"ACK:" + text
        answer = answers.get(name.upper())
        if answer is None:
            answer = "RETCODE = 1  unknown command %s" % name
        return answer.encode("latin-1", "replace")

    def qx_gne(self, dst, gne):
        """The "qx" GNE a frame 3 goes to: by its GNE word, else the one
        that carries its NE."""
        if gne in self.qx:
            return self.qx[gne]
        for g in self.qx.values():
            if dst in g.nes:
                return g
        return None

    def on_qx_gne(self, g, protocol, data):
        """A Qx or PLQP packet for an NE behind a "qx" GNE, handled as the Qx
        simulator handles the packets of its GNE's connection."""
        d, s, ptype, dlen, pri = struct.unpack_from(">IIHHB", data)
        body = data[16:16 + dlen]
        with self.lock:
            silent = g.id in self.silent
            down = d in self.down
        if silent:
            self.log.write(event="silent", gne=g.id, dst=d, type=ptype)
            return
        # An NMID application (destination 0) is the GNE's own.
        if down and (d != 0 or g.id in self.down):
            self.log.write(event="ne-down", gne=g.id, ne=d, type=ptype)
            return
        # Its answers travel in frames of the packet's protocol.
        g.protocol = protocol
        g.on_packet(None, d, ptype, body, pri, self.partial[g.id])

    def qx_send(self, gne, protocol, ne, ptype, data):
        pkt = struct.pack(">IIHHB3x", 0, ne, ptype, len(data), 0) + data
        self.send(ne, gne, protocol, 4, pkt, REPORT)

    def on_qx(self, dst, gne, protocol, data):
        """A Qx packet of the link layer: NMID applications and recycle
        tests answered, single-frame Qx5 commands acknowledged and answered
        with result 0 and the data "6f6b" ("ok")."""
        d, s, ptype, dlen = struct.unpack_from(">IIHH", data)
        body = data[16:16 + dlen]
        with self.lock:
            silent = gne in self.silent
        if silent:
            self.log.write(event="silent", gne=gne, dst=d, type=ptype)
            return
        if ptype == 104:
            self.qx_send(gne, protocol, d, 103, struct.pack(">I", 0))
            return
        if ptype == 2:
            self.qx_send(gne, protocol, d, 2, b"")
            return
        if ptype != 0 or len(body) < 10:
            return
        ack, ftype, number, index, count, flen, _ = struct.unpack(">BBHBBHH", body[:10])
        if ftype not in (0,) or count != 1:
            self.log.write(event="qx-frame", type=ftype)
            return
        message = body[10:10 + flen]
        if ack == 0xFF:
            self.qx_send(gne, protocol, d, 0, struct.pack(">BBHBBHH", 0, 1, number, 0, 0, 0, 0))
        if not message or message[0] not in (5, 8):
            return
        version, at = message[:4], 4
        self.count("qx5")
        while at + 12 <= len(message) - 1:
            serial, control, code, plen = struct.unpack(">IHHI", message[at:at + 12])
            at += 12 + plen
            self.log.write(event="qx5", ne=d, serial=serial, code=code)
            payload = bytes.fromhex("6f6b")
            stream = version + struct.pack(">IHHI", serial, 0x8000, code, len(payload) + 2) + \
                struct.pack(">H", 0) + payload + b"\x00"
            with self.lock:
                self.number = getattr(self, "number", 0) % 65535 + 1
                n = self.number
            self.qx_send(gne, protocol, d, 0, struct.pack(">BBHBBHH", 0, 0, n, 0, 1, len(stream), 0) + stream)


class Log:
    def __init__(self, path):
        self.lock = threading.Lock()
        self.out = open(path, "a", buffering=1) if path else sys.stdout

    def write(self, **fields):
        # Wall-clock time of the line, to lay the log beside the adapter's.
        fields["at"] = datetime.datetime.now().strftime("%H:%M:%S.%f")[:-3]
        with self.lock:
            self.out.write(json.dumps(fields, sort_keys=True) + "\n")
            self.out.flush()


def control(server, peer, log):
    def act(f, req):
        op = req["op"]
        if op == "stats":
            with peer.lock:
                counts = dict(peer.counts)
            f.write((json.dumps({"ok": True, "stats": counts}) + "\n").encode())
            return True
        if op == "report":
            peer.send(0, 0, 11, int(req["cmd"]), req["text"].encode(), REPORT)
        elif op == "ne-data":
            peer.send(ne_id(req.get("ne", 0)), 0, int(req["protocol"]), 4, bytes.fromhex(req["hex"]), REPORT)
        elif op == "silence":
            with peer.lock:
                if req.get("on", True):
                    peer.silent.add(ne_id(req["gne"]))
                else:
                    peer.silent.discard(ne_id(req["gne"]))
        elif op == "qx5-report":
            data = bytes.fromhex(req.get("data", ""))
            stream = b"\x05\x00\x00\x00" + struct.pack(">IHHI", 1, 0x8000, int(str(req["code"]), 0),
                                                         len(data)) + data + b"\x00"
            with peer.lock:
                peer.number = getattr(peer, "number", 0) % 65535 + 1
                n = peer.number
            body = struct.pack(">BBHBBHH", 0, 0, n, 0, 1, len(stream), 0) + stream
            ne = ne_id(req["ne"])
            pkt = struct.pack(">IIHHB3x", ne_id(req.get("dst", 0)), ne, 0, len(body), 0) + body
            peer.send(ne, ne_id(req["gne"]), 3, 4, pkt, REPORT)
        elif op == "down":
            with peer.lock:
                if req.get("on", True):
                    peer.down.add(ne_id(req["ne"]))
                else:
                    peer.down.discard(ne_id(req["ne"]))
        elif op == "state":
            g = peer.qx[ne_id(req["gne"])]
            st = g.state_of(ne_id(req["ne"]))
            with g.lock:
                view = json.dumps({"ok": True, "state": st.view()})
            f.write((view + "\n").encode())
            return True
        elif op == "raw":
            with peer.lock:
                c = peer.conn
            c.sendall(bytes.fromhex(req["hex"]))
        elif op == "drop":
            with peer.lock:
                c, peer.conn = peer.conn, None
            if c is not None:
                c.shutdown(socket.SHUT_RDWR)
                c.close()
        else:
            raise ValueError("unknown op " + op)
        log.write(control=op)
        return False

    serve_control(server, lambda conn: answer_control(conn, act))


def listen(port):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", port))
    s.listen(16)
    return s


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--scenario", required=True)
    parser.add_argument("--ready")
    parser.add_argument("--log")
    args = parser.parse_args()
    with open(args.scenario) as f:
        scenario = json.load(f)
    log = Log(args.log)
    peer = Peer(scenario, log)
    smp = listen(scenario.get("port", 0))
    ctl = listen(scenario.get("control", 0))
    threading.Thread(target=peer.serve, args=(smp,), daemon=True).start()
    ready = {"smp": smp.getsockname()[1], "control": ctl.getsockname()[1]}
    if args.ready:
        with open(args.ready + ".tmp", "w") as f:
            json.dump(ready, f)
        os.rename(args.ready + ".tmp", args.ready)
    else:
        print(json.dumps(ready), flush=True)
    try:
        control(ctl, peer, log)
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
