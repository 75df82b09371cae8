#!/usr/bin/env python3
"""Seeds the fuzz corpora: the example scripts, and the scripts, expressions
and page ranges that the tests spell as C++ string literals.

    seeds.py SOURCE_DIR CORPUS_DIR

Each seed is a file named by the hash of its bytes, so running it again adds
nothing twice and leaves what the fuzzer found alone."""
import hashlib
import pathlib
import re
import sys

LITERAL = re.compile(r'R"(?P<d>[^(\s]*)\((?P<raw>.*?)\)(?P=d)"|"(?P<esc>(?:[^"\\\n]|\\.)*)"', re.S)
ESCAPES = {'n': b'\n', 'r': b'\r', 't': b'\t', '\\': b'\\', '"': b'"', "'": b"'", '0': b'\0', '?': b'?'}


def unescape(text):
    out = bytearray()
    i = 0
    while i < len(text):
        c = text[i]
        if c != '\\' or i + 1 == len(text):
            out += c.encode()
            i += 1
            continue
        n = text[i + 1]
        if n == 'x':
            m = re.match(r'[0-9a-fA-F]+', text[i + 2:])
            out.append(int(m.group(0), 16) & 0xFF if m else 0)
            i += 2 + (len(m.group(0)) if m else 0)
        elif n in '01234567':
            m = re.match(r'[0-7]{1,3}', text[i + 1:])
            out.append(int(m.group(0), 8) & 0xFF)
            i += 1 + len(m.group(0))
        else:
            out += ESCAPES.get(n, n.encode())
            i += 2
    return bytes(out)


def literals(path):
    """The string literals of a source file, adjacent ones joined."""
    src = path.read_text(encoding='utf-8', errors='replace')
    result, last_end, current = [], None, None
    for m in LITERAL.finditer(src):
        value = m.group('raw').encode() if m.group('raw') is not None else unescape(m.group('esc'))
        if current is not None and src[last_end:m.start()].strip() == '':
            current += value
        else:
            if current is not None:
                result.append(current)
            current = value
        last_end = m.end()
    if current is not None:
        result.append(current)
    return result


def put(folder, data):
    folder.mkdir(parents=True, exist_ok=True)
    (folder / hashlib.sha1(data).hexdigest()).write_bytes(data)


def main():
    source, corpus = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    scripts = [p.read_bytes() for p in sorted((source / 'examples').glob('*.qrs'))]
    exprs, ranges = [], []
    for test in sorted((source / 'tests').glob('test_*.cpp')):
        for lit in literals(test):
            if b'\\' in lit and len(lit) < 8192:
                scripts.append(lit)
            if test.name == 'test_calc.cpp' and 0 < len(lit) < 200:
                exprs.append(lit)
            if re.fullmatch(rb'[0-9 ,\-]{1,40}', lit):
                ranges.append(lit)
    for s in scripts:
        put(corpus / 'fuzz_layout', s)
        put(corpus / 'fuzz_sqlite', s)
    for e in exprs + [b'1+2*3', b'(r)', b'$a+\\b', b'1e308*1e308', b'((((1))))']:
        put(corpus / 'fuzz_calc', e)
    # A face, a size and a style, then lines of text in the scripts and
    # shapes the PDF writer meets.
    for t in [b'AVATAR Wo. To\n1 234,50', 'Счёт № 12 — Müller & Söhne'.encode(), 'Łódź 東京 ½ × שלום'.encode(),
              'office fly\ncafe\u0301 ελλάδα\n\t\x01 end'.encode()]:
        for head in (b'\x00\x0a\x00', b'\x01\x0c\x03', b'\x03\x0e\x0c', b'\x05\x30\x01'):
            put(corpus / 'fuzz_pdf', head + t)
    for r in ranges + [b'1,3 5-7', b'2-1', b'1-999999999', b'-', b'x']:
        for first in (b'\x00', b'\x0a', b'\x10'):
            put(corpus / 'fuzz_pagerange', first + r)


if __name__ == '__main__':
    main()
