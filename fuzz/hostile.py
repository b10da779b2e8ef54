#!/usr/bin/env python3
"""Writes the small hostile pictures into the picture corpus: each declares far more than its
bytes hold, or asks for far more work, and must end quickly with a picture or one line.
    python3 fuzz/hostile.py [folder]   (default fuzz/corpus/picture)"""
import struct
import sys
import zlib
from pathlib import Path


def bmp_strip():
    # A 54-byte head of a 24-bit bitmap of 1 x 4,000,000 pixels, and no pixels.
    width, height = 1, 4_000_000
    stride = 4
    head = struct.pack("<2sIHHI", b"BM", 54 + stride * height, 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, stride * height, 0, 0, 0, 0)
    return head + info


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png_strip():
    # 100 x 1,000,000 one-bit grey: 13 bytes a row, zlib makes it a few kilobytes.
    width, height = 100, 1_000_000
    raw = (b"\0" + b"\x55" * 13) * height
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 1, 0, 0, 0, 0))
            + png_chunk(b"IDAT", zlib.compress(raw, 9)) + png_chunk(b"IEND", b""))


def riff(kind, data):
    return kind + struct.pack("<I", len(data)) + data + (b"\0" if len(data) % 2 else b"")


def webp_canvas():
    # An animation on a 10000 x 10000 canvas whose one frame is a 1 x 1 lossless picture.
    vp8l = bytes.fromhex("2f000000000710fd8ffe0722a2ff01")
    side = 10000 - 1
    vp8x = struct.pack("<B3x", 0x02) + side.to_bytes(3, "little") + side.to_bytes(3, "little")
    anim = struct.pack("<IH", 0, 0)
    frame = (0).to_bytes(3, "little") * 2 + (0).to_bytes(3, "little") * 2 + (100).to_bytes(3, "little") + b"\0"
    body = b"WEBP" + riff(b"VP8X", vp8x) + riff(b"ANIM", anim) + riff(b"ANMF", frame + riff(b"VP8L", vp8l))
    return b"RIFF" + struct.pack("<I", len(body)) + body


def segment(marker, data):
    return b"\xff" + bytes([marker]) + struct.pack(">H", len(data) + 2) + data


def jpeg_head(components, width=10000, height=10000):
    dqt = segment(0xDB, b"\0" + bytes([1] * 64))
    sof = segment(0xC2, struct.pack(">BHHB", 8, height, width, len(components))
                  + b"".join(bytes([c, 0x11, 0]) for c in components))
    # One DC table holding the one code "0" for category 0, and an AC table alike.
    dht = segment(0xC4, b"\x00" + bytes([1] + [0] * 15) + b"\x00"
                  + b"\x10" + bytes([1] + [0] * 15) + b"\x00")
    return b"\xff\xd8" + dqt + sof + dht


def jpeg_cmyk():
    # Progressive CMYK of 10000 x 10000 with its first scan begun and the file ending there.
    adobe = segment(0xEE, b"Adobe\0\x64\0\0\0\0\x02")
    sos = segment(0xDA, bytes([4, 1, 0, 2, 0, 3, 0, 4, 0, 0, 0, 0]))
    return jpeg_head([1, 2, 3, 4])[:2] + adobe + jpeg_head([1, 2, 3, 4])[2:] + sos + b"\0" * 16


def jpeg_scans():
    # 499 empty DC scans of a 10000 x 10000 grey picture, each ended at once by the next.
    sos = segment(0xDA, bytes([1, 1, 0, 0, 0, 0]))
    return jpeg_head([1]) + sos * 499 + b"\xff\xd9"


def main():
    folder = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).parent / "corpus" / "picture")
    for name, make in [("hostile-bmp-1x4000000", bmp_strip), ("hostile-png-100x1000000", png_strip),
                       ("hostile-webp-canvas-10000", webp_canvas), ("hostile-jpeg-cmyk-10000", jpeg_cmyk),
                       ("hostile-jpeg-499-scans", jpeg_scans)]:
        data = make()
        (folder / name).write_bytes(data)
        print(f"{name}: {len(data)} bytes")


main()
