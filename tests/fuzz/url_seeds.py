#!/usr/bin/env python3
"""Writes each input of the shared URL cases as one seed file into a folder.

usage: url_seeds.py urltestdata.json FOLDER
Lone surrogates, which UTF-8 cannot carry, become U+FFFD.
"""
import json
import pathlib
import re
import sys


def main() -> None:
    cases = json.loads(pathlib.Path(sys.argv[1]).read_text(encoding="utf-8"))
    folder = pathlib.Path(sys.argv[2])
    folder.mkdir(parents=True, exist_ok=True)
    inputs = []
    for case in cases:
        if isinstance(case, dict):
            text = re.sub("[\ud800-\udfff]", "\ufffd", case["input"])
            if text not in inputs:
                inputs.append(text)
    for number, text in enumerate(inputs):
        (folder / f"wpt-{number:03d}").write_bytes(text.encode("utf-8"))


main()
