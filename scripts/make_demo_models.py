#!/usr/bin/env python3
"""Writes the demo's two generated models (made here rather than committed):

  quad figure (OBJ): a character of rounded boxes whose faces are all quads, Y up,
                     as modellers build them; one group a body part.
  bracket (STL):     an L-shaped bracket with a slot, triangles only, Z up as STL
                     files from CAD and 3D printing are.

Usage: scripts/make_demo_models.py figure.obj bracket.stl
"""
import math
import struct
import sys


def rounded_box(centre, size, n, roundness=0.45):
    """Vertices and quads of a box of `size` at `centre`, each face n x n quads, its
    corners pulled toward a sphere by `roundness`."""
    verts, index, quads = [], {}, []

    def vertex(p):
        key = tuple(round(c, 6) for c in p)
        if key not in index:
            length = math.sqrt(sum(c * c for c in p))
            q = [(1 - roundness) * c + roundness * c / length * math.sqrt(2) for c in p]
            index[key] = len(verts)
            verts.append(tuple(centre[i] + q[i] * size[i] / 2 for i in range(3)))
        return index[key]

    faces = [((0, 0, 1), (1, 0, 0), (0, 1, 0)), ((0, 0, -1), (-1, 0, 0), (0, 1, 0)),
             ((1, 0, 0), (0, 0, -1), (0, 1, 0)), ((-1, 0, 0), (0, 0, 1), (0, 1, 0)),
             ((0, 1, 0), (1, 0, 0), (0, 0, -1)), ((0, -1, 0), (1, 0, 0), (0, 0, 1))]
    for normal, u, v in faces:
        grid = [[vertex([normal[k] + u[k] * (2 * i / n - 1) + v[k] * (2 * j / n - 1) for k in range(3)])
                 for i in range(n + 1)] for j in range(n + 1)]
        for j in range(n):
            for i in range(n):
                quads.append((grid[j][i], grid[j][i + 1], grid[j + 1][i + 1], grid[j + 1][i]))
    return verts, quads


def write_figure(path):
    parts = [("torso", (0, 1.55, 0), (0.9, 1.1, 0.5), 4), ("head", (0, 2.45, 0), (0.55, 0.6, 0.55), 4),
             ("left_arm", (-0.68, 1.6, 0), (0.28, 1.0, 0.3), 3), ("right_arm", (0.68, 1.6, 0), (0.28, 1.0, 0.3), 3),
             ("left_leg", (-0.24, 0.5, 0), (0.36, 1.0, 0.4), 3), ("right_leg", (0.24, 0.5, 0), (0.36, 1.0, 0.4), 3)]
    with open(path, "w") as out:
        out.write("# a figure of quads, Y up\n")
        base = 1
        for name, centre, size, n in parts:
            verts, quads = rounded_box(centre, size, n)
            out.write("o %s\n" % name)
            for v in verts:
                out.write("v %.6f %.6f %.6f\n" % v)
            for q in quads:
                out.write("f %d %d %d %d\n" % tuple(base + i for i in q))
            base += len(verts)


def write_bracket(path):
    # The L's outline in the y-z plane (Z up), extruded along x; a slot through the base.
    outline = [(0, 0), (3, 0), (3, 0.4), (0.4, 0.4), (0.4, 3), (0, 3)]
    width = 2.0
    tris = []

    def quad(a, b, c, d):
        tris.extend([(a, b, c), (a, c, d)])

    def p(x, yz):
        return (x, yz[0], yz[1])

    n = len(outline)
    for i in range(n):  # the sides
        a, b = outline[i], outline[(i + 1) % n]
        quad(p(0, a), p(0, b), p(width, b), p(width, a))
    # The two L-shaped ends, each as two rectangles.
    for x, flip in ((0, True), (width, False)):
        for rect in ([(0, 0), (3, 0), (3, 0.4), (0, 0.4)], [(0, 0.4), (0.4, 0.4), (0.4, 3), (0, 3)]):
            pts = [p(x, q) for q in rect]
            quad(*(reversed(pts) if flip else pts))
    with open(path, "wb") as out:
        out.write(b"bracket, Z up".ljust(80, b" "))
        out.write(struct.pack("<I", len(tris)))
        for t in tris:
            out.write(struct.pack("<3f", 0, 0, 0))
            for v in t:
                out.write(struct.pack("<3f", *v))
            out.write(b"\0\0")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    write_figure(sys.argv[1])
    write_bracket(sys.argv[2])
