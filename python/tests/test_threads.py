"""Calls and bar files from several Python threads at once."""

import threading

import numpy as np

import velt
from conftest import MARKET, security_paths


def test_threads_calling_at_once_get_what_one_thread_gets():
    securities = [velt.read_csv(p) for p in security_paths(MARKET)]
    want = [[velt.HHH(b, field=2, n=n, full=True).raw for n in (5, 20, 60)] for b in securities]
    got = [None] * len(securities)
    start = threading.Barrier(len(securities))

    def work(k):
        start.wait()
        got[k] = [velt.HHH(securities[k], field=2, n=n, full=True).raw for _ in range(20) for n in (5, 20, 60)][-3:]

    threads = [threading.Thread(target=work, args=(k,)) for k in range(len(securities))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for w, g in zip(want, got):
        assert all(np.array_equal(a.view(np.uint32), b.view(np.uint32)) for a, b in zip(w, g))


def test_threads_reading_files_at_once_get_what_one_thread_gets():
    # Each thread keeps its own caches of dates and local days in the reader.
    paths = security_paths(MARKET) * 3
    want = [velt.read_csv(p) for p in paths]
    got = [None] * len(paths)
    start = threading.Barrier(len(paths))

    def read(k):
        start.wait()
        got[k] = velt.read_csv(paths[k])

    threads = [threading.Thread(target=read, args=(k,)) for k in range(len(paths))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for w, g in zip(want, got):
        assert w.array.tobytes() == g.array.tobytes() and w.ext.tobytes() == g.ext.tobytes()


def test_each_thread_has_its_own_random_generator(fresh):
    bars = velt.read_csv(security_paths(MARKET)[0])
    first = velt.HRAND(bars, n=1, library=fresh, full=True).raw
    second = velt.HRAND(bars, n=1, library=fresh, full=True).raw
    assert not np.array_equal(first, second)                # it carries over within a thread
    drawn = {}

    def draw(k):
        drawn[k] = velt.HRAND(bars, n=1, library=fresh, full=True).raw  # a new thread starts afresh

    threads = [threading.Thread(target=draw, args=(k,)) for k in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert all(np.array_equal(d, first) for d in drawn.values())
