"""A screen of a generated market in this process against the same screen on
a Dask cluster of worker processes on this machine.

    python3 python/bench/screen_on_dask.py [--securities 2000] [--bars 2500]
        [--workers N[,N...]] [--repeat 3] [--market FOLDER]

The market (CODE.csv files of daily bars) is written to --market once and
reused while it has the asked size. The screens take turns, --repeat times
each; the table gives the best wall time of each, after one screen of each
that is not timed ("first": velt and the library load on every worker), and
every screen on a cluster is checked to give the local frame bit for bit.
The local screen runs in a process of its own, as a user's would: the
clusters' schedulers and clients here would slow it by a third.
Workers default to one per core, each with one thread. The clusters listen
on 127.0.0.1 only, dashboards included.
"""

import argparse
import contextlib
import multiprocessing
import os
import sys
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import market  # noqa: E402

# Ten statements, as a study would run them: averages, a smoothed trend,
# ranges ahead, a price code and a run length.
SCRIPT = """ma5 = MYMACLOSE(5)
ma20 = MYMACLOSE(20)
ha = HA(90)
trend = MYMVAR(ma5, 10)
from20 = MYMAVAR(ma20, 5)
avg = HMAVAR(C, 4)
hi = HHH(2, 20)
lo = HLL(3, 20)
typical = HOK(4, 2)
calm = HSSVAR(trend, 0)
"""


def ensure_market(folder, securities, bars):
    paths = sorted(os.path.join(folder, n) for n in os.listdir(folder)) if os.path.isdir(folder) else []
    if len(paths) == securities:
        with open(paths[0]) as f:
            if sum(1 for _ in f) == bars + 1:
                return False
    for p in paths:
        os.remove(p)
    market.write_market(folder, securities, bars)
    return True


def local_screen(folder):
    """The screen in a process of its own (no cluster's scheduler or client
    threads in it): its wall time and frame."""
    import velt
    t = time.perf_counter()
    frame = velt.screen(SCRIPT, folder, library=velt.library())
    return time.perf_counter() - t, frame


def same(a, b):
    import pandas as pd
    pd.testing.assert_frame_equal(a, b, check_exact=True)
    for name, column in b.items():
        if column.dtype == "Float32":
            x = a[name].to_numpy(np.float32, na_value=0).view(np.uint32)
            y = column.to_numpy(np.float32, na_value=0).view(np.uint32)
            assert (x == y).all(), name


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--securities", type=int, default=2000)
    p.add_argument("--bars", type=int, default=2500)
    p.add_argument("--workers", default=str(os.cpu_count()),
                   help="worker processes, or a comma-separated list of counts to try")
    p.add_argument("--threads-per-worker", type=int, default=1)
    p.add_argument("--repeat", type=int, default=3)
    p.add_argument("--market", default=os.path.join("build", "bench-market"))
    a = p.parse_args()

    import distributed
    import velt

    t = time.perf_counter()
    if ensure_market(a.market, a.securities, a.bars):
        print(f"wrote {a.securities} files of {a.bars} bars to {a.market} in "
              f"{time.perf_counter() - t:.1f} s", file=sys.stderr)
    statements = velt.parse_script(SCRIPT)
    assert len(statements) == 10
    counts = [int(w) for w in a.workers.split(",")]
    with contextlib.ExitStack() as stack:
        here = stack.enter_context(multiprocessing.get_context("spawn").Pool(1))
        clients = []
        for workers in counts:
            # Every server (scheduler, workers, their HTTP pages) on loopback.
            c = stack.enter_context(distributed.LocalCluster(
                n_workers=workers, threads_per_worker=a.threads_per_worker, processes=True,
                host="127.0.0.1", dashboard_address="127.0.0.1:0",
                worker_dashboard_address="127.0.0.1:0"))
            clients.append(stack.enter_context(distributed.Client(c)))
        # Untimed: the files into the page cache, velt and the library into
        # every worker.
        _, want = here.apply(local_screen, (a.market,))
        first = []
        for client in clients:
            t = time.perf_counter()
            same(velt.screen(statements, a.market, client=client), want)
            first.append(time.perf_counter() - t)
        # Timed in turns, so that a change of the machine's load meets all alike.
        times = [[] for _ in range(1 + len(clients))]
        for _ in range(a.repeat):
            took, got = here.apply(local_screen, (a.market,))
            times[0].append(took)
            same(got, want)
            for k, client in enumerate(clients, 1):
                t = time.perf_counter()
                got = velt.screen(statements, a.market, client=client)
                times[k].append(time.perf_counter() - t)
                same(got, want)
    local = min(times[0])
    print(f"{a.securities} securities x {a.bars} bars, {len(statements)} statements, "
          f"{os.cpu_count()} cores, best of {a.repeat}\n")
    print("| screen | first s | best s | slowest s | securities per s | speed-up |")
    print("|---|---:|---:|---:|---:|---:|")
    print(f"| this process | | {local:.2f} | {max(times[0]):.2f} | {a.securities / local:,.0f} | 1.0 |")
    for workers, f, ts in zip(counts, first, times[1:]):
        took = min(ts)
        print(f"| {workers} worker{'s' if workers != 1 else ''} x {a.threads_per_worker} thread | "
              f"{f:.2f} | {took:.2f} | {max(ts):.2f} | {a.securities / took:,.0f} | "
              f"{local / took:.1f} |")


if __name__ == "__main__":
    main()
