#!/usr/bin/env python3
"""Every wait of the tests and benchmarks follows the build's wait factor.

Refuses, in tests/ and bench/:
  - a QTRY_ macro without a time-out (Qt's fixed 5 s): use TRY_VERIFY,
    TRY_VERIFY2 or TRY_COMPARE of tests/support/Wait.h;
  - a QTRY_*_WITH_TIMEOUT, QTest::qWaitFor or qWaitForWindow* whose time-out
    is not given through scaledWait(ms);
  - any QTest::qWait sleep: wait for the thing itself, or for "nothing more
    happens" with nothingHappensWithin().
Comments and string literals are not read. Usage: check-waits.py [source root]
"""
import pathlib
import re
import sys

FOLDERS = ("tests", "bench")
SUFFIXES = {".cpp", ".h"}
CALL = re.compile(r"\b(QTRY_[A-Z0-9_]+|qWaitForWindowExposed|qWaitForWindowActive|qWaitFor|qWait)\s*\(")
# The time-out is the last argument; these take none when it is left out.
TIMEOUT_ARGUMENTS = {"qWaitForWindowExposed": 2, "qWaitForWindowActive": 2, "qWaitFor": 2}


def code_only(text):
    """The text with comments and literals blanked (lines and columns kept)."""
    out = []
    i, n = 0, len(text)
    blank = lambda s: re.sub(r"[^\n]", " ", s)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
        elif (raw := re.match(r'(?:u8|[uUL])?R"([^()\\ ]{0,16})\(', text[i:])) and (
            i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")
        ):
            close = ")" + raw.group(1) + '"'
            end = text.find(close, i + raw.end())
            end = n if end < 0 else end + len(close)
            out.append('"' + blank(text[i + 1 : end - 1]) + '"')
            i = end
            continue
        elif c in "\"'":
            end = i + 1
            while end < n and text[end] != c and text[end] != "\n":
                end += 2 if text[end] == "\\" else 1
            end = min(end + 1, n)
            out.append(c + blank(text[i + 1 : end - 1]) + c)
            i = end
            continue
        else:
            out.append(c)
            i += 1
            continue
        out.append(blank(text[i:end]))
        i = end
    return "".join(out)


def arguments(code, start):
    """The top-level arguments of the call whose '(' is at start."""
    depth, parts, begin = 0, [], start + 1
    for i in range(start, len(code)):
        c = code[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                parts.append(code[begin:i])
                return parts
        elif c == "," and depth == 1:
            parts.append(code[begin:i])
            begin = i + 1
    return parts


def problems(path, text):
    code = code_only(text)
    for match in CALL.finditer(code):
        name = match.group(1)
        line = code.count("\n", 0, match.start()) + 1
        where = f"{path}:{line}: {name}"
        if name == "qWait":
            yield f"{where}: a fixed sleep; wait for the event, or use nothingHappensWithin()"
            continue
        if name.startswith("QTRY_") and not name.endswith("_WITH_TIMEOUT"):
            yield f"{where}: Qt's unscaled default time-out; use TRY_{name[5:]} of Wait.h"
            continue
        args = arguments(code, match.end() - 1)
        needed = TIMEOUT_ARGUMENTS.get(name)
        if needed is not None and len(args) < needed:
            yield f"{where}: the default time-out is not scaled; pass scaledWait(ms)"
        elif args and "scaledWait(" not in args[-1]:
            yield f"{where}: time-out not given through scaledWait(ms)"


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent)
    found = []
    for folder in FOLDERS:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix in SUFFIXES and path.is_file():
                text = path.read_text(encoding="utf-8", errors="replace")
                found += problems(path.relative_to(root), text)
    for problem in found:
        print(problem)
    if found:
        print(f"{len(found)} wait(s) not scaled by the wait factor (tests/support/Wait.h)")
        return 1
    print("every wait follows the wait factor")
    return 0


if __name__ == "__main__":
    sys.exit(main())
