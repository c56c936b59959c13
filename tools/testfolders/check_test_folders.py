#!/usr/bin/env python3
"""Every CTest entry of the build runs in a working folder of its own, <build>/testwork/<name> (the
folder q_add_test gives it): entries built from one test source run at once, and a file one writes where
it runs must never be another's. Names each entry registered otherwise, and each folder two entries share.

    check_test_folders.py --build <build folder> (--ctest <ctest> | --json <ctest --show-only=json-v1 output>)
"""
import argparse
import collections
import json
import os
import subprocess
import sys


def working_folders(listing):
    folders = {}
    for test in listing.get("tests", []):
        folder = next((p["value"] for p in test.get("properties", []) if p["name"] == "WORKING_DIRECTORY"), None)
        folders[test["name"]] = folder
    return folders


def faults(listing, build):
    found = []
    folders = working_folders(listing)
    shared = collections.defaultdict(list)
    for name, folder in sorted(folders.items()):
        shared[folder].append(name)
        own = os.path.join(build, "testwork", name)
        if folder is None or os.path.normpath(folder) != os.path.normpath(own):
            found.append(f"{name}: runs in {folder}, not in its own {own} (register it with q_add_test)")
    for folder, names in sorted(shared.items(), key=lambda kv: str(kv[0])):
        if len(names) > 1:
            found.append(f"{folder}: the working folder of {', '.join(names)}")
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    source = parser.add_mutually_exclusive_group(required=True)
    source.add_argument("--ctest")
    source.add_argument("--json")
    args = parser.parse_args()
    if args.json:
        with open(args.json, encoding="utf-8") as f:
            listing = json.load(f)
    else:
        out = subprocess.run([args.ctest, "--show-only=json-v1", "--test-dir", args.build],
                             check=True, capture_output=True, text=True).stdout
        listing = json.loads(out)
    if not listing.get("tests"):
        print("no CTest entries found in " + args.build)
        return 1
    found = faults(listing, os.path.abspath(args.build))
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
