#!/usr/bin/env python3
"""Turns the 32-bit (HIGHLOW) base relocations of an x64 DLL into padding.

GNU ld 2.40 adds such a relocation for every SECREL fixup, the offset of a
thread-local variable inside its block, which must never move: an image with
them breaks wherever it is relocated, by Windows as by any other loader.
x64 code needs no HIGHLOW relocation otherwise, so all of them go.

    drop_secrel_relocations.py DLL
"""
import struct
import sys

path = sys.argv[1]
data = bytearray(open(path, "rb").read())
nt = struct.unpack_from("<I", data, 0x3C)[0]
sections, optional_size = struct.unpack_from("<H", data, nt + 6)[0], struct.unpack_from("<H", data, nt + 20)[0]
opt = nt + 24
reloc_rva, reloc_size = struct.unpack_from("<II", data, opt + 112 + 5 * 8)


def offset(rva):
    table = opt + optional_size
    for i in range(sections):
        size, va, raw_size, raw = struct.unpack_from("<IIII", data, table + i * 40 + 8)
        if va <= rva < va + max(size, raw_size):
            return raw + rva - va
    sys.exit(f"{path}: RVA {rva:#x} outside every section")


dropped = 0
block = offset(reloc_rva) if reloc_rva else 0
end = block + reloc_size
while reloc_rva and block + 8 <= end:
    size = struct.unpack_from("<I", data, block + 4)[0]
    if size < 8:
        break
    for entry in range(block + 8, block + size, 2):
        value = struct.unpack_from("<H", data, entry)[0]
        if value >> 12 == 3:
            struct.pack_into("<H", data, entry, 0)
            dropped += 1
    block += size
open(path, "wb").write(bytes(data))
print(f"{path}: {dropped} HIGHLOW relocations turned into padding")
