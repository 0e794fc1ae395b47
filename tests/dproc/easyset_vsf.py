#!/usr/bin/env python3
"""Easy Set files (VSF) through configparser, as another program would handle them.

  easyset_vsf.py read FILE                     prints "section|key|value" for every key, in file order
  easyset_vsf.py write FROM TO [SECTION.KEY=VALUE ...]
                                               copies FROM to TO with the given keys set (VALUE as written,
                                               quotes included) and "SECTION.KEY=-" removed
"""
import configparser
import sys


def load(path):
    parser = configparser.ConfigParser(interpolation=None, strict=True)
    parser.optionxform = str
    with open(path, encoding="utf-8-sig") as f:
        parser.read_file(f)
    return parser


def main(argv):
    if argv[0] == "read":
        parser = load(argv[1])
        for section in parser.sections():
            for key, value in parser.items(section):
                print("%s|%s|%s" % (section, key, value))
        return 0
    if argv[0] == "write":
        parser = load(argv[1])
        for change in filter(None, argv[3:]):
            target, value = change.split("=", 1)
            section, key = target.split(".", 1)
            if value == "-":
                parser.remove_option(section, key)
                continue
            if not parser.has_section(section):
                parser.add_section(section)
            parser.set(section, key, value)
        with open(argv[2], "w", encoding="utf-8-sig", newline="\r\n") as f:
            parser.write(f, space_around_delimiters=False)
        return 0
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
