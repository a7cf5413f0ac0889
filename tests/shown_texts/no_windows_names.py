#!/usr/bin/env python3
"""Finds texts that name a part of Windows in what the Linux build ships.

  no_windows_names.py page DIR
      every script, page and style sheet of the built web interface
  no_windows_names.py programs --objcopy OBJCOPY [--leave FILE] PROGRAM...
      the constant data of each program (its texts; not its debug names),
      without the contents of each FILE given with --leave

Prints each offending text and exits 1 when there is one.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

# Windows itself, its file manager, menu and task list, its credential store,
# and a program file of ours by its Windows name. DayZ's own .exe files are
# DayZ's names on every system and stay.
WINDOWS_NAMES = re.compile(
    r"Windows|Explorer|Start menu|Task Manager|Credential Manager|(?i:\btarnwick[\w-]*\.exe\b)")
# Runs of printable text in a program's data.
TEXT_RUN = re.compile(rb"[\x20-\x7e\x80-\xff]{4,}")
PAGE_FILES = (".js", ".html", ".css")


def page_findings(folder):
    found = []
    for root, _, names in os.walk(folder):
        for name in sorted(names):
            if not name.endswith(PAGE_FILES):
                continue
            path = os.path.join(root, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for m in WINDOWS_NAMES.finditer(text):
                start = max(0, m.start() - 60)
                found.append(f"{os.path.relpath(path, folder)}: …{text[start:m.end() + 60]}…")
    return found


def constant_data(objcopy, program):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "rodata")
        subprocess.run([objcopy, "-O", "binary", "--only-section=.rodata", program, out], check=True)
        with open(out, "rb") as f:
            return f.read()


def program_findings(objcopy, programs, leave):
    found = []
    for program in programs:
        data = constant_data(objcopy, program)
        for document in leave:
            data = data.replace(document, b"")
        for m in TEXT_RUN.finditer(data):
            text = m.group().decode("utf-8", errors="replace")
            if WINDOWS_NAMES.search(text):
                found.append(f"{os.path.basename(program)}: {text[:240]!r}")
    return found


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="what", required=True)
    page = sub.add_parser("page")
    page.add_argument("folder")
    programs = sub.add_parser("programs")
    programs.add_argument("--objcopy", required=True)
    programs.add_argument("--leave", action="append", default=[])
    programs.add_argument("programs", nargs="+")
    args = parser.parse_args()

    if args.what == "page":
        if not os.path.isdir(args.folder):
            sys.exit(f"no built page in {args.folder}")
        found = page_findings(args.folder)
    else:
        leave = []
        for path in args.leave:
            with open(path, "rb") as f:
                leave.append(f.read())
        found = program_findings(args.objcopy, args.programs, leave)
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
