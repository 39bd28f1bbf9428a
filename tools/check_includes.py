#!/usr/bin/env python3
"""Refuses an include that breaks the layering of the game's libraries.

Every folder of src/ is one library (platform/<name> folders are one each); CMakeLists.txt declares
what each may use. A quoted include "<folder>/..." of another library's folder is allowed only when
that library is among the declared ones (DEPS, followed through their own DEPS) or the header is
named on its own (CALLS). Includes of anything that is not a library folder are not checked.
"""
import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s*<([^>]+)>')
SUFFIXES = (".hpp", ".h", ".cpp", ".inc")


def library_folder(include):
    parts = include.split("/")
    if len(parts) < 2:
        return None
    return "/".join(parts[:2]) if parts[0] == "platform" else parts[0]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--src", required=True, help="the src/ folder")
    ap.add_argument("--library", required=True, help="the library's name, for the message")
    ap.add_argument("--folder", required=True, help="its folder below src/")
    ap.add_argument("--allow", default="", help="folders it may include from, comma-separated")
    ap.add_argument("--calls", default="", help="single headers of other libraries it may include")
    ap.add_argument("--forbid", default="", help="system headers it may not include (prefixes, comma-separated)")
    ap.add_argument("--stamp", required=True)
    a = ap.parse_args()

    allowed = {f for f in a.allow.split(",") if f} | {a.folder}
    calls = {h for h in a.calls.split(",") if h}
    forbidden = [f for f in a.forbid.split(",") if f]
    root = os.path.join(a.src, a.folder)
    errors = []
    for base, _, files in os.walk(root):
        for name in sorted(files):
            if not name.endswith(SUFFIXES):
                continue
            path = os.path.join(base, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    rel = os.path.relpath(path, a.src)
                    system = SYSTEM_INCLUDE.match(line)
                    if system and any(system.group(1).startswith(f) for f in forbidden):
                        errors.append(f"src/{rel}:{number}: {a.library} may not include <{system.group(1)}>: "
                                      f"game code reaches the device through the engine")
                        continue
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    include = m.group(1)
                    folder = library_folder(include)
                    if folder is None or not os.path.isdir(os.path.join(a.src, folder)):
                        continue
                    if folder in allowed or include in calls:
                        continue
                    errors.append(f"src/{rel}:{number}: {a.library} may not include \"{include}\": "
                                  f"{folder} is not among its declared libraries (klov_library in CMakeLists.txt)")
    if errors:
        print("\n".join(errors), file=sys.stderr)
        return 1
    with open(a.stamp, "w") as f:
        f.write("ok\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
