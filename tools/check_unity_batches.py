#!/usr/bin/env python3
"""Checks that the sources of one target still compile as a single unity batch.

The unity build compiles a target's sources in batches of a few; a file-local name (an anonymous
namespace's helper or constant) that two sources of the target share only breaks the build once
both land in the same batch, which can happen long after the second one was written. This check
compiles every batch of the target together, syntax only, with the target's own compile command
from compile_commands.json, so such a pair fails now.

    check_unity_batches.py --compile-commands build/debug/compile_commands.json --target klovlib_menus
"""
import argparse
import json
import re
import shlex
import subprocess
import sys
from pathlib import Path

BATCH = re.compile(r"/(?P<target>[^/]+)\.dir/Unity/unity_(?P<n>\d+)_cxx\.cxx$")


def compiler_arguments(entry):
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    # Drop the launchers ahead of the compiler ("cmake -E env VAR=... ccache").
    start = 0
    for i, a in enumerate(args):
        if Path(a).name == "ccache":
            start = i + 1
    args = args[start:]
    out, skip = [], 0
    for a in args:
        if skip:
            skip -= 1
            continue
        if a in ("-o", "-MF", "-MT", "-MQ"):
            skip = 1
            continue
        if a in ("-c", "-MD", "-MMD") or a == entry["file"]:
            continue
        out.append(a)
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--compile-commands", required=True)
    parser.add_argument("--target", required=True)
    options = parser.parse_args()

    path = Path(options.compile_commands).resolve()
    batches = {}
    for entry in json.loads(path.read_text()):
        m = BATCH.search(entry["file"])
        if m and m.group("target") == options.target:
            batches[int(m.group("n"))] = entry
    if not batches:
        print(f"{options.target}: no unity batches in {path}")
        return 1

    whole = path.parent / "unity-check" / f"{options.target}.cxx"
    whole.parent.mkdir(parents=True, exist_ok=True)
    whole.write_text("".join(f'#include "{batches[n]["file"]}"\n' for n in sorted(batches)))
    first = batches[min(batches)]
    command = compiler_arguments(first) + ["-fsyntax-only", str(whole)]
    run = subprocess.run(command, cwd=first["directory"], capture_output=True, text=True)
    if run.returncode != 0:
        print(f"{options.target}: its {len(batches)} batches do not compile as one (most often two of its sources "
              "declare the same file-local name: rename one, or share one declaration in a header):")
        print("\n".join((run.stderr or run.stdout).splitlines()[:40]))
        return 1
    print(f"{options.target}: {len(batches)} batches compile as one")
    return 0


if __name__ == "__main__":
    sys.exit(main())
