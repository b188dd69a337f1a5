"""An independent BER peer for the runtime's tests, built on pyasn1.

    pyasn1_peer.py decode <Type> <hex>   decodes with pyasn1, prints the value
                                         as JSON and pyasn1's own re-encoding
    pyasn1_peer.py encode <sample>       prints the hex of a value built and
                                         encoded by pyasn1

The types mirror tests/schema/asntest.asn and asnchoice.asn as pyasn1 type
definitions: OPTIONAL members carry IMPLICIT context tags of their index
(constructed for messages and lists); TExplicit carries EXPLICIT context tags;
a tagged CHOICE is tagged EXPLICIT, an untagged one is recognised by its
alternatives' tags.
"""
import json
import sys

from pyasn1.codec.ber import decoder, encoder
from pyasn1.type import namedtype, namedval, tag, univ


def ctx(n, constructed=False):
    return tag.Tag(tag.tagClassContext, tag.tagFormatConstructed if constructed else tag.tagFormatSimple, n)


def imp(t, n):
    constructed = isinstance(t, (univ.Sequence, univ.SequenceOf))
    return t.subtype(implicitTag=ctx(n, constructed))


def exp(t, n):
    return t.subtype(explicitTag=ctx(n, True))


class TState(univ.Enumerated):
    namedValues = namedval.NamedValues(('up', 0), ('down', 1), ('unknown', 7))


class TSub(univ.Sequence):
    componentType = namedtype.NamedTypes(
        namedtype.NamedType('a', univ.Integer()),
        namedtype.OptionalNamedType('b', imp(univ.OctetString(), 0)))


class TIntList(univ.SequenceOf):
    componentType = univ.Integer()


class TSubList(univ.SequenceOf):
    componentType = TSub()


class TStrList(univ.SequenceOf):
    componentType = univ.OctetString()


class TAddress(univ.Sequence):
    componentType = namedtype.NamedTypes(
        namedtype.NamedType('id', univ.Integer()),
        namedtype.NamedType('big', univ.Integer()),
        namedtype.NamedType('flag', univ.Boolean()),
        namedtype.NamedType('name', univ.OctetString()),
        namedtype.NamedType('ratio', univ.Real()),
        namedtype.NamedType('state', TState()),
        namedtype.NamedType('nothing', univ.Null()),
        namedtype.NamedType('sub', TSub()),
        namedtype.NamedType('ints', TIntList()),
        namedtype.NamedType('tinies', TIntList()),
        namedtype.NamedType('subs', TSubList()),
        namedtype.NamedType('names', TStrList()),
        namedtype.OptionalNamedType('poNum', imp(univ.Integer(), 0)),
        namedtype.OptionalNamedType('poText', imp(univ.OctetString(), 1)),
        namedtype.OptionalNamedType('poSub', imp(TSub(), 2)),
        namedtype.OptionalNamedType('poList', imp(TSubList(), 3)),
        namedtype.OptionalNamedType('poFlag', imp(univ.Boolean(), 4)),
        namedtype.OptionalNamedType('poReal', imp(univ.Real(), 5)),
        namedtype.OptionalNamedType('poState', imp(TState(), 6)),
        namedtype.NamedType('kind', univ.Integer()))


class TIrregular(univ.Sequence):
    componentType = namedtype.NamedTypes(
        namedtype.NamedType('key', univ.OctetString()),
        namedtype.OptionalNamedType('o0', imp(univ.Integer(), 0)),
        namedtype.OptionalNamedType('o1', imp(univ.OctetString(), 1)),
        namedtype.OptionalNamedType('o2', imp(univ.Integer(), 2)),
        namedtype.OptionalNamedType('o3', imp(univ.Integer(), 3)),
        namedtype.OptionalNamedType('strFdn', imp(univ.OctetString(), 5)),
        namedtype.OptionalNamedType('addiInfoList', imp(TStrList(), 4)))


class TExplicit(univ.Sequence):
    componentType = namedtype.NamedTypes(
        namedtype.NamedType('retCode', univ.Integer()),
        namedtype.OptionalNamedType('retCodeEx', exp(univ.Integer(), 0)),
        namedtype.OptionalNamedType('ver', exp(univ.OctetString(), 1)),
        namedtype.OptionalNamedType('tables', exp(TSubList(), 2)))


class TPick(univ.Choice):
    componentType = namedtype.NamedTypes(
        namedtype.NamedType('num', univ.Integer()),
        namedtype.NamedType('text', imp(univ.OctetString(), 0)),
        namedtype.NamedType('sub', imp(TSub(), 1)),
        namedtype.NamedType('ints', imp(TIntList(), 2)),
        namedtype.NamedType('state', TState()))


class TPickX(univ.Choice):
    componentType = namedtype.NamedTypes(
        namedtype.NamedType('num', univ.Integer()),
        namedtype.NamedType('text', exp(univ.OctetString(), 0)),
        namedtype.NamedType('sub', exp(TSub(), 1)))


class CValue(univ.Choice):
    componentType = namedtype.NamedTypes(
        namedtype.NamedType('num', univ.Integer()),
        namedtype.NamedType('text', univ.OctetString()),
        namedtype.NamedType('flag', imp(univ.Boolean(), 0)),
        namedtype.NamedType('sub', imp(TSub(), 1)))


class CNested(univ.Choice):
    componentType = namedtype.NamedTypes(
        namedtype.NamedType('value', CValue()),
        namedtype.NamedType('pick', exp(TPick(), 2)),
        namedtype.NamedType('state', TState()),
        namedtype.NamedType('none', univ.Null()))


class CHolder(univ.Sequence):
    componentType = namedtype.NamedTypes(
        namedtype.NamedType('id', univ.Integer()),
        namedtype.NamedType('value', CValue()),
        namedtype.OptionalNamedType('pick', exp(TPick(), 3)),
        namedtype.OptionalNamedType('nested', CNested()),
        namedtype.NamedType('x', exp(TPickX(), 4)),
        namedtype.OptionalNamedType('tail', univ.Real()))


class CValueList(univ.SequenceOf):
    componentType = CValue()


class CHolderX(univ.Sequence):
    componentType = namedtype.NamedTypes(
        namedtype.NamedType('value', exp(CValue(), 0)),
        namedtype.OptionalNamedType('opt', CValue()),
        namedtype.OptionalNamedType('list', exp(CValueList(), 5)))


# CHolder with a BOOLEAN where the CHOICE member stands: no alternative has its tag.
class CHolderBadAlt(univ.Sequence):
    componentType = namedtype.NamedTypes(
        namedtype.NamedType('id', univ.Integer()),
        namedtype.NamedType('value', univ.Boolean()),
        namedtype.NamedType('x', exp(TPickX(), 4)))


TYPES = {'TSub': TSub, 'TAddress': TAddress, 'TIrregular': TIrregular, 'TExplicit': TExplicit,
         'TIntList': TIntList, 'CHolder': CHolder, 'CHolderX': CHolderX}


def plain(v):
    if isinstance(v, univ.Choice):
        return {v.getName(): plain(v.getComponent())}
    if isinstance(v, univ.Sequence):
        out = {}
        for name in [nt.name for nt in v.componentType.namedTypes]:  # declaration order
            c = v.getComponentByName(name)
            if c.isValue:
                out[name] = plain(c)
        return out
    if isinstance(v, univ.SequenceOf):
        return [plain(x) for x in v]
    if isinstance(v, univ.Boolean):
        return bool(v)
    if isinstance(v, (univ.Integer, univ.Enumerated)):
        return int(v)
    if isinstance(v, univ.Real):
        return float(v)
    if isinstance(v, univ.Null):  # before OctetString: pyasn1 derives Null from it
        return None
    if isinstance(v, univ.OctetString):
        return bytes(v).decode('latin-1')
    raise TypeError(type(v))


def sample(name):
    if name == 'address':
        a = TAddress()
        a['id'] = 0x300000
        a['big'] = -(2 ** 40)
        a['flag'] = True
        a['name'] = b'from pyasn1'
        a['ratio'] = 0.75
        a['state'] = 'unknown'
        a['nothing'] = univ.Null('')
        a['sub']['a'] = 12
        a['sub']['b'] = b'bee'
        for i in (1, -2, 300):
            a['ints'].append(i)
        a['tinies'].append(-1)
        s = a['subs'].componentType.clone()
        s['a'] = 5
        a['subs'].append(s)
        a['names'].append(b'n')
        a['poText'] = b'opt'
        a['poSub']['a'] = 77
        a['poList'].append(TSub().clone())
        a['poList'][0]['a'] = 8
        a['poReal'] = 1e-3
        a['kind'] = 9
        return a
    if name == 'irregular':
        t = TIrregular()
        t['key'] = b'K'
        t['o2'] = 22
        t['strFdn'] = b'FDN'
        t['addiInfoList'].append(b'i1')
        t['addiInfoList'].append(b'i2')
        return t
    if name == 'explicit':
        t = TExplicit()
        t['retCode'] = -5
        t['ver'] = b'1.0'
        t['tables'].append(TSub().clone())
        t['tables'][0]['a'] = 3
        return t
    if name == 'holder':
        h = CHolder()
        h['id'] = -70000
        h['value']['sub']['a'] = 4
        h['value']['sub']['b'] = b'in'
        h['pick']['ints'].append(1)
        h['pick']['ints'].append(2)
        h['nested']['pick']['state'] = 'unknown'
        h['x']['sub']['a'] = 6
        h['tail'] = 0.5
        return h
    if name == 'holderx':
        h = CHolderX()
        h['value']['text'] = b'v'
        h['opt']['flag'] = True
        for k in range(3):
            h['list'].append(CValue().clone())
        h['list'][0]['num'] = 300
        h['list'][1]['text'] = b''
        h['list'][2]['sub']['a'] = -1
        return h
    if name == 'badalt':
        h = CHolderBadAlt()
        h['id'] = 1
        h['value'] = True
        h['x']['num'] = 2
        return h
    raise KeyError(name)


def main():
    if sys.argv[1] == 'decode':
        schema = TYPES[sys.argv[2]]()
        value, rest = decoder.decode(bytes.fromhex(sys.argv[3]), asn1Spec=schema)
        if rest:
            raise ValueError('trailing bytes')
        print(json.dumps(plain(value)))
        print(encoder.encode(value).hex())
    else:
        print(encoder.encode(sample(sys.argv[2])).hex())


main()
