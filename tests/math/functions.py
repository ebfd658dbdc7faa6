# math: the single-precision functions, their domain errors and conversions. Results are
# printed rounded where the single-precision value differs from python3's double. Unlike
# python3, out-of-domain arguments of the library functions give NaN, ldexp takes a float
# exponent, log base 1 is a domain error, and degrees(pi) is 179.99998 by design.
import math


def attempt(f):
    try:
        return f()
    except Exception as e:
        return "%s: %s" % (type(e).__name__, e)


def r(x):
    return round(x, 4) if isinstance(x, float) else x


print("constants", r(math.e), r(math.pi), math.e == 2.7182817, math.pi == 3.1415927)
CASES = [
    ("sqrt", lambda: (math.sqrt(4), r(math.sqrt(2)), math.sqrt(-0.0), math.isnan(math.sqrt(float("nan"))))),
    ("pow exp", lambda: (math.pow(2, 10), math.pow(2, -1), math.exp(0), r(math.exp(1)))),
    ("log", lambda: (math.log(1), r(math.log(math.e)), math.log(8, 2), r(math.log(100, 10)))),
    ("trigonometry", lambda: (math.cos(0), math.sin(0), r(math.tan(math.pi / 4)), r(math.acos(0)), r(math.asin(1)), r(math.atan(1)))),
    ("atan2 quadrants", lambda: [r(math.atan2(y, x)) for y, x in ((1, 1), (1, -1), (-1, -1), (-1, 1), (0, -1))]),
    ("out of domain is nan", lambda: [math.isnan(v) for v in (math.acos(2), math.asin(-2), math.fmod(1, 0))]),
    ("rounding to integers", lambda: (math.floor(-0.5), math.ceil(-0.5), math.trunc(-2.7), math.floor(2.5), math.ceil(2.1))),
    ("integer results", lambda: (type(math.floor(1.5)).__name__, math.floor(1e20) == int(1e20), math.ceil(-3e10))),
    ("copysign", lambda: (math.copysign(3, -0.0), math.copysign(-2, 1), math.copysign(1, float("nan")))),
    ("fabs fmod", lambda: (math.fabs(-3), math.fmod(7, 3), math.fmod(-7, 3))),
    ("frexp", lambda: (math.frexp(8.0), math.frexp(0.0), math.frexp(-3.0))),
    ("ldexp", lambda: (math.ldexp(1, 3.9), math.ldexp(3, -1), math.ldexp(1, 1000), math.ldexp(1, -1000))),
    ("modf", lambda: (math.modf(-2.5), math.modf(3.0), math.modf(0.25))),
    ("tests", lambda: (math.isfinite(1), math.isfinite(float("inf")), math.isinf(float("-inf")), math.isinf(float("nan")), math.isnan(float("nan")))),
    ("radians", lambda: (r(math.radians(180)), math.radians(0))),
    ("bool and int arguments", lambda: (math.sqrt(True), math.fabs(-(2**40)))),
]
for name, f in CASES:
    print(name, attempt(f))

# degrees uses the float one unit below the one nearest to 180/pi.
print("degrees(pi)", math.degrees(math.pi), math.degrees(math.pi) == 179.99998, math.degrees(math.pi) != 180.0)

ERRORS = [
    ("sqrt of negative", lambda: math.sqrt(-1)),
    ("log of zero", lambda: math.log(0)),
    ("log of negative", lambda: math.log(-1)),
    ("log base one", lambda: math.log(1, 1)),
    ("log base zero", lambda: math.log(2, 0)),
    ("floor of inf", lambda: math.floor(float("inf"))),
    ("ceil of nan", lambda: math.ceil(float("nan"))),
    ("trunc of -inf", lambda: math.trunc(float("-inf"))),
    ("not a number", lambda: math.sqrt("4")),
    ("none", lambda: math.cos(None)),
    ("too many arguments", lambda: math.sin(1, 2)),
]
for name, f in ERRORS:
    print(name, attempt(f))
