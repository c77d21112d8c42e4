#!/usr/bin/env python3
"""Fails when the game's files include one another in a circle.

A unit is a header with its source file. A source file without a header of its own (the
controller's SlotBar.cpp, say) belongs to the unit of the class whose members it defines, so
that splitting a class over files does not hide a circle. Prints each circle found.
"""
import collections
import os
import re
import sys

root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
base = os.path.join(root, "game")
include = re.compile(r'#include "(game/[^"]+)"')
classdecl = re.compile(r"^(?:class|struct)\s+(\w+)\b[^;]*$", re.M)
definition = re.compile(r"^[\w:<>,\s\*&]*?\b(\w+)::~?\w+\s*\(", re.M)

files = {}
for d, _, names in os.walk(base):
    for n in names:
        if n.endswith((".h", ".cpp")):
            path = os.path.relpath(os.path.join(d, n), root).replace(os.sep, "/")
            with open(os.path.join(root, path), encoding="utf-8") as f:
                files[path] = f.read()

stem = lambda p: p.rsplit(".", 1)[0]
owner = {}  # class name -> unit of the header declaring it
for path, text in files.items():
    if path.endswith(".h"):
        for name in classdecl.findall(text):
            owner.setdefault(name, stem(path))


def unit_of(path):
    if path.endswith(".h") or stem(path) + ".h" in files:
        return stem(path)
    counts = collections.Counter(
        owner[c] for c in definition.findall(files[path]) if c in owner
    )
    return counts.most_common(1)[0][0] if counts else stem(path)


graph = collections.defaultdict(set)
for path, text in files.items():
    u = unit_of(path)
    graph[u]
    for inc in include.findall(text):
        v = stem(inc)
        if v != u:
            graph[u].add(v)

# Tarjan's strongly connected components, iteratively.
index, low, stack, on, circles, counter = {}, {}, [], set(), [], [0]
for start in list(graph):
    if start in index:
        continue
    work = [(start, iter(sorted(graph[start])))]
    index[start] = low[start] = counter[0]
    counter[0] += 1
    stack.append(start)
    on.add(start)
    while work:
        v, it = work[-1]
        advanced = False
        for w in it:
            if w not in index:
                index[w] = low[w] = counter[0]
                counter[0] += 1
                stack.append(w)
                on.add(w)
                work.append((w, iter(sorted(graph.get(w, ())))))
                advanced = True
                break
            if w in on:
                low[v] = min(low[v], index[w])
        if advanced:
            continue
        work.pop()
        if work:
            low[work[-1][0]] = min(low[work[-1][0]], low[v])
        if low[v] == index[v]:
            comp = []
            while True:
                w = stack.pop()
                on.discard(w)
                comp.append(w)
                if w == v:
                    break
            if len(comp) > 1:
                circles.append(sorted(comp))

for c in circles:
    print(f"include circle of {len(c)} units: " + ", ".join(c))
sys.exit(1 if circles else 0)
