#!/usr/bin/env python3
"""Writes a small x64 DLL whose import descriptors all share one thunk list:
5,000 descriptors times 4,000 thunks would be 20 million imports from a
file of about 134 KB. The PE reader must refuse it at once rather than read
them all. It exports CreateCoreWebView2EnvironmentWithOptions, so that a
build given it as its loader reaches the import check.

    fuzz/make_shared_thunk_lists.py OUT
"""
import struct
import sys

DESCRIPTORS, THUNKS = 5000, 4000
SECTION_RVA, RAW = 0x1000, 0x400
EXPORTS, DLL_NAME, HINT_NAME, LIST = 0x1000, 0x1200, 0x1220, 0x1300
TABLE = (LIST + (THUNKS + 1) * 8 + 0xF) & ~0xF
TABLE_SIZE = (DESCRIPTORS + 1) * 20
SLOTS = (TABLE + TABLE_SIZE + 0xFFF) & ~0xFFF  # zero-filled, past the raw data
SIZE_OF_IMAGE = (SLOTS + THUNKS * 8 + 0xFFF) & ~0xFFF
RAW_SIZE = (TABLE + TABLE_SIZE - SECTION_RVA + 0x1FF) & ~0x1FF
ENTRY = b"CreateCoreWebView2EnvironmentWithOptions"


def main(out):
    data = bytearray(RAW + RAW_SIZE)

    def put(fmt, at, *values):
        struct.pack_into(fmt, data, at, *values)

    def at(rva):
        return RAW + rva - SECTION_RVA

    put("<H", 0, 0x5A4D)
    put("<I", 0x3C, 0x40)
    put("<4sHHIIIHH", 0x40, b"PE\0\0", 0x8664, 1, 0, 0, 0, 240, 0x2022)
    opt = 0x58
    put("<HBBIIIII", opt, 0x20B, 14, 0, RAW_SIZE, 0, 0, 0, SECTION_RVA)
    put("<QIIHHHHHHIIIIHHQQQQII", opt + 24, 0x180000000, 0x1000, 0x200, 6, 0, 0, 0, 6, 0, 0,
        SIZE_OF_IMAGE, RAW, 0, 2, 0x160, 0x100000, 0x1000, 0x100000, 0x1000, 0, 16)
    put("<II", opt + 112, EXPORTS, 0x100)  # export directory
    put("<II", opt + 120, TABLE, TABLE_SIZE)  # import directory
    put("<8sIIIIIIHHI", opt + 240, b".rdata", SIZE_OF_IMAGE - SECTION_RVA, SECTION_RVA, RAW_SIZE, RAW, 0, 0, 0,
        0, 0x40000040)

    # One export, by name, leading into the section.
    put("<IIHHIIIIIII", at(EXPORTS), 0, 0, 0, 0, EXPORTS + 0x90, 1, 1, 1, EXPORTS + 0x40, EXPORTS + 0x44,
        EXPORTS + 0x48)
    put("<IIH", at(EXPORTS + 0x40), 0x1180, EXPORTS + 0x50, 0)
    data[at(EXPORTS + 0x50):at(EXPORTS + 0x50) + len(ENTRY)] = ENTRY
    data[at(EXPORTS + 0x90):at(EXPORTS + 0x90) + 13] = b"zolvatest.dll"

    data[at(DLL_NAME):at(DLL_NAME) + 12] = b"KERNEL32.dll"
    put("<H", at(HINT_NAME), 0)
    data[at(HINT_NAME) + 2:at(HINT_NAME) + 7] = b"Sleep"
    for i in range(THUNKS):
        put("<Q", at(LIST) + i * 8, HINT_NAME)
    for d in range(DESCRIPTORS):
        put("<IIIII", at(TABLE) + d * 20, LIST, 0, 0, DLL_NAME, SLOTS)
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: fuzz/make_shared_thunk_lists.py OUT")
    main(sys.argv[1])
