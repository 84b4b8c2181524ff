#!/usr/bin/env python3
"""Turns a minisign public key file into the updater's key text.

The updater takes the whole public key file, base64-encoded, as one line of
152 characters. minisign's own comment line is 55 characters long; the
updater's form names the key id after "minisign public key: " so that both
lines are 56 characters and the file is exactly 114 bytes:

    untrusted comment: minisign public key: <key id, 16 upper-case hex digits>
    <base64 of "Ed" + 8-byte key id + 32-byte Ed25519 public key>

The key id is written as minisign writes it: the 8 id bytes read as a
little-endian number.

    update_pubkey.py minisign.pub     prints the 152-character key text
    update_pubkey.py --check TEXT     exits 1 unless TEXT has that form
"""
import base64
import binascii
import sys


def key_text(pub_file_text: str) -> str:
    lines = [l.strip() for l in pub_file_text.splitlines() if l.strip()]
    record_b64 = next(l for l in lines if not l.startswith("untrusted comment:"))
    record = base64.b64decode(record_b64, validate=True)
    if len(record) != 42 or record[:2] != b"Ed":
        raise ValueError("not a minisign Ed25519 public key")
    key_id = int.from_bytes(record[2:10], "little")
    text = "untrusted comment: minisign public key: %016X\n%s\n" % (
        key_id, base64.b64encode(record).decode())
    return base64.b64encode(text.encode()).decode()


def check(text: str) -> None:
    if len(text) != 152:
        raise ValueError("the key text is %d characters, not 152" % len(text))
    lines = base64.b64decode(text, validate=True).decode().split("\n")
    if len(lines) != 3 or lines[2] != "" or any(len(l) != 56 for l in lines[:2]):
        raise ValueError("the key is not two lines of 56 characters")
    if key_text(lines[1]) != text:
        raise ValueError("the comment's key id does not match the key")


def main() -> int:
    try:
        if len(sys.argv) == 3 and sys.argv[1] == "--check":
            check(sys.argv[2])
            return 0
        if len(sys.argv) == 2:
            with open(sys.argv[1], encoding="ascii") as f:
                print(key_text(f.read()))
            return 0
    except (ValueError, StopIteration, binascii.Error, UnicodeDecodeError) as e:
        print("update_pubkey: %s" % (e or "no key line"), file=sys.stderr)
        return 1
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
