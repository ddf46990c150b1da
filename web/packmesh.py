#!/usr/bin/env python3
"""Writes the page's source of the built-in model: the arrays of the model's
source as tools/meshgen writes it (MESH_DATA), deflated, and a start-up step
that inflates them. The numbers are the same; the player's code carries a
third of their bytes.

    python3 web/packmesh.py MESH_DATA OUT [NAME]

NAME (default "mesh") begins the arrays' names: a native test builds the
packed copy beside the compiled one under another and compares them.
"""
import os
import re
import struct
import sys
import zlib
from fractions import Fraction

NUMBER = re.compile(r"-?\d+(?:\.\d*)?(?:[eE][-+]?\d+)?")


def array_text(source, name):
    """The text between the braces of `name`'s initializer."""
    m = re.search(r"\b" + name + r"\s*\[[^=]*=\s*\{", source)
    if not m:
        sys.exit(f"packmesh: no array {name} in the model's source")
    end = source.index("};", m.end())
    return source[m.end():end]


def count(source, name):
    m = re.search(r"\b" + name + r"\s*=\s*(\d+)\s*;", source)
    if not m:
        sys.exit(f"packmesh: no {name} in the model's source")
    return int(m.group(1))


def float32(text):
    """The float the compiler makes of the literal: the nearest one, checked exactly."""
    # A literal without a point or an exponent is an integer in C++: "-0" is 0.
    number = float(text) if re.search(r"[.eE]", text) else float(int(text))
    value = struct.unpack("<f", struct.pack("<f", number))[0]
    if value == 0:
        return value
    exact = Fraction(text)
    bits = struct.unpack("<I", struct.pack("<f", value))[0]
    beside = [struct.unpack("<f", struct.pack("<I", b))[0] for b in (bits - 1, bits + 1)]
    if min(abs(Fraction(b) - exact) for b in beside) <= abs(Fraction(value) - exact):
        sys.exit(f"packmesh: {text} is not nearest to {value!r}")
    return value


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit("usage: packmesh.py MESH_DATA OUT [NAME]")
    name = sys.argv[3] if len(sys.argv) == 4 else "mesh"
    with open(sys.argv[1]) as f:
        source = f.read()
    positions = [float32(t) for t in NUMBER.findall(array_text(source, "meshPositions"))]
    normals = [float32(t) for t in NUMBER.findall(array_text(source, "meshNormals"))]
    triangles = [int(t) for t in NUMBER.findall(array_text(source, "meshTriangles"))]
    counts = [count(source, n) for n in ("meshPositionCount", "meshNormalCount", "meshTriangleCount")]
    if [len(positions), len(normals), len(triangles)] != [counts[0] * 3, counts[1] * 3, counts[2] * 6]:
        sys.exit("packmesh: the arrays do not hold the counts the model's source gives")
    raw = (struct.pack(f"<{len(positions)}f", *positions) + struct.pack(f"<{len(normals)}f", *normals)
           + struct.pack(f"<{len(triangles)}h", *triangles))
    packed = zlib.compress(raw, 9)
    rows = ["".join(f"{b},".rjust(4) for b in packed[i:i + 24]) for i in range(0, len(packed), 24)]
    text = f"""// Made by web/packmesh.py from the model tools/meshgen writes: the same
// arrays, deflated into the player's code and inflated at start-up.
#include <zlib.h>

#include <cstdio>
#include <cstdlib>

#include "render/mesh.h"

static const unsigned char packedModel[] = {{
{chr(10).join(rows)}
}};

static struct {{
  float positions[{counts[0]}][3];
  float normals[{counts[1]}][3];
  MeshTriangle triangles[{counts[2]}];
}} model;

extern const float (*const {name}Positions)[3];
extern const float (*const {name}Normals)[3];
extern const MeshTriangle* const {name}Triangles;
extern const int32_t {name}PositionCount, {name}NormalCount, {name}TriangleCount;
const float (*const {name}Positions)[3] = model.positions;
const float (*const {name}Normals)[3] = model.normals;
const MeshTriangle* const {name}Triangles = model.triangles;
const int32_t {name}PositionCount = {counts[0]};
const int32_t {name}NormalCount = {counts[1]};
const int32_t {name}TriangleCount = {counts[2]};

static bool unpackModel() {{
  uLongf size = sizeof model;
  if (uncompress(reinterpret_cast<Bytef*>(&model), &size, packedModel, sizeof packedModel) != Z_OK ||
      size != sizeof model) {{
    fputs("the built-in model does not unpack: the player was built wrongly\\n", stderr);
    abort();
  }}
  return true;
}}
static const bool modelUnpacked = unpackModel();
"""
    temp = sys.argv[2] + ".part"
    with open(temp, "w") as f:
        f.write(text)
    os.replace(temp, sys.argv[2])


if __name__ == "__main__":
    main()
