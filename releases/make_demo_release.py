#!/usr/bin/env python3
"""Makes the demo release set releases/demo.krs.

The demo set is not firmware: its two images are made-up bytes that only the simulated
upgrade device (kelvor840gpx-sim --upgrade) understands. The layout is described in
releases/README.md. Run it again to remake the file; the output is deterministic.
"""

import hashlib
import struct
import sys

IMAGE_BYTES = 20480
FORMAT_VERSION = 1
MAGIC = b"KLVRRSET"


def xorshift32(seed):
    state = seed & 0xFFFFFFFF
    while True:
        state ^= (state << 13) & 0xFFFFFFFF
        state ^= state >> 17
        state ^= (state << 5) & 0xFFFFFFFF
        yield state & 0xFF


def packet_checksum(data):
    """The link's checksum: one shift per byte with feedback 0x4A12."""
    c = 0
    for b in data:
        feedback = 0x4A12 if c & 1 else 0
        c = ((c >> 1) ^ b ^ feedback) & 0xFFFF
    return c


def demo_image(label, seed):
    text = label.encode("ascii")
    rng = xorshift32(seed)
    body = bytes(next(rng) for _ in range(IMAGE_BYTES - len(text) - 1024))
    # The end of the region is left erased, as a real image's unused tail would be.
    image = text + body + b"\xff" * 1024
    assert len(image) == IMAGE_BYTES
    return image


def image_record(image, even_mask, odd_mask):
    sum1 = sum(image) & 0xFFFF
    sum2 = packet_checksum(image)
    return struct.pack("<BBHH", even_mask, odd_mask, sum1, sum2) + image


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "demo.krs"
    rng = xorshift32(0x840C0DB)
    key_table = bytes(next(rng) for _ in range(16))
    common_mask = 0xA5
    v3 = demo_image("Kelvor840GPX demo kernel image V3 - not firmware. ", 0x1234567)
    v1 = demo_image("Kelvor840GPX demo kernel image V1 - not firmware. ", 0x7654321)
    body = MAGIC + struct.pack("<HHBB", FORMAT_VERSION, IMAGE_BYTES, len(key_table), common_mask)
    body += key_table
    body += image_record(v3, 0x5A, 0xC3)
    body += image_record(v1, 0x3C, 0x96)
    data = body + hashlib.sha256(body).digest()
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
