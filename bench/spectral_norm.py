# Floats and calls: the spectral norm of the infinite matrix A(i, j) = 1 / ((i + j)(i + j + 1)
# / 2 + i + 1) by the power method on A^T A, ending in math.sqrt. Printed to four places,
# which single and double precision share.
import math


def a(i, j):
    ij = i + j
    return 1.0 / (ij * (ij + 1) // 2 + i + 1)


def times(u, transposed):
    n = len(u)
    out = []
    for i in range(n):
        s = 0.0
        for j in range(n):
            s += (a(j, i) if transposed else a(i, j)) * u[j]
        out.append(s)
    return out


def times_ata(u):
    return times(times(u, False), True)


def spectral_norm(n):
    u = [1.0] * n
    for _ in range(10):
        v = times_ata(u)
        u = times_ata(v)
    vbv = vv = 0.0
    for ue, ve in zip(u, v):
        vbv += ue * ve
        vv += ve * ve
    return math.sqrt(vbv / vv)


print("%.4f" % spectral_norm(120))
