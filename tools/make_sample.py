#!/usr/bin/env python3
"""Writes the demo image samples/demo_c8051f340.hex: 16 KB of deterministic bytes from
address 0 for a 64 KB C8051F340-GQ, as Intel HEX with 32-byte records. The lock byte
(0xFBFF) and the reserved pages stay unwritten, so the chip is locked by the job's own lock
setting, not by the image."""
import sys

def record(address, rtype, data):
    body = bytes([len(data), address >> 8 & 0xFF, address & 0xFF, rtype]) + bytes(data)
    checksum = (-sum(body)) & 0xFF
    return ":" + body.hex().upper() + f"{checksum:02X}"

def main(path):
    state = 0x2545F491
    data = bytearray()
    for _ in range(16 * 1024):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        data.append(state >> 16 & 0xFF)
    lines = [record(a, 0, data[a:a + 32]) for a in range(0, len(data), 32)]
    lines.append(":00000001FF")
    with open(path, "w", newline="\r\n") as out:
        out.write("\n".join(lines) + "\n")

main(sys.argv[1] if len(sys.argv) > 1 else "samples/demo_c8051f340.hex")
