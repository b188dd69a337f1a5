#!/usr/bin/python3
"""snmpd "pass" helper of the address tests: one table of address-valued
columns under .1.3.6.1.4.1.99998.1.1 (column.row), kept in a state file so
that a set is seen by later gets.

  addrpass.py STATE -g OID               get
  addrpass.py STATE -n OID               get-next (none: the tests only get)
  addrpass.py STATE -s OID TYPE VALUE    set of an "octet" or "string" value

Values are stored as hexadecimal bytes ("ipaddress" values as dotted text).
"""
import json
import os
import sys

BASE = ".1.3.6.1.4.1.99998.1.1"

ROW = {
    # column: (type, value)
    "2": ("octet", "7f000001 00a1"),                                    # UDP 127.0.0.1/161
    "3": ("octet", "00000000000000000000000000000001 0102"),            # UDP [::1]/258
    "4": ("octet", "0102030a 0b0c0d0e0f10"),                            # IPX
    "5": ("octet", "0102030a 0b0c0d0e0f10 1234"),                       # IPX socket
    "6": ("octet", "001a2b 010203"),                                    # MAC
    "8": ("ipaddress", "10.0.0.9"),                                     # IpAddress
}
# The generic column (7) differs by row: one kind of address each.
GEN = {
    "1": ("ipaddress", "10.0.0.9"),
    "2": ("octet", "0a000009"),
    "3": ("octet", "7f000001 00a1"),
    "4": ("octet", "0000000a 0000000000bc"),
    "5": ("octet", "0000000a 0000000000bc 0451"),
    "6": ("octet", "fe800000000000000000000000000001"),
    "7": ("octet", "01020304050607"),
    # Rows written by the tests.
    "8": ("octet", "0a000009"),
    "9": ("octet", "0a000009"),
}


def initial():
    table = {}
    for row in GEN:
        for col, v in ROW.items():
            table[col + "." + row] = list(v)
        table["7." + row] = list(GEN[row])
    return table


def load(path):
    if os.path.exists(path):
        with open(path) as f:
            return json.load(f)
    return initial()


def main():
    state = sys.argv[1]
    op = sys.argv[2]
    oid = sys.argv[3]
    if not oid.startswith(BASE + "."):
        return
    key = oid[len(BASE) + 1:]
    table = load(state)
    if op == "-g":
        if key in table:
            kind, value = table[key]
            text = value.replace(" ", "")
            if kind == "octet":
                text = " ".join(text[i:i + 2] for i in range(0, len(text), 2))
            print(oid)
            print(kind)
            print(text if kind != "octet" else text.upper())
    elif op == "-s":
        if key not in table or key.split(".")[0] == "8":
            print("not-writable")
            return
        kind = sys.argv[4]
        value = sys.argv[5].strip('"') if len(sys.argv) > 5 else ""
        if kind == "string":
            value = value.encode("latin-1").hex()
        elif kind == "octet":
            value = value.replace(" ", "").lower()
        elif kind == "ipaddress":
            pass
        else:
            print("wrong-type")
            return
        table[key] = ["ipaddress" if kind == "ipaddress" else "octet", value]
        with open(state + ".tmp", "w") as f:
            json.dump(table, f)
        os.replace(state + ".tmp", state)


main()
