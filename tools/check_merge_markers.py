#!/usr/bin/env python3
"""Fails when a tracked text file still holds the markers of an unresolved merge."""
import pathlib
import re
import subprocess
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
files = subprocess.run(["git", "-C", str(root), "ls-files"], capture_output=True, text=True, check=True).stdout.split()
marker = re.compile(r"^(<<<<<<< |>>>>>>> |=======$)")
found = 0
for name in files:
    path = root / name
    if path.suffix in {".png", ".ogg", ".wav", ".s3db", ".sqlite", ".ttf"} or not path.is_file():
        continue
    try:
        lines = path.read_text(encoding="utf-8").splitlines()
    except UnicodeDecodeError:
        continue
    opened = False
    for number, line in enumerate(lines, 1):
        if line.startswith("<<<<<<< "):
            opened = True
        # "=======" alone is a heading underline in some text files: only count it inside a conflict.
        if marker.match(line) and (opened or not line.startswith("=======")):
            print(f"{name}:{number}: an unresolved merge: {line[:40]}")
            found += 1
        if line.startswith(">>>>>>> "):
            opened = False
print(f"{len(files)} files checked, {found} merge markers")
sys.exit(1 if found else 0)
