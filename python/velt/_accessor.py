"""Every entry as a method: of pandas DataFrames (and of a Series of
closes) through pandas' extension API, and of velt.Library.

    df["ma"] = df.velt.MYMACLOSE(20)      # velt.MYMACLOSE(df, 20)
    lib.HHH(df, field=2)                  # velt.HHH(df, field=2, library=lib)
"""

import functools
import inspect

from . import _functions, _library


def _method(name):
    f = getattr(_functions, name)

    @functools.wraps(f)
    def method(self, *args, **kwargs):
        return f(self._data, *args, **kwargs)
    signature = inspect.signature(f)
    data = inspect.Parameter("self", inspect.Parameter.POSITIONAL_OR_KEYWORD)
    method.__signature__ = signature.replace(
        parameters=[data] + list(signature.parameters.values())[1:])  # self in place of bars
    return method


class VeltAccessor:
    """velt's functions on this DataFrame's bars (or this Series' closes):
    df.velt.HHH(field=2, n=20) is velt.HHH(df, field=2, n=20)."""

    def __init__(self, data):
        self._data = data

    def __dir__(self):
        return sorted(set(super().__dir__()) | set(_functions.__all__))


for _name in _functions.__all__:
    setattr(VeltAccessor, _name, _method(_name))


def register():
    """Registers the accessor as `velt` on DataFrame and Series, where pandas
    is installed; without pandas there is nothing to register."""
    try:
        import pandas as pd
    except ImportError:
        return False
    for register_accessor in (pd.api.extensions.register_dataframe_accessor,
                              pd.api.extensions.register_series_accessor):
        register_accessor("velt")(VeltAccessor)
    return True


def _library_method(name):
    f = getattr(_functions, name)

    @functools.wraps(f)
    def method(self, *args, **kwargs):
        kwargs.setdefault("library", self)
        return f(*args, **kwargs)
    return method


for _name in _functions.__all__:
    setattr(_library.Library, _name, _library_method(_name))
