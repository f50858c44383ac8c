#!/usr/bin/env python3
"""Shows the direction of the source layers: how often each folder of src/
includes another, and every include that goes up a layer.

Usage: scripts/layers.py        exits 1 when an include goes up a layer

Layers, lowest first; a folder may include its own layer and those below:
    platform < base < crypto < dao < dialogs, utils, webclient, gateway, signer_flows
    < src/ (with valmorinde/, signer_ozm/) < app
"""
import os
import re
import sys
from collections import Counter

RANK = {'platform': 0, 'base': 1, 'crypto': 2, 'dao': 3, 'dialogs': 4, 'utils': 4,
        'webclient': 4, 'gateway': 4, 'signer_flows': 4, 'src': 5, 'valmorinde': 5,
        'signer_ozm': 5, 'app': 6}
# Reached from every layer by design: the settings.
EVERYWHERE = {'Config.h'}
INCLUDE = re.compile(r'^#include "([^"]+)"', re.M)


def folder(path):
    return path.split('/')[0] if '/' in path else 'src'


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'src')
    edges, upward = Counter(), []
    for directory, _, files in os.walk(root):
        for name in sorted(files):
            if not name.endswith(('.h', '.cpp')):
                continue
            path = os.path.relpath(os.path.join(directory, name), root)
            with open(os.path.join(root, path), encoding='utf-8') as f:
                text = f.read()
            for target in INCLUDE.findall(text):
                if not os.path.exists(os.path.join(root, target)):
                    target = os.path.normpath(os.path.join(os.path.dirname(path), target))
                    if not os.path.exists(os.path.join(root, target)):
                        continue  # generated or outside src/
                source_folder, target_folder = folder(path), folder(target)
                if source_folder != target_folder:
                    edges[source_folder, target_folder] += 1
                if RANK[source_folder] < RANK[target_folder] and target not in EVERYWHERE:
                    upward.append(f'{path} -> {target}')
    print('Includes between folders (from -> to: count):')
    for (source, target), count in sorted(edges.items(), key=lambda e: (RANK[e[0][0]], e[0])):
        mark = '  UP' if RANK[source] < RANK[target] else ''
        print(f'  {source:13} -> {target:13} {count:3}{mark}')
    print('Upward includes (besides the settings):')
    for line in sorted(upward):
        print('  ' + line)
    if not upward:
        print('  none')
    return 1 if upward else 0


if __name__ == '__main__':
    sys.exit(main())
