"""Writes the table that turns the DLL's numbered trace messages back into text.

usage: trace_catalog.py SOURCE_FOLDER OUTPUT_FILE

One tab-separated line per message: message GUID, number, kind, source file, text.
"""

import pathlib
import re
import sys

MESSAGE = re.compile(r'\bTRACE_(ERROR|INFO|ENTRY)\(\s*(\d+)\s*(?:,\s*((?:"(?:[^"\\]|\\.)*"\s*)+))?')
LITERAL = re.compile(r'"((?:[^"\\]|\\.)*)"')


def message_guid(file_name):
    """The counterpart of Trace::MessageGuid."""
    digest = 0x811C9DC5
    for byte in file_name.encode():
        digest = (digest ^ byte) * 0x01000193 % 2**32
    return f"{digest:08x}-7e1c-4b5a-9d36-0c58a2f4e7b1"


def main(source_folder, output_file):
    rows = {}
    for path in sorted(pathlib.Path(source_folder).rglob("*.cpp")):
        for kind, number, literals in MESSAGE.findall(path.read_text(encoding="utf-8")):
            key = (message_guid(path.name), number)
            if key in rows:
                sys.exit(f"{path}: trace message {number} is defined twice")
            text = "entering {}" if kind == "ENTRY" else "".join(LITERAL.findall(literals)).replace('\\"', '"')
            rows[key] = "\t".join((*key, kind.lower(), path.name, text)) + "\n"
    pathlib.Path(output_file).write_text("".join(rows.values()), encoding="utf-8")


if __name__ == "__main__":
    main(*sys.argv[1:])
