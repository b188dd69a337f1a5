"""The schema tests' independent BER decoder (pyasn1), given the shared
schemas and the customer module's own: each line "<TypeName> <hex>" of the
samples file is answered with the decoded value as JSON or "error: ...".

    pyasn1_orvane_peer.py <repo root> <samples file>
"""
import os
import sys

root = sys.argv[1]
sys.path.insert(0, os.path.join(root, 'schemas', 'tests'))
import asnschema  # noqa: E402
import pyasn1_schema_peer as peer  # noqa: E402


class Specs(peer.Specs):
    def __init__(self, root):
        self.mods, self.names = asnschema.read_all(os.path.join(root, 'schemas'))
        here = os.path.join(root, 'inventory', 'orvane', 'schemas')
        for f in sorted(os.listdir(here)):
            if f.endswith('.asn'):
                m = asnschema.read_module(os.path.join(here, f))
                self.mods.append(m)
                for t in m.types:
                    self.names[t.name] = t
        self.made = {}


peer.Specs = Specs
sys.argv = [sys.argv[0], root, sys.argv[2]]
peer.main()
