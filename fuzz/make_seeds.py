#!/usr/bin/env python3
"""Writes the hand-made seed inputs of the fuzz targets into fuzz/corpus/<target>/.

Deterministic; run `python3 fuzz/make_seeds.py` to remake them. Inputs found by fuzzing are
kept beside the seeds under their own names (crash-*, timeout-*, found-*) and are left alone.
"""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")


def checksum(data):
    """The link's packet checksum: one shift per byte, feedback 0x4A12."""
    c = 0
    for b in data:
        feedback = 0x4A12 if c & 1 else 0
        c = ((c >> 1) ^ b ^ feedback) & 0xFFFF
    return c


def frame(packet, trailer=5):
    out = bytearray([0xC0])
    for b in packet:
        if b == 0xC0:
            out += b"\xdb\xdc"
        elif b == 0xDB:
            out += b"\xdb\xdd"
        else:
            out.append(b)
    out.append(0xC0)
    out += b"\xff" * trailer
    return bytes(out)


def packet(command, parameter, payload, family=0x47, chip=0x01, good=True):
    head = struct.pack("<BHBBBH", command, parameter, 0x13, family, chip, len(payload))
    body = head + bytes(payload)
    ck = checksum(body)
    if not good:
        ck ^= 0x0101
    return body + struct.pack("<H", ck)


def status_reply(status, command=0x93, **kw):
    return packet(command, 0, [status], **kw)


def identify_reply(text):
    p = bytearray(27 + len(text) + 2)
    p[0:3] = b"\xa3\xa5\x35"
    p[3] = len(text) - 1
    p[6:8] = struct.pack("<H", len(p) - 10)
    p[27 : 27 + len(text)] = text
    return bytes(p)


def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def link_frame():
    t = "link_frame_fuzz"
    write(t, "seed-status-ok", frame(status_reply(0)))
    write(t, "seed-status-6", frame(status_reply(6)))
    write(t, "seed-status-bad-checksum", frame(status_reply(6, good=False)))
    write(t, "seed-data-64", frame(packet(0x9B, 0, range(64))))
    write(t, "seed-data-4096", frame(packet(0x9B, 4, bytes([0x5A]) * 4096)))
    write(t, "seed-escapes", frame(packet(0x9B, 0, b"\xc0\xdb\xc0\xc0\xdb\xdb\x01")))
    write(t, "seed-identify", frame(identify_reply(b"Kelvor840GPX V4.1")))
    write(t, "seed-identify-other", frame(identify_reply(b"Kelvor999 V1.0")))
    write(t, "seed-two-frames", frame(status_reply(0), 0) + frame(status_reply(9)))
    write(t, "seed-noise-then-frame", b"\x00\x11\xff" + frame(status_reply(0)))
    write(t, "seed-short-frame", b"\xc0\x01\x02\x03\xc0")
    write(t, "seed-bad-escape", b"\xc0\x93\x00\xdb\x01\x13\xc0" + frame(status_reply(0)))
    write(t, "seed-open-frame", frame(status_reply(0))[:9])


def hex_record(kind, address, data):
    body = bytes([len(data), (address >> 8) & 0xFF, address & 0xFF, kind]) + bytes(data)
    ck = (-sum(body)) & 0xFF
    return ":" + (body + bytes([ck])).hex().upper()


def intel_hex():
    t = "intel_hex_fuzz"
    plain = [hex_record(0, 0x0000, range(16)), hex_record(0, 0x0010, range(16, 32)),
             hex_record(1, 0, [])]
    write(t, "seed-plain", ("\n".join(plain) + "\n").encode())
    write(t, "seed-crlf-lower", ("\r\n".join(r.lower() for r in plain) + "\r\n").encode())
    bases = [hex_record(4, 0, [0x00, 0x0F]), hex_record(0, 0xFFF0, [0xAA] * 16),
             hex_record(2, 0, [0x10, 0x00]), hex_record(0, 0xFFF8, range(16)),
             hex_record(3, 0, [0, 0, 0, 0]), hex_record(5, 0, [0, 0, 0, 0]),
             hex_record(1, 0, [])]
    write(t, "seed-bases-and-wrap", ("\n".join(bases) + "\n").encode())
    write(t, "seed-bad-checksum", (hex_record(0, 0, [1, 2, 3])[:-2] + "00\n").encode())
    write(t, "seed-trailing-blanks", (hex_record(0, 0x100, [7] * 4) + " \t\n\n").encode())


def s_record(kind, address, data):
    width = {0: 2, 1: 2, 2: 3, 3: 4, 5: 2, 6: 3, 7: 4, 8: 3, 9: 2}[kind]
    body = address.to_bytes(width, "big") + bytes(data)
    body = bytes([len(body) + 1]) + body
    ck = (~sum(body)) & 0xFF
    return "S%d" % kind + (body + bytes([ck])).hex().upper()


def srecord():
    t = "srecord_fuzz"
    lines = [s_record(0, 0, b"seed"), s_record(1, 0x0000, range(16)),
             s_record(2, 0x010000, range(16)), s_record(3, 0x000F0000, [0x55] * 8),
             s_record(5, 3, []), s_record(9, 0, [])]
    write(t, "seed-all-kinds", ("\n".join(lines) + "\n").encode())
    write(t, "seed-s8-end", (s_record(2, 0x20, [1, 2]) + "\r\n" + s_record(8, 0, []) + "\r\n"
                             + s_record(1, 0, [9])).encode())
    write(t, "seed-s7-end", (s_record(3, 0x1000, [3] * 4) + "\n" + s_record(7, 0, [])).encode())
    write(t, "seed-beyond-image", (s_record(3, 0x000FFFFC, [1] * 8) + "\n").encode())


def nbf():
    t = "nbf_fuzz"
    one = ["Files=1", "[File 1]", hex_record(0, 0, range(16)), hex_record(1, 0, [])]
    write(t, "seed-one", ("\n".join(one) + "\n").encode())
    four = ["Files=4"]
    for k in range(4):
        four += ["[File %d]" % (k + 1), hex_record(0, 0x10 * k, [k] * 16),
                 hex_record(0, 5120 - 4, [0xEE] * 4)]
    write(t, "seed-four-crlf", ("\r\n".join(four) + "\r\n").encode())
    odd = ["[File 3]", hex_record(0, 5118, [1] * 4), hex_record(6, 0, []),
           hex_record(0, 0, [2] * 4)[:-2] + "00", ":0400", "Files=9"]
    write(t, "seed-faults", ("\n".join(odd)).encode())


def upgrade_chunk(data):
    return struct.pack("<H", len(data)) + data


def upgrade_identify(kernel, description):
    p = bytearray(27 + len(description) + 3)
    p[0:3] = b"\xa3\xa5\x35"
    p[3] = len(description) - 1
    p[5 : 5 + len(kernel)] = kernel
    p[27 : 27 + len(description)] = description
    return bytes(p)


def upgrade_status(status):
    p = bytearray([0xB7, 0, 0x20, 0x13, 0, 0, 1, 0, status])
    return bytes(p) + struct.pack("<H", checksum(p))


def upgrade_verify(sum1, sum2):
    p = bytearray(30)
    p[0] = 0xBA
    p[6:8] = struct.pack("<H", 20)
    p[8:10] = struct.pack("<H", sum2)
    p[10:12] = struct.pack("<H", sum1)
    p[24:26] = struct.pack("<H", sum1)
    p[26:28] = struct.pack("<H", sum2)
    return bytes(p)


def upgrade():
    t = "upgrade_reply_fuzz"
    v1 = upgrade_chunk(frame(upgrade_identify(b"KL840GPX_Ep KNEL V2.0", b"Kelvor840GPX Rev B"), 4))
    v3 = upgrade_chunk(frame(upgrade_identify(b"KL840GPX_Ep KNEL V3.2", b"Kelvor840GPX Rev C"), 4))
    other = upgrade_chunk(frame(upgrade_identify(b"KL840GPX_Ep KNEL V2.0", b"Kelvor840ABC"), 4))
    silent = upgrade_chunk(frame(upgrade_identify(b"", b"K")[:4] + b"\x00" * 26, 4))
    ok = upgrade_chunk(frame(upgrade_status(0), 4))
    write(t, "seed-search-found", bytes([0]) + v1)
    write(t, "seed-search-other", bytes([0]) + other)
    write(t, "seed-search-no-description", bytes([0]) + silent + v1)
    write(t, "seed-program", bytes([0x05]) + v1 + ok * 10)
    write(t, "seed-program-fails", bytes([0x05]) + v3 + ok * 3
          + upgrade_chunk(frame(upgrade_status(0x21), 4)))
    write(t, "seed-verify-v1", bytes([0x06]) + v1 + upgrade_chunk(frame(upgrade_verify(0x9ABC, 0xDEF0), 4)))
    write(t, "seed-verify-v3", bytes([0x06]) + v3 + upgrade_chunk(frame(upgrade_verify(0x1234, 0x5678), 4)))
    write(t, "seed-verify-status", bytes([0x06]) + v1
          + upgrade_chunk(frame(bytes([0xBA, 0, 0, 0, 0, 0, 1, 0, 0x25]) + b"\x00" * 21, 4)))


def release_set():
    """The demo set, and variants of its fields. The target also reads every input with its
    hash made right, so a variant needs no hash of its own."""
    t = "release_set_fuzz"
    with open(os.path.join(HERE, "..", "releases", "demo.krs"), "rb") as f:
        demo = f.read()
    write(t, "seed-demo", demo)
    keys = demo[12]
    body = bytearray(demo[: len(demo) - 32])

    def variant(name, data):
        write(t, name, bytes(data) + b"\x00" * 32)

    bad = bytearray(body)
    bad[0:8] = b"KLVRRSEX"
    variant("seed-bad-magic", bad)
    bad = bytearray(body)
    bad[8:10] = struct.pack("<H", 2)
    variant("seed-bad-version", bad)
    bad = bytearray(body)
    bad[10:12] = struct.pack("<H", 20479)
    variant("seed-bad-image-size", bad)
    bad = bytearray(body)
    bad[12] = 9
    variant("seed-key-table-too-short", bad)
    bad = bytearray(body)
    bad[12] = 65
    variant("seed-key-table-too-long", bad)
    bad = bytearray(body)
    bad[12] = keys + 1
    variant("seed-key-length-not-size", bad)
    longest = body[:12] + bytes([64]) + body[13 : 14 + keys] + bytes(64 - keys) + body[14 + keys :]
    variant("seed-key-table-64", longest)
    variant("seed-truncated", body[: len(body) // 2])


# Catalog entries the dispatcher seeds choose (index into the chip table).
CHIP_SI4010 = 0
CHIP_SI1000 = 1
CHIP_SIM3C167 = 41
CHIP_F000 = 70
CHIP_F300 = 100
CHIP_F340 = 135
CHIP_CPT112S = 391

COMMANDS = {"download": 0, "blank": 1, "erase": 2, "program": 3, "verify": 4, "auto": 5,
            "read": 6, "raw": 7}


def scene(chip, start, fill=0xFF, events=True, abort=False, no_lock=False, offline=False,
          operation=0, flags=0, block_index=0, block_limit=0, pages=0, piece=0):
    mode = COMMANDS[start] | (0x08 if events else 0) | (0x10 if abort else 0)
    mode |= (0x40 if offline else 0) | (0x80 if no_lock else 0)
    return struct.pack("<HBBBBHHBB", chip, mode, fill, operation, flags, block_index,
                       block_limit, pages, piece)


def ev_status(status, split=0):
    return bytes([(split << 3) | 0, status])


def ev_flawed(status, bad_checksum=False, command=None, stale=False, data=None):
    """A reply with flaws: wrong checksum, another command byte, the header of the request
    before the one outstanding, or (data = (n, fill)) a data reply."""
    flaw = (1 if bad_checksum else 0) | (2 if command is not None else 0) | (4 if stale else 0)
    flaw |= 8 if data is not None else 0
    out = bytes([3, flaw]) + (bytes([command]) if command is not None else b"")
    if data is not None:
        return out + struct.pack("<HB", data[0], data[1])
    return out + bytes([status])


def ev_bad_status(status):
    return ev_flawed(status, bad_checksum=True)


def ev_data(n, fill, split=0):
    return bytes([(split << 3) | 1]) + struct.pack("<HB", n, fill)


def ev_raw(data):
    return bytes([2, len(data)]) + data


def ev_ticks(quarters):
    return bytes([4, quarters])


def ev_hangup():
    return bytes([5])


def ev_find_device():
    return bytes([6])


def ev_command(name):
    return bytes([7, COMMANDS[name]])


def dispatch():
    t = "reply_dispatch_fuzz"
    # C8051F300: 8 KB, two 4 KB blocks.
    write(t, "seed-auto-blank",
          scene(CHIP_F300, "auto") + ev_status(0) + ev_status(0) * 2
          + ev_data(4096, 0xFF) * 2 + ev_status(0))
    write(t, "seed-auto-not-blank",
          scene(CHIP_F300, "auto", fill=0x00) + ev_status(21) + ev_status(0)
          + ev_status(6, split=16) * 2 + ev_data(4096, 0x00, split=3) * 2 + ev_status(0))
    write(t, "seed-auto-locked",
          scene(CHIP_F300, "auto", no_lock=True) + ev_status(69) + ev_status(0)
          + ev_status(0) * 2 + ev_data(4096, 0xFF) * 2)
    write(t, "seed-program-64k", scene(CHIP_F340, "program") + ev_status(6) * 16)
    write(t, "seed-verify-abort",
          scene(CHIP_F300, "verify", fill=0xFF, abort=True) + ev_data(4096, 0x00))
    write(t, "seed-verify-yes",
          scene(CHIP_F300, "verify", fill=0x11) + ev_data(4096, 0x12) + ev_data(4096, 0x11))
    write(t, "seed-verify-status-only", scene(CHIP_F300, "verify") + ev_status(0))
    write(t, "seed-read-32k", scene(CHIP_F000, "read") + ev_data(4096, 0x3C) * 8)
    write(t, "seed-read-short-data", scene(CHIP_F000, "read") + ev_data(100, 0x3C))
    write(t, "seed-download-64k", scene(CHIP_SI1000, "download") + ev_status(0) * 17)
    write(t, "seed-bad-checksum", scene(CHIP_SI1000, "download") + ev_bad_status(0))
    write(t, "seed-cpt-auto", scene(CHIP_CPT112S, "auto") + ev_status(0) + ev_data(512, 0xFF))
    write(t, "seed-cpt-read", scene(CHIP_CPT112S, "read") + ev_data(512, 0x42))
    write(t, "seed-cpt-download", scene(CHIP_CPT112S, "download") + ev_status(0) * 2)
    write(t, "seed-si4010-program", scene(CHIP_SI4010, "program", pages=2) + ev_status(0) * 3)
    write(t, "seed-si4010-burn-error", scene(CHIP_SI4010, "blank") + ev_status(0x85))
    write(t, "seed-sim3-auto",
          scene(CHIP_SIM3C167, "auto") + ev_status(0) + ev_status(0) * 64)
    write(t, "seed-timeout", scene(CHIP_F340, "program") + ev_status(0) + ev_ticks(250))
    write(t, "seed-hangup-and-find",
          scene(CHIP_F340, "erase") + ev_hangup() + ev_status(0) + ev_find_device()
          + ev_command("erase") + ev_status(0))
    write(t, "seed-offline-identify",
          scene(CHIP_F300, "blank", offline=True) + ev_find_device() + ev_command("blank")
          + ev_status(21))
    write(t, "seed-command-while-busy",
          scene(CHIP_F300, "program") + ev_command("auto") + ev_status(0) + ev_command("read")
          + ev_status(0))
    write(t, "seed-raw-bytes",
          scene(CHIP_F300, "blank") + ev_raw(b"\x00\xc0\xc0\x93\xdb\x01\xc0")
          + ev_raw(b"\xc0\x01\x02\xc0") + ev_status(0))
    write(t, "seed-state-verify-top",
          scene(CHIP_F340, "raw", operation=4, block_index=0xFFFC, block_limit=0xFFFF)
          + ev_data(4096, 0xFF) * 2)
    write(t, "seed-state-read-top",
          scene(CHIP_SIM3C167, "raw", operation=5, block_index=0xFFF8, block_limit=0xFFFF)
          + ev_data(4096, 0x77) * 3)
    write(t, "seed-state-download-started",
          scene(CHIP_F340, "raw", operation=0, flags=0x02, block_index=60, block_limit=64)
          + ev_status(0) * 2)
    write(t, "seed-state-unknown-operation",
          scene(CHIP_F340, "raw", operation=19, flags=0x01) + ev_status(0))
    write(t, "seed-auto-256k-counted",
          scene(CHIP_SIM3C167, "auto") + ev_status(0) * 65 + ev_data(4096, 0xFF) * 64
          + ev_status(0))
    write(t, "seed-verify-verdict", scene(CHIP_F300, "verify") + ev_status(6))
    write(t, "seed-auto-verdict",
          scene(CHIP_F300, "auto") + ev_status(0) + ev_status(0) * 2 + ev_status(6) + ev_status(0))
    write(t, "seed-wrong-command",
          scene(CHIP_F300, "blank") + ev_flawed(0, command=0x95) + ev_command("blank")
          + ev_status(0))
    write(t, "seed-late-reply",
          scene(CHIP_F340, "program") + ev_status(0) + ev_ticks(80) + ev_flawed(0, stale=True)
          + ev_command("erase") + ev_flawed(0, stale=True) + ev_status(0))
    write(t, "seed-verify-data-flawed",
          scene(CHIP_F300, "verify", fill=0x11) + ev_flawed(0, bad_checksum=True, data=(4096, 0x11))
          + ev_flawed(0, data=(4095, 0x11)))
    stream = b"".join(frame(status_reply(0)) for _ in range(4))
    write(t, "seed-stream-program", scene(CHIP_F340, "program", events=False, piece=7) + stream)


def option_integer():
    """Texts at the edges of both forms, each in every place that reads it: the gain, serial
    number and address edits (first byte 0, 1, 2), the notation switch (0x08, decimal with
    0x18) and a spin edit (0x0C, other limits in bits 4-5, a down step with 0x40)."""
    t = "option_integer_fuzz"
    texts = {
        "zero": b"0", "decimal": b"123", "leading-zeros": b"0009", "plus": b"+5", "minus": b"-1",
        "int32-min": b"-2147483648", "below-int32": b"-2147483649", "uint32-max": b"4294967295",
        "above-uint32": b"4294967296", "hex": b"0x0000FFF0", "hex-upper": b"0XABCDEF",
        "dollar": b"$ff", "x": b"x10", "x-upper": b"X7f", "hex-max32": b"0xFFFFFFFF",
        "hex-above32": b"0x100000000", "int64-max": b"9223372036854775807",
        "above-int64": b"9223372036854775808", "int64-min": b"-9223372036854775808",
        "hex-max64": b"0xFFFFFFFFFFFFFFFF", "hex-above64": b"0x10000000000000000",
        "empty": b"", "prefix-only": b"0x", "sign-only": b"-", "blank-before": b" 12",
        "blank-after": b"12 ", "sign-and-hex": b"-0x10", "letters": b"FFF0", "nul": b"1\x002",
        "long": b"1" * 200,
    }
    places = {"gain": 0, "serial": 1, "address": 2, "notation": 0x08, "decimal": 0x18,
              "spin": 0x0C, "spin-power-down": 0x5C}
    for name, text in texts.items():
        for place, mode in places.items():
            if place != "gain" and name not in ("int32-min", "below-int32", "uint32-max",
                                                 "above-uint32", "hex-max32", "hex-above32",
                                                 "int64-max", "above-int64", "int64-min",
                                                 "hex-max64", "empty", "letters", "long"):
                continue
            write(t, "seed-%s-%s" % (place, name), bytes([mode]) + text)


def main():
    option_integer()
    link_frame()
    intel_hex()
    srecord()
    nbf()
    upgrade()
    release_set()
    dispatch()


if __name__ == "__main__":
    main()
