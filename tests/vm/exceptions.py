# Catching, re-raising and chaining: __context__ for an exception raised while another is
# handled, __cause__ for raise ... from, bare raise inside and outside a handler.

try:
    try:
        raise ValueError("first")
    except ValueError:
        raise KeyError("second")
except KeyError as e:
    print("context:", e.__context__)
    print("cause:", e.__cause__)

try:
    try:
        raise ValueError("first")
    except ValueError:
        1 // 0
except ZeroDivisionError as e:
    print("implicit context:", e.__context__)

try:
    raise TypeError("outer") from ValueError("why")
except TypeError as e:
    print("cause:", e.__cause__, e.__suppress_context__)

try:
    try:
        raise ValueError("hidden")
    except ValueError:
        raise TypeError("shown") from None
except TypeError as e:
    print("from None:", e.__cause__, e.__suppress_context__)

# a bare raise re-raises the exception being handled, even from a nested function's view
try:
    try:
        raise IndexError("again")
    except IndexError:
        raise
except IndexError as e:
    print("re-raised:", e)

# the handled exception is still the one re-raised after a nested try inside the handler
try:
    try:
        raise ValueError("outer one")
    except ValueError:
        try:
            raise KeyError("inner one")
        except KeyError:
            pass
        raise
except ValueError as e:
    print("still:", e)

# This system's message differs from CPython's ("No active exception to reraise").
try:
    raise
except RuntimeError as e:
    print("bare raise:", e)

# raising a class instantiates it; raising a non-exception is a TypeError
try:
    raise ValueError
except ValueError as e:
    print("class raised, args:", e.args)
try:
    raise 5
except TypeError as e:
    print("raise 5:", e)

# except clauses: a tuple of types, the first match wins, unmatched goes on
def classify(exc):
    try:
        raise exc
    except (KeyError, IndexError):
        return "lookup"
    except ArithmeticError:
        return "arith"
    except Exception:
        return "other"
for exc in [KeyError(), IndexError(), ZeroDivisionError(), OverflowError(), ValueError()]:
    print(classify(exc))

try:
    try:
        raise OSError(5)
    except KeyError:
        print("not this")
except OSError:
    print("unmatched clause passes it on")

# else runs only without an exception; finally always
for fail in [False, True]:
    try:
        if fail:
            raise ValueError("x")
    except ValueError:
        print("except")
    else:
        print("else")
    finally:
        print("finally")

# the name of an except clause is unbound afterwards
try:
    raise ValueError("v")
except ValueError as err:
    pass
try:
    err
except NameError:
    print("err unbound")

# an exception raised in finally replaces the one in flight, which becomes its context
try:
    try:
        raise ValueError("in flight")
    finally:
        raise KeyError("from finally")
except KeyError as e:
    print("finally raised, context:", e.__context__)
