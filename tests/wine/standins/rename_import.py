#!/usr/bin/env python3
"""Copies a DLL with one imported name (a function's or a DLL's) replaced by
another of the same length, so that its imports can't all be bound: the
image then fails to load half-way, after its memory is reserved and its
sections are copied. Only the section holding the import directory is
changed (debug information may name the same function).

    rename_import.py DLL OUT OLD NEW
"""
import struct
import sys

path, out, old, new = sys.argv[1:5]
if len(old) != len(new):
    sys.exit(f"{path}: {old} and {new} differ in length")
data = bytearray(open(path, "rb").read())
nt = struct.unpack_from("<I", data, 0x3C)[0]
sections, optional_size = struct.unpack_from("<H", data, nt + 6)[0], struct.unpack_from("<H", data, nt + 20)[0]
opt = nt + 24
imports_rva = struct.unpack_from("<I", data, opt + 112 + 1 * 8)[0]
for i in range(sections):
    size, va, raw_size, raw = struct.unpack_from("<IIII", data, opt + optional_size + i * 40 + 8)
    if va <= imports_rva < va + max(size, raw_size):
        part = bytes(data[raw:raw + raw_size])
        needle = old.encode() + b"\0"
        if part.count(needle) != 1:
            sys.exit(f"{path}: {old} is not named exactly once among the imports")
        data[raw:raw + raw_size] = part.replace(needle, new.encode() + b"\0")
        open(out, "wb").write(data)
        sys.exit(0)
sys.exit(f"{path}: no import directory")
