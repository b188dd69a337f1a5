"""An independent BER decoder for the schema tests, built on pyasn1 with
type definitions made from the schema files: a field without an index
carries its universal tag, a field with index n the context tag [n], IMPLICIT
(constructed for messages and lists) or, in modules of EXPLICIT tags, around
the field's own encoding; a CHOICE is its chosen alternative.

    pyasn1_schema_peer.py <schemas dir> <samples file>

Each line of the samples file is "<TypeName> <hex>"; for each the peer
prints one line: the decoded value as JSON, or "error: ..." when pyasn1
refuses the bytes or finds bytes after the value.
"""
import json
import os
import sys

from pyasn1.codec.ber import decoder
from pyasn1.type import namedtype, tag, univ

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import asnschema  # noqa: E402

PRIMS = {'INTEGER': univ.Integer, 'TinyInt': univ.Integer, 'BOOLEAN': univ.Boolean, 'OCTET STRING': univ.OctetString,
         'REAL': univ.Real}


class Specs:
    def __init__(self, root):
        self.mods, self.names = asnschema.read_all(root)
        self.made = {}

    def spec(self, tname):
        if tname in PRIMS:
            return PRIMS[tname]()
        if tname not in self.made:
            t = self.names[tname]
            if isinstance(t, asnschema.List):
                cls = type(t.name, (univ.SequenceOf,), {'componentType': self.spec(t.elem)})
            elif isinstance(t, asnschema.Enum):
                cls = type(t.name, (univ.Integer if t.code == 2 else univ.Enumerated,), {})
            else:
                nts = []
                for f in t.fields:
                    s = self.spec(f.type)
                    if f.index >= 0:
                        if t.module.explicit:
                            s = s.subtype(explicitTag=tag.Tag(tag.tagClassContext, tag.tagFormatConstructed, f.index))
                        else:
                            constructed = isinstance(s, (univ.Sequence, univ.SequenceOf))
                            fmt = tag.tagFormatConstructed if constructed else tag.tagFormatSimple
                            s = s.subtype(implicitTag=tag.Tag(tag.tagClassContext, fmt, f.index))
                    if f.optional:
                        nts.append(namedtype.OptionalNamedType(f.name, s))
                    else:
                        nts.append(namedtype.NamedType(f.name, s))
                base = univ.Choice if isinstance(t, asnschema.Choice) else univ.Sequence
                cls = type(t.name, (base,), {'componentType': namedtype.NamedTypes(*nts)})
            self.made[tname] = cls
        return self.made[tname]()


def plain(v):
    if isinstance(v, univ.Boolean):
        return bool(v)
    if isinstance(v, univ.Integer):
        return int(v)
    if isinstance(v, univ.Real):
        return float(v)
    if isinstance(v, univ.OctetString):
        return bytes(v).decode('latin-1')
    if isinstance(v, univ.SequenceOf):
        return [plain(e) for e in v]
    if isinstance(v, univ.Choice):
        name = v.getName()
        return {name: plain(v.getComponent())} if name else {}
    out = {}
    for name in [nt.name for nt in v.componentType.namedTypes]:
        c = v.getComponentByName(name, instantiate=False)
        if c is not univ.noValue and c.isValue:
            out[name] = plain(c)
    return out


def main():
    specs = Specs(sys.argv[1])
    with open(sys.argv[2]) as f:
        for line in f:
            line = line.strip()
            if not line:
                continue
            tname, hx = line.split(' ', 1)
            try:
                value, rest = decoder.decode(bytes.fromhex(hx), asn1Spec=specs.spec(tname))
                if rest:
                    print('error: %d bytes after the value' % len(rest))
                else:
                    print(json.dumps(plain(value), separators=(', ', ': ')))
            except Exception as e:  # pyasn1 raises several kinds
                print('error: %s' % str(e).replace('\n', ' ')[:200])


if __name__ == '__main__':
    main()
