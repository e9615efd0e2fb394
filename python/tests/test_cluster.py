"""Screens on a Dask cluster (worker processes on this machine) give the
frame of the screen in this process, bit for bit."""

import contextlib
import datetime
import errno
import os
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time
import warnings
import zoneinfo

import numpy as np
import pandas as pd
import pytest

import velt
from velt import _catalogue

sys.path.insert(0, os.path.join(_catalogue.SOURCE_TREE, "python", "bench"))
import market  # noqa: E402

try:
    import distributed
except ImportError:  # the package works without Dask; these tests need it
    distributed = None

needs_dask = pytest.mark.skipif(distributed is None, reason="needs Dask (python3-distributed)")
# Dask's own use of its event loop library, not velt's.
pytestmark = pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")

SCRIPT = """ma5 = MYMACLOSE(5); ma20 = MYMACLOSE(20); ha = HA(90); trend = MYMVAR(ma5, 10)
from20 = MYMAVAR(ma20, 5); avg = HMAVAR(C, 4); hi = HHH(2, 20); lo = HLL(3, 20)
num = HZQDM(1); since = HDD(1010105); calm = HSSVAR(trend, 0)"""
STATEFUL = "new = HBH(1); last = HBH(2); kept = HOC(2); HINVAR(C, 4, 2); ma = MYMACLOSE(20)"


# Every server of a test cluster on this machine's loopback address only:
# the scheduler, the nannies and workers, and the HTTP servers of each
# (their dashboards, where Bokeh is installed, or their health pages).
LOOPBACK = {"host": "127.0.0.1", "dashboard_address": "127.0.0.1:0",
            "worker_dashboard_address": "127.0.0.1:0"}

if distributed is not None:
    class TasksRun(distributed.diagnostics.plugin.SchedulerPlugin):
        """The key and worker of every task the scheduler saw finish, in order."""
        name = "velt-tests-tasks-run"

        def __init__(self):
            self.done = []

        def transition(self, key, start, finish, *args, **kwargs):
            if start == "processing" and finish in ("memory", "erred"):
                self.done.append((key, kwargs.get("worker")))


def _tasks_done(dask_scheduler, since=0):
    return dask_scheduler.plugins[TasksRun.name].done[since:]


@contextlib.contextmanager
def cluster(workers=2):
    """A client of a scheduler and worker processes on this machine, every
    server on a free loopback port, that records the tasks it runs."""
    with distributed.LocalCluster(n_workers=workers, threads_per_worker=2, processes=True,
                                  **LOOPBACK) as c, distributed.Client(c) as client:
        client.register_scheduler_plugin(TasksRun())
        yield client


def screen_tasks(client, run):
    """run()'s value and the (key, worker) of the tasks that the scheduler ran
    for the one screen that run() started, found by its tasks' key prefix."""
    since = len(client.run_on_scheduler(_tasks_done))
    value = run()
    done = [(key, worker) for key, worker in client.run_on_scheduler(_tasks_done, since=since)
            if key.startswith("velt-screen-")]
    screens = {key.rsplit("-", 1)[0] for key, _ in done}
    assert len(screens) == 1, f"tasks of {len(screens)} screens: {sorted(screens)}"
    return value, done


@pytest.fixture(scope="module")
def client():
    with cluster() as c:
        yield c


@pytest.fixture(scope="module")
def folder(tmp_path_factory):
    path = tmp_path_factory.mktemp("market")
    market.write_market(path, 42, 300, indices=2)
    return path


def local(script, securities, **kwargs):
    return velt.screen(script, securities, library=velt.Library(fresh=True), **kwargs)


def assert_same_frame(got, want):
    pd.testing.assert_frame_equal(got, want, check_exact=True)
    for name, column in want.items():
        if column.dtype in (np.float32, np.float64):
            a = got[name].to_numpy(column.dtype, na_value=0)
            b = column.to_numpy(column.dtype, na_value=0)
            assert (a.view(f"u{a.itemsize}") == b.view(f"u{b.itemsize}")).all(), name
    assert got.attrs == want.attrs


@needs_dask
@pytest.mark.parametrize("source, options", [
    ("folder", {}),
    ("paths", {"results": True}),
    ("frames", {"as_of": "2000-11-30"}),
    ("bars", {"per_task": 1}),
])
def test_a_cluster_gives_the_screen_of_this_process(client, folder, source, options):
    paths = velt.security_files(folder)
    securities = {
        "folder": str(folder),
        "paths": paths[::-1],
        "frames": {os.path.basename(p)[:-4]: pd.read_csv(p, parse_dates=["date"]) for p in paths},
        "bars": [velt.read_csv(p) for p in paths],
    }[source]
    want = local(SCRIPT, securities, **options)
    got, tasks = screen_tasks(client, lambda: velt.screen(SCRIPT, securities, client=client,
                                                          **options))
    assert_same_frame(got, want)
    assert len(got) == 42 and got.index[0] == "7" and got.index[-1] == "ix01"
    assert len({worker for _, worker in tasks}) == 2


@needs_dask
def test_a_stateful_script_runs_in_code_order_in_one_task_from_a_fresh_state(client, folder):
    want = local(STATEFUL, folder, results=True)
    for _ in range(2):  # a second screen on the same workers starts afresh too
        with pytest.warns(velt.StatefulScriptWarning, match=r"HBH \(LastCode\), HOC \(PriceStores\), "
                                                            r"HINVAR \(PriceStores\)\).* one task"):
            got, tasks = screen_tasks(
                client, lambda: velt.screen(STATEFUL, folder, results=True, client=client))
        assert_same_frame(got, want)
        assert len(tasks) == 1
    # The state carried from security to security in code order.
    closes = want["close"].to_numpy()
    assert (want["kept"].iloc[1:].to_numpy(np.float32) == closes[:-1]).all()


@needs_dask
def test_unreadable_files_are_reported_as_here_and_the_rest_go_on(client, folder, tmp_path):
    bad = tmp_path / "market"
    shutil.copytree(folder, bad)
    (bad / "600085.csv").write_text("date,open\n2024-01-02,1\n")
    (bad / "600102.csv").write_bytes(b"date,open,high,low,close,volume\n2024-01-02,1,2,1,\xff,5\n")
    lines = (bad / "600119.csv").read_text().splitlines()
    (bad / "600119.csv").write_text("\n".join(lines[:1] + lines[:0:-1]) + "\n")  # newest first
    paths = velt.security_files(bad) + [str(bad / "600000.csv")]  # one that is not there

    def screened(**kwargs):
        with warnings.catch_warnings(record=True) as seen:
            warnings.simplefilter("always")
            frame = velt.screen(SCRIPT, paths, **kwargs)
        return frame, [(w.category, str(w.message)) for w in seen]

    want, want_warnings = screened(library=velt.Library(fresh=True))
    got, got_warnings = screened(client=client, per_task=3)
    assert_same_frame(got, want)
    assert got_warnings == want_warnings
    assert len(got) == 40 and list(got.attrs["skipped"]) == [
        str(bad / "600000.csv"), str(bad / "600085.csv"), str(bad / "600102.csv")]
    assert [c for c, _ in got_warnings] == [velt.ScreenWarning] * 3 + [velt.BarWarning]
    with pytest.raises(velt.BarFileError) as here:
        velt.screen(SCRIPT, paths, on_error="raise")
    with pytest.raises(velt.BarFileError) as there:
        velt.screen(SCRIPT, paths, on_error="raise", client=client, per_task=1)
    assert str(there.value) == str(here.value) and there.value.path == str(bad / "600000.csv")


def _family(pid):
    """pid and every process descended from it."""
    children = {}
    for entry in os.listdir("/proc"):
        with contextlib.suppress(OSError, ValueError):
            with open(f"/proc/{entry}/stat") as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
            children.setdefault(ppid, []).append(int(entry))
    out, todo = [], [pid]
    while todo:
        out.append(todo.pop())
        todo.extend(children.get(out[-1], []))
    return out


def _address(text):
    """The address of /proc/net/tcp or tcp6: 32-bit words in host byte order."""
    raw = bytes.fromhex(text)
    raw = b"".join(raw[k:k + 4][::-1] for k in range(0, len(raw), 4))
    return socket.inet_ntop(socket.AF_INET if len(raw) == 4 else socket.AF_INET6, raw)


def listening_sockets(pids):
    """(pid, address, port) of every TCP socket that the processes listen on."""
    found = []
    for pid in pids:
        with contextlib.suppress(OSError):
            inodes = set()
            for fd in os.listdir(f"/proc/{pid}/fd"):
                with contextlib.suppress(OSError):
                    link = os.readlink(f"/proc/{pid}/fd/{fd}")
                    if link.startswith("socket:["):
                        inodes.add(link[8:-1])
            for table in ("tcp", "tcp6"):
                with open(f"/proc/{pid}/net/{table}") as f:
                    for line in f.readlines()[1:]:
                        fields = line.split()
                        address, port = fields[1].split(":")
                        if fields[3] == "0A" and fields[9] in inodes:  # 0A: LISTEN
                            found.append((pid, _address(address), int(port, 16)))
    return found


@needs_dask
def test_every_server_of_a_test_cluster_listens_on_loopback_only(client):
    info = client.scheduler_info()
    # This process (the scheduler, the nannies) and the worker processes.
    pids = _family(os.getpid())
    assert set(client.run(os.getpid).values()) <= set(pids)
    found = listening_sockets(pids)
    assert [s for s in found if s[1] != "127.0.0.1"] == []
    # What the scan found is the cluster: its servers' ports are among them.
    ports = {port for _, _, port in found}
    wanted = {int(info["address"].rsplit(":", 1)[1]), info["services"]["dashboard"]}
    for address, worker in info["workers"].items():
        wanted |= {int(address.rsplit(":", 1)[1]), int(worker["nanny"].rsplit(":", 1)[1]),
                   worker["services"]["dashboard"]}
    assert len(wanted) == 2 + 3 * 2 and wanted <= ports


def _holder(pids, path):
    """The process among pids that has path open."""
    for pid in pids:
        with contextlib.suppress(OSError):
            for fd in os.listdir(f"/proc/{pid}/fd"):
                with contextlib.suppress(OSError):
                    if os.readlink(f"/proc/{pid}/fd/{fd}") == path:
                        return pid
    return None


def _open_for_a_reader(path, deadline):
    """A write end of the FIFO, once a reader has opened it."""
    while time.monotonic() < deadline:
        try:
            return os.open(path, os.O_WRONLY | os.O_NONBLOCK)
        except OSError as e:
            if e.errno != errno.ENXIO:
                raise
            time.sleep(0.02)
    raise TimeoutError(f"no worker opened {path}")


@needs_dask
def test_a_worker_killed_in_the_middle_of_a_screen_changes_nothing(folder, tmp_path):
    # One security's file is a FIFO: the worker that reads it waits there,
    # mid-screen, until this test kills it. The file is by then a plain
    # file again, for the task's retry on another worker.
    paths = [str(tmp_path / os.path.basename(p)) for p in velt.security_files(folder)]
    for p, q in zip(velt.security_files(folder), paths):
        shutil.copy(p, q)
    fifo = paths[len(paths) // 2]
    os.replace(fifo, fifo + ".plain")
    os.mkfifo(fifo)
    with cluster(workers=3) as client:
        pids = set(client.run(os.getpid).values())
        result = {}

        def run():
            try:
                result["frame"] = velt.screen(SCRIPT, paths, client=client, per_task=2)
            except BaseException as e:  # noqa: BLE001  (shown by the assertion below)
                result["error"] = e
        screen = threading.Thread(target=run)
        screen.start()
        deadline = time.monotonic() + 120
        fd = _open_for_a_reader(fifo, deadline)
        victim = None
        while victim is None and time.monotonic() < deadline:
            victim = _holder(pids, fifo)
        assert victim is not None
        os.replace(fifo + ".plain", fifo)
        os.kill(victim, signal.SIGKILL)
        os.close(fd)
        screen.join(timeout=120)
        assert "frame" in result, result.get("error", "the screen did not finish")
        assert victim not in client.run(os.getpid).values()
    assert_same_frame(result["frame"], local(SCRIPT, paths))


def _another_zone():
    """A time zone whose local times differ from this process's."""
    now = datetime.datetime(2021, 1, 15, tzinfo=datetime.timezone.utc)
    offset = time.localtime(now.timestamp()).tm_gmtoff
    for name in ("America/New_York", "Asia/Shanghai"):
        if zoneinfo.ZoneInfo(name).utcoffset(now).total_seconds() != offset:
            return name


@needs_dask
def test_a_worker_in_another_time_zone_is_refused(folder, tmp_path):
    zone = _another_zone()
    with cluster(workers=0) as client:
        # A worker started on its own, as on another host, in another zone.
        worker = subprocess.Popen(
            [sys.executable, "-m", "distributed.cli.dask_worker", client.scheduler.address,
             "--host", "127.0.0.1", "--dashboard-address", "127.0.0.1:0", "--nthreads", "1",
             "--no-nanny", "--no-dashboard", "--local-directory", str(tmp_path)],
            env=dict(os.environ, TZ=zone), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            client.wait_for_workers(1, timeout=60)
            with pytest.raises(velt.ClusterError, match=f"another time zone \\(TZ={zone}\\).*same TZ"):
                velt.screen(SCRIPT, folder, client=client)
        finally:
            worker.terminate()
            worker.wait(timeout=30)


def test_the_package_and_its_screen_work_without_dask(folder):
    code = ("import sys; sys.modules['dask'] = sys.modules['distributed'] = None\n"
            "import velt\n"
            f"print(len(velt.screen('ma = MYMACLOSE(5)', {str(folder)!r})))\n")
    run = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    assert run.stdout.split() == ["42"]
