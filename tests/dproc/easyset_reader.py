#!/usr/bin/env python3
"""Reads Easy Set store chunks on its own: the 780-byte headers (struct, UTF-16LE) and the settings text behind
each. Prints one line per record: name, comment, model, version, system, language, restore flags, fixed, icon
shown, icon number, text length, the body's section names and its EasySetName name, separated by '|'.

usage: easyset_reader.py CHUNK_FILE...   (the chunk values in order; they are joined into one blob)
"""
import struct
import sys

HEADER = struct.Struct("<4sI64s512s64s32s64s16s8sHHHHI")
assert HEADER.size == 780


def text(raw):
    s = raw.decode("utf-16-le")
    return s.split("\0", 1)[0]


def main(paths):
    blob = b"".join(open(p, "rb").read() for p in paths)
    at = 0
    while at < len(blob):
        if len(blob) - at < HEADER.size:
            print("short header at %d" % at)
            return 1
        (magic, version, name, comment, model, drv, system, lang, flags, fixed, shown, icon, _res,
         length) = HEADER.unpack_from(blob, at)
        if magic != b"VQES" or version != 1:
            print("bad record at %d" % at)
            return 1
        body = blob[at + HEADER.size: at + HEADER.size + length]
        if len(body) != length:
            print("short body at %d" % at)
            return 1
        lines = body.decode("utf-16-le").split("\r\n")
        sections = [l[1:-1] for l in lines if l.startswith("[") and l.endswith("]")]
        body_name = ""
        section = None
        for l in lines:
            if l.startswith("["):
                section = l[1:-1]
            elif section == "EasySetName" and l.startswith("name="):
                body_name = l[5:].strip('"')
        print("|".join([text(name), text(comment), text(model), text(drv), text(system), text(lang),
                        flags.hex(), str(fixed), str(shown), str(icon), str(length), ",".join(sections),
                        body_name]))
        at += HEADER.size + length
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
