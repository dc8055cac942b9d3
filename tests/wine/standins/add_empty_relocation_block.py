#!/usr/bin/env python3
"""Copies an x64 DLL with an empty block (8 zero bytes) after its last base
relocation block, inside the relocation directory, as some linkers leave one.

    add_empty_relocation_block.py DLL OUT
"""
import struct
import sys

data = bytearray(open(sys.argv[1], "rb").read())
nt = struct.unpack_from("<I", data, 0x3C)[0]
sections, optional_size = struct.unpack_from("<H", data, nt + 6)[0], struct.unpack_from("<H", data, nt + 20)[0]
opt = nt + 24
directory = opt + 112 + 5 * 8
reloc_rva, reloc_size = struct.unpack_from("<II", data, directory)
for i in range(sections):
    header = opt + optional_size + i * 40
    size, va, raw_size, raw = struct.unpack_from("<IIII", data, header + 8)
    if va == reloc_rva:
        end = raw + reloc_size
        if reloc_size + 8 > raw_size or any(data[end:end + 8]):
            sys.exit(f"{sys.argv[1]}: no zero room after the relocations")
        struct.pack_into("<I", data, directory + 4, reloc_size + 8)
        struct.pack_into("<I", data, header + 8, max(size, reloc_size + 8))
        open(sys.argv[2], "wb").write(data)
        sys.exit(0)
sys.exit(f"{sys.argv[1]}: the relocations do not start a section")
