#!/usr/bin/env python3
"""Prints the paths that an Inno Setup uninstall log makes the uninstaller remove.

    unins_strings.py UNINS000.DAT

One line per non-empty text of the path records (types 0x81 and 0x82, whose
data is a string list: 0xFE, length, UTF-16LE text ... 0xFF), as
"<record type in hex> <text>" in UTF-8. Written apart from the updater's own
reader, so the round trip does not check the updater with itself. Exits 1
when the file is not a well-formed log.
"""
import struct
import sys
import zlib

HEADER_SIZE = 448
MAX_BLOCK = 4096
PATH_RECORD_TYPES = (0x81, 0x82)


def deframe(raw):
    """The continuous record stream that the checksummed blocks carry."""
    out = bytearray()
    pos = HEADER_SIZE
    while pos < len(raw):
        if pos + 12 > len(raw):
            raise ValueError(f"truncated block header at {pos}")
        size, not_size, crc = struct.unpack_from("<III", raw, pos)
        if size ^ 0xFFFFFFFF != not_size or size > MAX_BLOCK:
            raise ValueError(f"bad block header at {pos}")
        data = raw[pos + 12:pos + 12 + size]
        if len(data) != size or zlib.crc32(data) != crc:
            raise ValueError(f"bad block data at {pos}")
        out += data
        pos += 12 + size
    return bytes(out)


def string_list(data):
    """The texts of a string-list record, or None when the data is no such list."""
    texts = []
    pos = 0
    while pos < len(data):
        if data[pos] == 0xFF:
            return texts if pos == len(data) - 1 else None
        if data[pos] != 0xFE or pos + 5 > len(data):
            return None
        (length,) = struct.unpack_from("<i", data, pos + 1)
        size = -length
        if size < 0 or size % 2 or pos + 5 + size > len(data):
            return None
        texts.append(data[pos + 5:pos + 5 + size].decode("utf-16-le"))
        pos += 5 + size
    return None


def records(stream, count):
    pos = 0
    for _ in range(count):
        typ, _extra, size = struct.unpack_from("<HII", stream, pos)
        if pos + 10 + size > len(stream):
            raise ValueError(f"record at {pos} runs past the end")
        yield typ, stream[pos + 10:pos + 10 + size]
        pos += 10 + size


def main():
    raw = open(sys.argv[1], "rb").read()
    # Header: ID, app ID and app name fields, then version, record count,
    # end offset and flags; its last four bytes are the CRC of the rest.
    num_recs, end_offset = struct.unpack_from("<II", raw, 324)
    if zlib.crc32(raw[:444]) != struct.unpack_from("<I", raw, 444)[0]:
        raise ValueError("header CRC does not match")
    if end_offset != len(raw):
        raise ValueError(f"end offset {end_offset} is not the file size {len(raw)}")
    out = sys.stdout.buffer
    for typ, data in records(deframe(raw), num_recs):
        if typ not in PATH_RECORD_TYPES:
            continue
        texts = string_list(data)
        if texts is None:
            raise ValueError(f"path record of type {typ:02x} holds no string list")
        for text in filter(None, texts):
            out.write(f"{typ:02x} {text}\n".encode("utf-8"))


if __name__ == "__main__":
    try:
        main()
    except (ValueError, struct.error, UnicodeDecodeError) as e:
        print(f"unins_strings.py: {e}", file=sys.stderr)
        sys.exit(1)
