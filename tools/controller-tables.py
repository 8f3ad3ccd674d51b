#!/usr/bin/env python3
"""Writes assets/detail/ControllerTables.cpp: the left and right controller meshes of the built-in
models as int16 positions (0.1 mm), int8 normals and u16 triangles. The shapes are simple closed
solids (grip body, tracking ring, thumbstick, buttons, trigger) sized to the controllers' box;
their piece counts are chosen so that each hand has its fixed vertex and triangle count."""
import math
import sys

TRIANGLES = 4470


def norm(v):
    l = math.sqrt(sum(c * c for c in v))
    return [c / l for c in v] if l > 1e-12 else [0.0, 0.0, 0.0]


def sub(a, b):
    return [a[i] - b[i] for i in range(3)]


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def dot(a, b):
    return sum(a[i] * b[i] for i in range(3))


class Mesh:
    def __init__(self):
        self.p = []
        self.t = []

    def vert(self, p):
        self.p.append(list(p))
        return len(self.p) - 1

    # Adds a triangle wound so that its normal agrees with `outward`.
    def tri(self, a, b, c, outward):
        n = cross(sub(self.p[b], self.p[a]), sub(self.p[c], self.p[a]))
        self.t.append((a, b, c) if dot(n, outward) >= 0 else (a, c, b))


def frame(axis):
    w = norm(axis)
    a = [0.0, 1.0, 0.0] if abs(w[1]) < 0.9 else [1.0, 0.0, 0.0]
    u = norm(cross(a, w))
    v = cross(w, u)
    return u, v, w


def tube(m, path, rings, segs):
    """Smooth tube through rings given by path(t) -> (centre, axis, rx, ry), t in 0..1, with a
    hard-edged fan cap at each end."""
    rows = []
    for i in range(rings):
        c, axis, rx, ry = path(i / (rings - 1))
        u, v, w = frame(axis)
        row = []
        for j in range(segs):
            a = 2 * math.pi * j / segs
            row.append(m.vert([c[k] + rx * math.cos(a) * u[k] + ry * math.sin(a) * v[k]
                               for k in range(3)]))
        rows.append((c, w, row))
    for i in range(rings - 1):
        c0, _, r0 = rows[i]
        c1, _, r1 = rows[i + 1]
        for j in range(segs):
            a, b = r0[j], r0[(j + 1) % segs]
            c, d = r1[(j + 1) % segs], r1[j]
            mid = [(m.p[a][k] + m.p[c][k]) / 2 - (c0[k] + c1[k]) / 2 for k in range(3)]
            m.tri(a, b, c, mid)
            m.tri(a, c, d, mid)
    for (c, w, row), sign in ((rows[0], -1), (rows[-1], 1)):
        centre = m.vert(c)
        ring = [m.vert(m.p[r]) for r in row]
        for j in range(segs):
            m.tri(centre, ring[j], ring[(j + 1) % segs], [sign * x for x in w])


def faceted_torus(m, centre, axis, major, minor, around, facets):
    u, v, w = frame(axis)
    for k in range(facets):
        strip = []
        for th in (2 * math.pi * k / facets, 2 * math.pi * (k + 1) / facets):
            row = []
            for i in range(around):
                ph = 2 * math.pi * i / around
                rad = [math.cos(ph) * u[j] + math.sin(ph) * v[j] for j in range(3)]
                row.append(m.vert([centre[j] + (major + minor * math.cos(th)) * rad[j] +
                                   minor * math.sin(th) * w[j] for j in range(3)]))
            strip.append(row)
        thm = 2 * math.pi * (k + 0.5) / facets
        for i in range(around):
            phm = 2 * math.pi * (i + 0.5) / around
            out = [math.cos(thm) * (math.cos(phm) * u[j] + math.sin(phm) * v[j]) +
                   math.sin(thm) * w[j] for j in range(3)]
            a, b = strip[0][i], strip[0][(i + 1) % around]
            c, d = strip[1][(i + 1) % around], strip[1][i]
            m.tri(a, b, c, out)
            m.tri(a, c, d, out)


def box(m, lo, hi):
    centre = [(lo[k] + hi[k]) / 2 for k in range(3)]
    for axis in range(3):
        for side in (lo, hi):
            n = [0.0, 0.0, 0.0]
            n[axis] = 1.0 if side is hi else -1.0
            o1, o2 = (axis + 1) % 3, (axis + 2) % 3
            quad = []
            for s1, s2 in ((0, 0), (1, 0), (1, 1), (0, 1)):
                p = [0.0, 0.0, 0.0]
                p[axis] = side[axis]
                p[o1] = (lo, hi)[s1][o1]
                p[o2] = (lo, hi)[s2][o2]
                quad.append(m.vert(p))
            m.tri(quad[0], quad[1], quad[2], n)
            m.tri(quad[0], quad[2], quad[3], n)


def pyramid(m, base, size, height):
    x, y, z = base
    h = size / 2
    corners = [[x - h, y, z - h], [x + h, y, z - h], [x + h, y, z + h], [x - h, y, z + h]]
    apex = [x, y + height, z]
    for i in range(4):
        a, b = corners[i], corners[(i + 1) % 4]
        ids = [m.vert(a), m.vert(b), m.vert(apex)]
        mid = [(a[k] + b[k]) / 2 - x * (k == 0) - y * (k == 1) - z * (k == 2) for k in range(3)]
        m.tri(ids[0], ids[1], ids[2], mid)
    q = [m.vert(c) for c in corners]
    m.tri(q[0], q[1], q[2], [0, -1, 0])
    m.tri(q[0], q[2], q[3], [0, -1, 0])


def controller(body_rings, body_segs, ring_around, ring_facets, stick_segs, button_segs, boxes):
    m = Mesh()

    def body(t):
        z = -48 + 88 * t
        y = -22 * (1 - t) ** 2 + 4
        swell = math.sin(math.pi * t)
        return [0.0, y, z], [0.0, 0.35 * (1 - t), 1.0], 15 + 4 * swell, 12 + 3 * swell

    tube(m, body, body_rings, body_segs)
    faceted_torus(m, [6.0, 8.0, 44.0], [0.25, 0.55, 1.0], 24.0, 4.5, ring_around, ring_facets)

    def stick(t):
        return [3.0, 13 + 6 * t, 18.0], [0.0, 1.0, 0.0], 6 - 1.5 * t * t, 6 - 1.5 * t * t

    tube(m, stick, 3, stick_segs)
    for bx, bz in ((-7.0, 27.0), (-9.0, 10.0)):
        tube(m, lambda t, bx=bx, bz=bz: ([bx, 14 + 3 * t, bz], [0.0, 1.0, 0.0], 4.0, 4.0), 2,
             button_segs)
    for lo, hi in [([-6, -20, 24], [6, -11, 38]), ([12, -14, -10], [18, -4, 10]),
                   ([-4, 9, -6], [4, 13, 2]), ([-5, -26, -40], [5, -20, -28])][:boxes]:
        box(m, [float(c) for c in lo], [float(c) for c in hi])
    pyramid(m, [0.0, 15.0, 34.0], 5.0, 3.0)
    return m


def fit(m, lo, hi, mirror):
    pts = [[-p[0], p[1], p[2]] if mirror else p for p in m.p]
    tris = [(a, c, b) for a, b, c in m.t] if mirror else list(m.t)
    mins = [min(p[k] for p in pts) for k in range(3)]
    maxs = [max(p[k] for p in pts) for k in range(3)]
    out = []
    for p in pts:
        out.append([int(round(lo[k] + (p[k] - mins[k]) * (hi[k] - lo[k]) / (maxs[k] - mins[k])))
                    for k in range(3)])
    normals = [[0.0, 0.0, 0.0] for _ in out]
    for a, b, c in tris:
        n = cross(sub(out[b], out[a]), sub(out[c], out[a]))
        for v in (a, b, c):
            normals[v] = [normals[v][k] + n[k] for k in range(3)]
    qn = []
    for n in normals:
        n = norm(n)
        assert n != [0.0, 0.0, 0.0]
        qn.append([max(-127, min(127, int(round(c * 127)))) for c in n])
    return out, qn, tris


def emit(f, name, pos, nrm, tris):
    def table(ctype, label, rows):
        f.write(f"const {ctype} {label}[] = {{\n")
        flat = [str(x) for row in rows for x in row]
        for i in range(0, len(flat), 16):
            f.write("    " + ", ".join(flat[i:i + 16]) + ",\n")
        f.write("};\n\n")

    table("std::int16_t", f"k{name}ControllerPositions", pos)
    table("std::int8_t", f"k{name}ControllerNormals", nrm)
    table("std::uint16_t", f"k{name}ControllerIndices", tris)


def main():
    hands = [("Left", (36, 34, 70, 12, 26, 18, 3), 3342, [-300, -385, -498], [378, 218, 735], False),
             ("Right", (34, 36, 70, 12, 20, 24, 2), 3340, [-378, -385, -498], [300, 218, 735], True)]
    out = sys.stdout
    out.write("// The two controller meshes of the built-in models, written by tools/controller-tables.py:\n"
              "// positions in 0.1 mm, normals in 1/127, three indices per triangle.\n"
              "#include \"assets/detail/ControllerTables.h\"\n\nnamespace quorlan::assets::detail {\n\n")
    for name, params, verts, lo, hi, mirror in hands:
        m = controller(*params)
        assert len(m.p) == verts and len(m.t) == TRIANGLES, (name, len(m.p), len(m.t))
        pos, nrm, tris = fit(m, lo, hi, mirror)
        emit(out, name, pos, nrm, tris)
    out.write("} // namespace quorlan::assets::detail\n")


main()
