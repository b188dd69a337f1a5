#!/usr/bin/env python3
"""tolva-sim-ne-qx: gateway NEs speaking Qx, for tests of the NE protocol adapter.

One TCP server per GNE (each on its own 127.0.a.b address), NEs behind it
from a JSON scenario. It answers NMID applications as the scenario says,
acknowledges and reassembles frames (checksums on protocol type 3, zlib
compressed data), answers Qx5 commands by code (result words, data, several
parts with bit 13), and answers recycle tests. A control port takes JSON
lines that push reports, ask for a frame again, drop or silence a GNE and
inject raw bytes. What it decodes is logged as JSON lines.

    tolva-sim-ne-qx --scenario FILE [--ready FILE] [--log FILE]

Scenario:
    {"control": 0,
     "gnes": [{"id": "9-1", "address": "127.0.9.1", "port": 0,
               "nmid": "accept", "checksum": false, "nes": ["9-2"],
               "answers": {"0x6301": {"result": 0, "data": "6f6b", "parts": 1}}}]}

- ids are "a-b" (a * 65536 + b) or numbers; port 0 picks a free port.
- nmid: "accept", "refuse1" .. "refuse4", "refuse5", "silent" or
  "other:ID" (accepted, but the answer names another NE).
- answers by command code: result word, data (hex), parts (bit 13 on all
  but the last part, each part its own stream), order (the frame indexes in
  the order they are sent, e.g. [2, 0, 1]; an index twice sends that frame
  twice); unknown codes get result 0.
- qx4 answers by command key (Qx4 streams are those whose first byte is
  neither 5 nor 8): {"0x1234": {"result": 4096, "records": [{"code":
  "0x0102", "result": 4096, "data": "6f6b"}]}}; result 0 (set succeeded,
  the default), 1 (set failed: 14-byte records from "data"), 0x1000 or
  0x1001 (query records), any other word alone.
- plqp answers by PLQP command code: a packet whose data begins "@SBS" is a
  PLQP command (32-byte head: "@SBS", four 16-bit fields, the first the
  code, five 32-bit fields, the first the serial, the second the data
  length); it is answered with the same head, the data length and the
  result word (32-bit field 2) of the answer, then its data:
  {"0x0101": {"result": 0, "data": "6f6b", "from": "9-3", "silent": false}};
  unknown codes get result 0 and their own data back; "from" answers in the
  name of another NE.
- nes' state ("state": {"9-2": {"boards": [{"slot": 1, "shelf": -1, "type": 21,
  "name": "SL16", "typeName": "SL16", "domains": [1]}], "fibreParams":
  {"wane": "0.2500", "length": "12.0000", "mediumType": 1}, "refuse":
  {"0x7a02": 5}}}) answers the NE-manager's own commands, whose parameters
  and answers are JSON texts, from what each NE keeps (an "answers" entry of
  the same code goes first):
    0x7A01 boards            -> {"boards": [...]}
    0x7A02 create a fibre    {"id", "name", "src", "snk"} kept by the NE under
           its ends ("ne-shelf-slot-port>ne-shelf-slot-port")
    0x7A03 delete a fibre    the same, by its ends
    0x7A11 fibre parameters  {"id", "port"} -> {"wane", "length", "mediumType"}
           (what was set for the fibre, else "fibreParams"; {} without either)
    0x7A12 set parameters    {"id", "port", "wane", "length", "mediumType"}
    0x7A21 port capability   {"function", "ports": [fdn]} -> {fdn: 1}
    0x7A22 port address      {"flag": 0 set | 1 remove, "port", "ip", "mask"}
    0x7A31 access parameters {"protocol", "user", "port", ...} (no secret)
    0x7A41 optical power     {"ports": ["slot-port"]} -> {"slot-port": true}
           (every port of its boards; "noPower": ["slot-port"] answers false)
    0x7A42 power port names  {"nameType", "ports"} -> {"slot-port": name}
           ("portNames", else "<board name>-<port>" on its boards)
    0x7A43 display names     {"ports"} -> {"slot-port": {"neName", "slotName",
           "portName", "shelfName" (boards on a shelf)}} ("name" of the NE)
    0x7A44 power values      {"current", "ports"} -> {"slot-port": {"inPower",
           ...}} for the ports measuring power: "power" {"slot-port": {...}},
           else "powerDefault"; a standard power set replaces stdInPow
           (direction 0) or stdOutPower (1)
    0x7A45 standard power    {"ports": [{"port", "direction", "std"}]} ->
           {"slot-port/direction": {"std"}} (ports of its boards)
    0x7A46 ONE of boards     {"slots": [n]} -> {"n": ONE} (a board's "one",
           else the NE's "one"; boards of no ONE left out)
    0x7A47 port details      {"ports": [fdn]} -> {fdn: {...}} from
           "portDetails" ({fdn: {"name", "type", "level", "speed"}})
  "refuse" answers a code with that result word and changes nothing; each
  is logged as {"event": "ne-state", "op": ..., "ne": ..., "request": ...}.
The ready file receives {"gnes": {"9-1": PORT}, "control": PORT} once all
listen. Control lines (answered {"ok": true} or {"ok": false, "error": ...}):
    {"op": "report", "gne": "9-1", "ne": "9-2", "codes": ["0x4005"], "data": "hex"}
    {"op": "report-qx4", "gne": "9-1", "ne": "9-2", "key": "0x4005",
     "commands": [{"code": "0x0501", "data": "hex"}]}      result word 0xFFFF
    {"op": "push-compressed", "gne": "9-1", "ne": "9-2", "size": N, "length": L}
        N zero bytes compressed, announced as L bytes (default N)
    {"op": "resend-frame", "gne": "9-1", "ne": "9-2", "packet": N, "index": I}
    {"op": "drop", "gne": "9-1"}      close its connections
    {"op": "silence", "gne": "9-1", "on": true}   read and answer nothing
    {"op": "inject", "gne": "9-1", "hex": "..."}  raw bytes on its connections
    {"op": "state", "gne": "9-1", "ne": "9-2"}    answered {"ok": true, "state":
        {"fibres": {...}, "params": {...}, "addresses": {...}, "access": {...}}}
"""

import json
import socket
import struct
import threading
import zlib

from nesimcommon import GneListener, Log, ne_id, parse_args, received, serve_control, write_ready

FRAME_DATA = 908


def checksum(data):
    return sum(data) & 0xFFFF


def packet(dst, src, ptype, data=b"", pri=0):
    return struct.pack(">IIHHB3x", dst, src, ptype, len(data), pri) + data


def frame(ack, ftype, number, index, count, data, with_sum):
    return struct.pack(">BBHBBHH", ack, ftype, number, index, count, len(data),
                       checksum(data) if with_sum else 0) + data


# The NE-manager's own commands the NEs answer from what they keep.
NE_OPS = {0x7A01: "boards", 0x7A02: "create-fibre", 0x7A03: "delete-fibre", 0x7A11: "get-fibre-params",
          0x7A12: "set-fibre-params", 0x7A21: "port-capability", 0x7A22: "port-address",
          0x7A31: "access-parameters", 0x7A41: "power-support", 0x7A42: "power-names",
          0x7A43: "display-names", 0x7A44: "power-values", 0x7A45: "set-std-power", 0x7A46: "board-ones",
          0x7A47: "port-details"}


def fibre_key(req):
    """A fibre on an NE by its ends: "ne-shelf-slot-port>ne-shelf-slot-port"."""
    def end(e):
        e = e if isinstance(e, dict) else {}
        return "-".join(str(e.get(k, "")) for k in ("ne", "shelf", "slot", "port"))
    return end(req.get("src")) + ">" + end(req.get("snk"))


class NeState:
    """What one NE keeps: its boards, fibres, fibre parameters, port
    addresses and access parameters."""

    def __init__(self, spec):
        self.boards = list(spec.get("boards", []))
        self.defaults = dict(spec.get("fibreParams", {}))
        self.refuse = {int(k, 0): int(v) for k, v in spec.get("refuse", {}).items()}
        self.no_power = set(spec.get("noPower", []))
        self.name = spec.get("name")
        self.port_names = dict(spec.get("portNames", {}))
        self.power = {k: dict(v) for k, v in spec.get("power", {}).items()}
        self.power_default = spec.get("powerDefault")
        self.one = spec.get("one")
        self.port_details = dict(spec.get("portDetails", {}))
        self.fibres, self.params, self.addresses, self.access, self.std = {}, {}, {}, {}, {}

    def view(self):
        return {"fibres": self.fibres, "params": self.params, "addresses": self.addresses, "access": self.access,
                "stdPower": self.std}

    def board(self, port):
        """The board of a "slot-port" text, None when the NE has none there."""
        slot = str(port).split("-")[0]
        if not slot.isdigit():
            return None
        for b in self.boards:
            if int(b.get("slot", 0)) == int(slot):
                return b
        return None

    def power_of(self, port):
        """The power values of a port measuring power, None for others."""
        if self.board(port) is None or port in self.no_power:
            return None
        values = self.power.get(port, self.power_default)
        if not isinstance(values, dict):
            return None
        values = dict(values)
        for direction, name in (("0", "stdInPow"), ("1", "stdOutPower")):
            kept = self.std.get(port + "/" + direction)
            try:
                values[name] = int(float(kept))
            except (TypeError, ValueError):
                pass
        return values


class Gne(GneListener):
    def __init__(self, spec, log):
        self.id = ne_id(spec["id"])
        self.name = str(spec["id"])
        self.address = spec.get("address", "127.0.0.1")
        self.port = int(spec.get("port", 0))
        self.nmid = spec.get("nmid", "accept")
        self.with_sum = bool(spec.get("checksum", False))
        self.nes = {ne_id(n) for n in spec.get("nes", [])} | {self.id}
        self.answers = {int(k, 0): v for k, v in spec.get("answers", {}).items()}
        self.qx4 = {int(k, 0): v for k, v in spec.get("qx4", {}).items()}
        self.plqp = {int(k, 0): v for k, v in spec.get("plqp", {}).items()}
        self.nestate = {ne_id(k): NeState(v) for k, v in spec.get("state", {}).items()}
        self.log = log
        self.silent = False
        self.number = 1
        self.listen(self.address, self.port, 64)

    def connected(self, conn):
        self.log.write(gne=self.name, event="connected")

    def next_number(self):
        with self.lock:
            n = self.number
            self.number = (self.number + 1) & 0xFFFF
            return n

    def drop(self):
        super().drop()
        self.log.write(gne=self.name, event="dropped")

    def read(self, conn):
        buf = b""
        partial = {}
        for chunk in received(conn):
            buf += chunk
            while len(buf) >= 16:
                dst, src, ptype, dlen, pri = struct.unpack(">IIHHB", buf[:13])
                if len(buf) < 16 + dlen:
                    break
                data, buf = buf[16:16 + dlen], buf[16 + dlen:]
                if self.silent:
                    continue
                self.on_packet(conn, dst, ptype, data, pri, partial)
        self.forget(conn)
        self.log.write(gne=self.name, event="closed")

    def on_packet(self, conn, dst, ptype, data, pri, partial):
        if ptype == 104:
            self.log.write(gne=self.name, event="nmid", nmid=data[0] if data else None, mode=self.nmid)
            if self.nmid == "silent":
                return
            src, code = self.id, 0
            if self.nmid.startswith("refuse"):
                code = int(self.nmid[6:] or "1")
            elif self.nmid.startswith("other:"):
                src = ne_id(self.nmid[6:])
            self.send(conn, packet(0, src, 103, struct.pack(">I", code)))
            return
        if ptype == 2:
            self.log.write(gne=self.name, event="recycle", ne=dst)
            self.send(conn, packet(0, dst, 2))
            return
        if data[:4] == b"@SBS":
            self.on_plqp(conn, dst, data)
            return
        if ptype != 0 or len(data) < 4:
            return
        ack, ftype, number = struct.unpack(">BBH", data[:4])
        if ftype == 5:
            return
        if len(data) < 10:
            return
        index, count, flen, fsum = struct.unpack(">BBHH", data[4:10])
        body = data[10:10 + flen]
        if ftype not in (0, 9):
            self.log.write(gne=self.name, event="frame", type=ftype, packet=number, index=index, ne=dst)
            return
        if ftype not in (0, 9):
            return
        if self.with_sum and fsum != checksum(body):
            self.log.write(gne=self.name, event="bad-checksum", packet=number, ne=dst)
            self.send(conn, packet(dst, 0, 0, frame(0, 3, number, 0, 0, b"", False)))
            return
        frames = partial.setdefault((dst, number), {})
        frames[index] = body
        if len(frames) < count:
            return
        del partial[(dst, number)]
        message = b"".join(frames[i] for i in sorted(frames))
        if ack == 0xFF:
            self.send(conn, packet(0, dst, 0, frame(0, 1, number, 0, 0, b"", False)))
        if ftype == 9:
            (length,) = struct.unpack(">I", message[:4])
            message = zlib.decompress(message[4:])
            self.log.write(gne=self.name, event="uncompressed", length=length, got=len(message))
        self.on_message(conn, dst, message, number)

    def on_message(self, conn, ne, message, number=0):
        if ne not in self.nes:
            self.log.write(gne=self.name, event="unknown-ne", ne=ne)
            return
        if not message or message[0] not in (5, 8):
            self.on_qx4(conn, ne, message, number)
            return
        version = message[:4]
        at = 4
        while at + 12 <= len(message) - 1:
            serial, control, code, plen = struct.unpack(">IHHI", message[at:at + 12])
            params = message[at + 12:at + 12 + plen]
            at += 12 + plen
            self.log.write(gne=self.name, event="command", ne=ne, serial=serial, code=code,
                           params=params.hex(), packet=number)
            if code in NE_OPS and code not in self.answers:
                result, payload = self.ne_op(ne, code, params)
                answer = {}
            else:
                answer = self.answers.get(code, {})
                result = int(answer.get("result", 0))
                payload = bytes.fromhex(answer.get("data", ""))
            parts = max(1, int(answer.get("parts", 1)))
            for part in range(parts):
                ctrl = 0x8000 | (0x2000 if part < parts - 1 else 0)
                stream = version + struct.pack(">IHHI", serial, ctrl, code, len(payload) + 2) + \
                    struct.pack(">H", result) + payload + b"\x00"
                self.send_message(conn, ne, stream, answer.get("order"))

    def state_of(self, ne):
        with self.lock:
            return self.nestate.setdefault(ne, NeState({}))

    def ne_op(self, ne, code, params):
        """The NE-manager's own command `code` on NE `ne`: (result, data)."""
        op = NE_OPS[code]
        try:
            req = json.loads(params.decode("utf-8")) if params else {}
        except ValueError:
            req = None
        self.log.write(gne=self.name, event="ne-state", op=op, ne=ne, request=req)
        if not isinstance(req, dict):
            return 0x0004, b""
        st = self.state_of(ne)
        with self.lock:
            refused = st.refuse.get(code)
            if refused:
                return refused, b""
            out = {}
            if op == "boards":
                out = {"boards": st.boards}
            elif op == "create-fibre":
                st.fibres[fibre_key(req)] = req
            elif op == "delete-fibre":
                st.fibres.pop(fibre_key(req), None)
            elif op == "get-fibre-params":
                out = dict(st.params.get(str(req.get("id")), st.defaults))
            elif op == "set-fibre-params":
                kept = dict(st.params.get(str(req.get("id")), st.defaults))
                kept.update({k: req[k] for k in ("wane", "length", "mediumType") if k in req})
                st.params[str(req.get("id"))] = kept
            elif op == "port-capability":
                out = {p: 1 for p in req.get("ports", [])}
            elif op == "port-address":
                if int(req.get("flag", 0)) == 0:
                    st.addresses[str(req.get("port"))] = str(req.get("ip"))
                else:
                    st.addresses.pop(str(req.get("port")), None)
            elif op == "access-parameters":
                st.access = req
            elif op == "power-names":
                for p in req.get("ports", []):
                    b = st.board(p)
                    if str(p) in st.port_names:
                        out[str(p)] = st.port_names[str(p)]
                    elif b is not None:
                        out[str(p)] = "%s-%s" % (b.get("name", ""), str(p).split("-", 1)[-1])
            elif op == "display-names":
                for p in req.get("ports", []):
                    b = st.board(p)
                    if b is None:
                        continue
                    port = str(p).split("-", 1)[-1]
                    names = {"neName": st.name or "NE-%d" % ne, "slotName": "%s-%s" % (b.get("slot"), b.get("name", "")),
                             "portName": "%s(%s-%s)" % (port, b.get("name", ""), port)}
                    if int(b.get("shelf", -1)) != -1:
                        names["shelfName"] = "Shelf%d" % int(b["shelf"])
                    out[str(p)] = names
            elif op == "power-values":
                for p in req.get("ports", []):
                    values = st.power_of(str(p))
                    if values is not None:
                        out[str(p)] = values
            elif op == "set-std-power":
                for p in req.get("ports", []):
                    if not isinstance(p, dict) or st.board(p.get("port")) is None:
                        continue
                    key = "%s/%s" % (p.get("port"), int(p.get("direction", 0)))
                    if "std" in p:
                        st.std[key] = str(p["std"])
                    out[key] = {"std": st.std.get(key, "")}
            elif op == "board-ones":
                for slot in req.get("slots", []):
                    b = st.board("%s-0" % slot)
                    one = b.get("one", st.one) if b is not None else None
                    if one is not None:
                        out[str(slot)] = int(one)
            elif op == "port-details":
                for fdn in req.get("ports", []):
                    if str(fdn) in st.port_details:
                        out[str(fdn)] = st.port_details[str(fdn)]
            elif op == "power-support":
                slots = {int(b.get("slot", 0)) for b in st.boards}
                for p in req.get("ports", []):
                    if str(p).split("-")[0].isdigit() and int(str(p).split("-")[0]) in slots:
                        out[str(p)] = str(p) not in st.no_power
        return 0, json.dumps(out).encode("utf-8")

    def on_plqp(self, conn, ne, data):
        if ne not in self.nes or len(data) < 32:
            self.log.write(gne=self.name, event="plqp-dropped", ne=ne, length=len(data))
            return
        shorts = list(struct.unpack(">4H", data[4:12]))
        longs = list(struct.unpack(">5I", data[12:32]))
        code, serial = shorts[0], longs[0]
        payload = data[32:32 + longs[1]]
        self.log.write(gne=self.name, event="plqp", ne=ne, code=code, serial=serial, data=payload.hex())
        answer = self.plqp.get(code, {})
        if answer.get("silent"):
            return
        out = bytes.fromhex(answer["data"]) if "data" in answer else payload
        longs[1], longs[2] = len(out), int(answer.get("result", 0))
        src = ne_id(answer["from"]) if "from" in answer else ne
        self.send(conn, packet(0, src, 0, b"@SBS" + struct.pack(">4H5I", *shorts, *longs) + out))

    def on_qx4(self, conn, ne, message, number):
        if len(message) < 18:
            self.log.write(gne=self.name, event="qx4", ne=ne, length=len(message))
            return
        version, serial, key = message[:4], message[4:8], struct.unpack(">H", message[8:10])[0]
        (count,) = struct.unpack(">H", message[16:18])
        at, commands = 18, []
        for _ in range(count):
            if at + 3 > len(message):
                break
            code, dlen = struct.unpack(">HB", message[at:at + 3])
            commands.append({"code": code, "data": message[at + 3:at + 3 + dlen].hex()})
            at += 3 + dlen
        self.log.write(gne=self.name, event="qx4-command", ne=ne, key=key, commands=commands, packet=number)
        answer = self.qx4.get(key, {})
        result = int(str(answer.get("result", 0)), 0)
        body = b""
        records = answer.get("records", [])
        if result == 1:
            body = struct.pack(">H", len(records))
            for r in records:
                body += struct.pack(">HH", int(str(r["code"]), 0), int(str(r.get("result", 0)), 0)) + \
                    bytes.fromhex(r.get("data", "")).ljust(12, b"\0")[:12]
        elif result in (0x1000, 0x1001):
            body = struct.pack(">H", len(records))
            for r in records:
                data = bytes.fromhex(r.get("data", ""))
                body += struct.pack(">HHB", int(str(r["code"]), 0), int(str(r.get("result", 0x1000)), 0),
                                    len(data)) + data
        head = version + serial + struct.pack(">HHHH", key, 0xCCCC, 0xFFFF, result)
        self.send_message(conn, ne, head + body)

    def send_message(self, conn, ne, stream, order=None, ftype=0):
        number = self.next_number()
        pieces = [stream[i:i + FRAME_DATA] for i in range(0, len(stream), FRAME_DATA)] or [b""]
        out = b""
        for i in (order if order else range(len(pieces))):
            out += packet(0, ne, 0, frame(0, ftype, number, i, len(pieces), pieces[i], self.with_sum))
        if conn is None:
            self.send_all(out)
        else:
            self.send(conn, out)
        return number


def control(server, gnes, log):
    def handle(conn):
        f = conn.makefile("rwb", buffering=0)
        for line in f:
            try:
                req = json.loads(line)
                gne = gnes[str(req["gne"])]
                op = req["op"]
                if op == "report":
                    stream = b"\x08\x00\x00\x00"
                    data = bytes.fromhex(req.get("data", ""))
                    for i, code in enumerate(req.get("codes", [])):
                        stream += struct.pack(">IHHI", i + 1, 0x8000, int(str(code), 0), len(data)) + data
                    gne.send_message(None, ne_id(req["ne"]), stream + b"\x00")
                elif op == "report-qx4":
                    body = b""
                    commands = req.get("commands", [])
                    for c in commands:
                        data = bytes.fromhex(c.get("data", ""))
                        body += struct.pack(">HB", int(str(c["code"]), 0), len(data)) + data
                    head = b"\x04\x01\x00\x00" + struct.pack(">IHHHH", 0, int(str(req["key"]), 0), 0xCCCC,
                                                             0xFFFF, 0xFFFF)
                    gne.send_message(None, ne_id(req["ne"]), head + struct.pack(">H", len(commands)) + body)
                elif op == "push-compressed":
                    size = int(req["size"])
                    data = struct.pack(">I", int(req.get("length", size))) + zlib.compress(bytes(size), 9)
                    number = gne.send_message(None, ne_id(req["ne"]), data, None, 9)
                    f.write((json.dumps({"ok": True, "packet": number}) + "\n").encode())
                    log.write(gne=gne.name, event="control", op=op)
                    continue
                elif op == "resend-frame":
                    gne.send_all(packet(0, ne_id(req["ne"]), 0,
                                        frame(0, 6, int(req["packet"]), int(req["index"]), 0, b"", False)))
                elif op == "drop":
                    gne.drop()
                elif op == "silence":
                    gne.silent = bool(req.get("on", True))
                elif op == "inject":
                    gne.send_all(bytes.fromhex(req["hex"]))
                elif op == "state":
                    st = gne.state_of(ne_id(req["ne"]))
                    with gne.lock:
                        view = json.dumps({"ok": True, "state": st.view()})
                    f.write((view + "\n").encode())
                    continue
                else:
                    raise ValueError("unknown op " + op)
                log.write(gne=gne.name, event="control", op=op)
                f.write(b'{"ok": true}\n')
            except (KeyError, ValueError, TypeError) as e:
                f.write((json.dumps({"ok": False, "error": str(e)}) + "\n").encode())
        conn.close()

    serve_control(server, handle)


def main():
    args = parse_args(__doc__)
    try:  # many GNEs need many descriptors
        import resource
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    except (ImportError, ValueError, OSError):
        pass
    threading.stack_size(512 * 1024)  # a thread per GNE and per connection
    with open(args.scenario) as f:
        scenario = json.load(f)
    log = Log(args.log)
    gnes = {}
    for spec in scenario.get("gnes", []):
        g = Gne(spec, log)
        gnes[g.name] = g
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", int(scenario.get("control", 0))))
    server.listen(4)
    for g in gnes.values():
        threading.Thread(target=g.serve, daemon=True).start()
    threading.Thread(target=control, args=(server, gnes, log), daemon=True).start()
    ready = {"gnes": {name: g.port for name, g in gnes.items()}, "control": server.getsockname()[1]}
    if args.ready:
        write_ready(args.ready, ready)
    log.write(event="ready", **ready)
    threading.Event().wait()


if __name__ == "__main__":
    main()
