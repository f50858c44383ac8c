#!/usr/bin/env python3
"""clang-tidy over every source of src/, in minutes instead of half an hour.

Checking each source alone parses and walks the Qt headers once per source.
This reads the build's compile_commands.json, takes the sources of src/ with
the flags they are compiled with, and checks them in a few generated units
that include many sources each (sources compiled with the same flags). Where
two sources of one unit cannot share it (a file-local name defined in both, a
system header that must come before Qt), the unit reports a compile error and
is split: the source the error is in moves to another unit; an error in a
header halves the unit. A source that does not compile alone is a failure.
Findings in src/ (its headers included) are printed once each; any finding
fails the run, as .clang-tidy sets the checks.

Usage: tidy.py <build folder> [--jobs N] [--fix] [--checks LIST] [--clang-tidy PATH]
  --fix applies the checks' fixes (clang-apply-replacements), e.g. the renames
  of --fix --checks='-*,readability-identifier-naming'.
"""
import argparse
import collections
import concurrent.futures
import json
import pathlib
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

DIAGNOSTIC = re.compile(r"^(/[^:]+):(\d+):(\d+): (warning|error): (.*)$")


def find_tool(names):
    for name in names:
        path = shutil.which(name)
        if path:
            return path
    sys.exit(f"none of {', '.join(names)} found")


def compile_groups(build, src):
    """{flags: [source, ...]} for the sources of src/, flags without the compiler."""
    groups = collections.defaultdict(list)
    directories = {}
    for entry in json.loads((build / "compile_commands.json").read_text()):
        source = pathlib.Path(entry["file"])
        if source.suffix != ".cpp" or src not in source.parents:
            continue
        args = entry.get("arguments") or shlex.split(entry["command"])
        kept, skip = [], False
        for arg in args[1:]:
            if skip:
                skip = False
            elif arg in ("-o", "-c"):
                skip = True
            elif arg != str(source) and not arg.startswith("-o"):
                kept.append(arg)
        flags = tuple(kept)
        if str(source) not in groups[flags]:
            groups[flags].append(str(source))
        directories[flags] = entry["directory"]
    return [(flags, directories[flags], sorted(files)) for flags, files in groups.items()]


class Run:
    def __init__(self, options, work, src):
        self.options = options
        self.work = work
        self.src = src
        self.counter = 0

    def check(self, flags, directory, files):
        """(findings, errors) of one unit including files."""
        self.counter += 1
        unit = self.work / f"unit{self.counter}.cpp"
        unit.write_text("".join(f'#include "{f}" // NOLINT(bugprone-suspicious-include)\n' for f in files))
        command = [self.options.clang_tidy, "--quiet", f"--config-file={self.src.parent / '.clang-tidy'}",
                   f"--header-filter=^{re.escape(str(self.src))}/", str(unit)]
        if self.options.checks:
            command.insert(1, f"--checks={self.options.checks}")
        if self.options.fix:
            command.insert(1, f"--export-fixes={self.work / f'unit{self.counter}.yaml'}")
        command += ["--", *flags, "-ferror-limit=0"]
        result = subprocess.run(command, cwd=directory, capture_output=True, text=True)
        findings, errors, current = {}, [], None
        for line in result.stdout.splitlines():
            match = DIAGNOSTIC.match(line)
            if match and match.group(4) == "error":
                errors.append((match.group(1), line))
                current = None
            elif match:
                current = line
                findings.setdefault(line, [])
            elif current and line.strip():
                findings[current].append(line)
        if result.returncode != 0 and not errors and not findings:
            errors.append(("", result.stderr.strip() or f"clang-tidy ended with {result.returncode}"))
        return findings, errors


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", type=pathlib.Path)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--fix", action="store_true")
    parser.add_argument("--checks", help="checks to run instead of those .clang-tidy sets")
    parser.add_argument("--clang-tidy", default=None)
    options = parser.parse_args()
    options.clang_tidy = options.clang_tidy or find_tool(["clang-tidy", "clang-tidy-14"])
    build = options.build.resolve()
    src = pathlib.Path(__file__).resolve().parent.parent / "src"
    started = time.monotonic()

    findings, failures, units = {}, [], 0
    with tempfile.TemporaryDirectory(prefix="tidy-", dir=build) as scratch:
        run = Run(options, pathlib.Path(scratch), src)
        with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
            pending = {pool.submit(run.check, *group): group for group in compile_groups(build, src)}
            while pending:
                done, _ = concurrent.futures.wait(pending, return_when=concurrent.futures.FIRST_COMPLETED)
                for future in done:
                    flags, directory, files = pending.pop(future)
                    units += 1
                    found, errors = future.result()
                    if not errors:
                        for line, context in found.items():
                            findings.setdefault(line, context)
                        continue
                    if len(files) == 1:
                        failures += [f"{files[0]}: {line}" for _, line in errors]
                        continue
                    movers = [f for f in files if any(path == f for path, _ in errors)]
                    movers = [f for f in movers if f != files[0]]
                    if movers:
                        parts = [[f for f in files if f not in movers], movers]
                    else:
                        half = len(files) // 2
                        parts = [files[:half], files[half:]]
                    for part in parts:
                        pending[pool.submit(run.check, flags, directory, part)] = (flags, directory, part)
        if options.fix:
            replacements = find_tool(["clang-apply-replacements", "clang-apply-replacements-14"])
            subprocess.run([replacements, "--remove-change-desc-files", scratch], check=True)

    for line in sorted(findings):
        print(line)
        for context in findings[line]:
            print(context)
    for failure in failures:
        print(failure)
    seconds = time.monotonic() - started
    print(f"{len(findings)} finding(s), {len(failures)} source(s) that do not compile; "
          f"{units} unit(s) checked in {seconds:.0f} s")
    return 1 if findings or failures else 0


if __name__ == "__main__":
    sys.exit(main())
