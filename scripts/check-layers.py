#!/usr/bin/env python3
"""Checks the include lines of the sources against the layer table of docs/architecture.md.

A file may include a file of its own layer or of a layer its layer may include, directly or
through the layers those may include. Inside store/, modules (a header and its source) must not
include each other in a cycle either. Every finding names the file and the line. Tests,
benchmarks and fuzz harnesses stand outside the layers and may include anything.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CHECKED_TOP_DIRS = ("platform", "common", "agent", "PrerequisiteHandlers", "store", "shell",
                    "tools")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def read_layers():
    """Answers [(name, [dirs], [may include])] from the table under '## Layers'."""
    text = open(os.path.join(ROOT, "docs", "architecture.md"), encoding="utf-8").read()
    section = text.split("## Layers", 1)
    if len(section) != 2:
        sys.exit("check-layers: docs/architecture.md has no '## Layers' section")
    layers = []
    for line in section[1].splitlines():
        if line.startswith("## "):
            break
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if len(cells) < 3 or not line.lstrip().startswith("|") or set(cells[0]) <= set("-: "):
            continue
        if cells[0] == "Layer":
            continue
        dirs = [d.strip("`") for d in cells[1].split()]
        allowed = [a.strip() for a in cells[2].split(",") if a.strip() not in ("", "-", "—")]
        layers.append((cells[0].strip("`"), dirs, allowed))
    if not layers:
        sys.exit("check-layers: the layer table of docs/architecture.md is empty")
    return layers


def reachable(layers):
    """Answers {layer: set of layers it may include}, itself and transitive ones included."""
    direct = {name: allowed for name, _, allowed in layers}
    for name, allowed in direct.items():
        for other in allowed:
            if other not in direct:
                sys.exit(f"check-layers: layer '{name}' names an unknown layer '{other}'")
    closure = {}
    for name in direct:
        seen, todo = {name}, list(direct[name])
        while todo:
            other = todo.pop()
            if other not in seen:
                seen.add(other)
                todo.extend(direct[other])
        closure[name] = seen
    return closure


def layer_of(path, layers):
    best = None
    for name, dirs, _ in layers:
        for d in dirs:
            if path.startswith(d) and (best is None or len(d) > len(best[1])):
                best = (name, d)
    return best[0] if best else None


def sources():
    for top in CHECKED_TOP_DIRS:
        for dirpath, _, files in os.walk(os.path.join(ROOT, top)):
            for f in sorted(files):
                if f.endswith((".h", ".cpp", ".hpp", ".cc")):
                    yield os.path.relpath(os.path.join(dirpath, f), ROOT)


def find_cycle(graph):
    """Answers one cycle of the module graph as a list of modules, or None."""
    state, stack = {}, []

    def visit(node):
        state[node] = 1
        stack.append(node)
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == 1:
                return stack[stack.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt)
                if found:
                    return found
        stack.pop()
        state[node] = 2
        return None

    for node in sorted(graph):
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


def main():
    layers = read_layers()
    closure = reachable(layers)
    problems = []
    modules = {}
    for path in sources():
        own = layer_of(path, layers)
        if own is None:
            problems.append(f"{path}: in no layer of docs/architecture.md")
            continue
        module = os.path.splitext(path)[0]
        for number, line in enumerate(open(os.path.join(ROOT, path), encoding="latin-1"), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1)
            if not os.path.exists(os.path.join(ROOT, target)):
                continue  # a header beside the file or a generated one
            other = layer_of(target, layers)
            if other is not None and other not in closure[own]:
                problems.append(f"{path}:{number}: includes {target}: layer '{own}' may not "
                                f"include layer '{other}'")
            target_module = os.path.splitext(target)[0]
            if path.startswith("store/") and target_module != module:
                modules.setdefault(module, set()).add(target_module)
    cycle = find_cycle({m: {t for t in ts if t.startswith("store/")} for m, ts in modules.items()})
    if cycle:
        problems.append("store modules include each other in a cycle: " + " -> ".join(cycle))
    for problem in problems:
        print("check-layers: " + problem)
    if problems:
        return 1
    print(f"check-layers: {len(layers)} layers, every include goes downwards")
    return 0


if __name__ == "__main__":
    sys.exit(main())
