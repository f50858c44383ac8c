#!/usr/bin/env python3
"""Tells which sources compiled once per program could be compiled once for both.

A source qualifies when its preprocessed text is the same for Valmorinde, for
signer-ozm and with no program macro at all: neither the file nor any header it
includes, transitively, tests the program. Such a source belongs in
SIGNER_COMMON_SOURCES of its folder's sources.cmake.

Usage: scripts/common-sources.py <build-dir>   exits 1 when a source could be common
The build folder needs CMAKE_EXPORT_COMPILE_COMMANDS=ON and its automoc step run
(for example: cmake --build <build-dir> --target signer_core_signer_ozm_autogen
signer_core_valmorinde_autogen). JOBS sets the parallel preprocessors (2)."""
import json
import os
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

PROGRAM_MACRO = '-DSIGNER_OZM_BUILD=1'
TARGETS = ('signer_core_valmorinde', 'signer_core_signer_ozm')


def preprocess(command, directory, drop=()):
    out = command.index('-o')
    args = [a for a in command[:out] + command[out + 2:] if a not in drop and a != '-c']
    return subprocess.run(args + ['-E', '-P'], cwd=directory, capture_output=True,
                          check=True).stdout


def same_for_both(item):
    source, commands = item
    valmorinde = preprocess(*commands['signer_core_valmorinde'])
    signer_ozm = preprocess(*commands['signer_core_signer_ozm'])
    neither = preprocess(*commands['signer_core_signer_ozm'], drop=(PROGRAM_MACRO,))
    return source, valmorinde == signer_ozm == neither


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    build = sys.argv[1]
    with open(os.path.join(build, 'compile_commands.json')) as f:
        entries = json.load(f)
    by_source = {}
    for entry in entries:
        command = shlex.split(entry['command'])
        output = command[command.index('-o') + 1]
        for target in TARGETS:
            if f'/{target}.dir/' in output:
                by_source.setdefault(entry['file'], {})[target] = (command, entry['directory'])
    both = sorted((s, c) for s, c in by_source.items()
                  if len(c) == len(TARGETS) and '_autogen/' not in s)
    could_be_common = []
    with ThreadPoolExecutor(int(os.environ.get('JOBS', '2'))) as pool:
        for source, once in pool.map(same_for_both, both):
            print(('common  ' if once else 'per program  ') + os.path.relpath(source))
            if once:
                could_be_common.append(os.path.relpath(source))
    if could_be_common:
        print('Compiled once per program, but the same for both: move to SIGNER_COMMON_SOURCES:')
        for source in could_be_common:
            print('  ' + source)
    return 1 if could_be_common else 0


if __name__ == '__main__':
    sys.exit(main())
