#!/usr/bin/env python3
"""Makes the demo release set releases/demo.krs.

The demo set is not firmware: its two images are made-up bytes that only the simulated
upgrade device (kelvor840gpx-sim --upgrade) understands. This script makes the images and
their checksums; kelvor-make-release-set (built with the project) signs the set with the demo
key, releases/demo.key. The output is deterministic (Ed25519 signatures are).

    python3 releases/make_demo_release.py build/kelvor-make-release-set releases/demo.krs
"""

import os
import subprocess
import sys
import tempfile

IMAGE_BYTES = 20480
DEMO_VERSION = "1.0.0"
HERE = os.path.dirname(os.path.abspath(__file__))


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


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_demo_release.py PATH/TO/kelvor-make-release-set OUT.krs")
    tool, out = sys.argv[1], sys.argv[2]
    rng = xorshift32(0x840C0DB)
    key_table = bytes(next(rng) for _ in range(16))
    images = {
        "v3": (demo_image("Kelvor840GPX demo kernel image V3 - not firmware. ", 0x1234567),
               (0x5A, 0xC3)),
        "v1": (demo_image("Kelvor840GPX demo kernel image V1 - not firmware. ", 0x7654321),
               (0x3C, 0x96)),
    }
    args = [tool, "--key", os.path.join(HERE, "demo.key"), "--kind", "demo",
            "--version", DEMO_VERSION, "--common-mask", "0xA5", "--key-table", key_table.hex(),
            "--out", out]
    with tempfile.TemporaryDirectory() as folder:
        for name, (image, (even, odd)) in images.items():
            path = os.path.join(folder, name + ".bin")
            with open(path, "wb") as f:
                f.write(image)
            # What the simulated device reports for a region holding the image.
            sums = "%d,%d" % (sum(image) & 0xFFFF, packet_checksum(image))
            args += ["--%s-image" % name, path, "--%s-masks" % name, "%d,%d" % (even, odd),
                     "--%s-sums" % name, sums]
        subprocess.run(args, check=True)


if __name__ == "__main__":
    main()
