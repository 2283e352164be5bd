#!/usr/bin/env python3
"""Start-up of the client to its login page beside a bare Qt Widgets window with one Chinese label.

Runs both programs alternately (10 runs each by default) and reports the median wall time from
process start to the first paint of the login page (or the label), and the median peak resident
memory at that moment, beside the processor time of the whole run (less sensitive to a busy
machine than the wall time). Goal: at most 1.3x the bare window's time and 2x its memory.

Each client run gets empty data, configuration and cache folders and a backend origin where
nothing listens, so it starts like a first start without a stored session.

With --home, the client starts instead from a restored session to the home page's to-dos
(bench_startup_home against the development backend, each run from a copy of one signed-in
folder with its cache), and the report gives each step's median from process start: main,
window made, session read, shown, snapshot, home frame painted (its paint event arrives) and
drawn (the event loop's next turn), home data, to-dos painted and drawn, and the longest event
the UI thread handled between shown and to-dos painted, with the processor time it took (the rest
it waited: on an X display, mostly for the server to answer while it still takes what was sent
before), and the longest from the home frame drawn on (the to-dos' side of that wait).
Goal: the home frame drawn within 1.5x
the bare window's label drawn (each timed at the event loop's turn after its first paint event:
a paint event arrives before anything is drawn, and the label's text is first shaped in its
paint), no stretch over 16 ms.

By default both programs start on an X display of their own (an Xvfb the script starts, Qt's xcb
platform) with a session bus (a dbus-daemon where one is installed, else an address where nothing
listens), as a user's client starts on a desktop: connecting to the display server and mapping the
window are part of every start. --platform offscreen times the work inside the process alone.

With --without STEP (repeatable), the client is also timed in the same run with that step of its
start left out (TAVIK_STARTUP_WITHOUT), and the report gives each step's gain; with --compare PATH,
another build of the client (an earlier version) is timed in the same run.

Usage: bench/startup_vs_bare_window.py [--build build] [--runs 10] [--platform xvfb] [--client path] [--without fonts]
       bench/startup_vs_bare_window.py --home [--build build-rel] [--account maint01 --password dev-password-2]
"""
import argparse
import contextlib
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LINE = re.compile(rb"startup: .* peak memory (-?\d+) kB")
AFTER_MAIN = re.compile(rb"shown (\d+) ms after main")
MONOTONIC = re.compile(rb"monotonic (\d+) ns")
HOME_LINE = re.compile(rb"^startup-home: (.*)$")
HOME_STEPS = ["main", "appReady", "windowMade", "session", "shown", "restored", "snapshot", "framePainted",
              "frameDrawn", "homeData", "todosPainted", "todosDrawn"]
ARRIVED = re.compile(rb"paint event (\d+) ns")


def build_bare_window(build_dir):
    source = os.path.join(ROOT, "bench", "startup", "bare_window.cpp")
    target = os.path.join(build_dir, "bench", "startup_bare_window")
    if os.path.exists(target) and os.path.getmtime(target) >= os.path.getmtime(source):
        return target
    os.makedirs(os.path.dirname(target), exist_ok=True)
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "Qt6Widgets"], check=True,
                           capture_output=True, text=True).stdout.split()
    compiler = os.environ.get("CXX", "c++")
    subprocess.run([compiler, "-std=c++20", "-O2", "-fPIC", source, "-o", target] + flags, check=True)
    return target


def isolated_env(base, home):
    """The environment of one run: its own home, data, configuration and cache folders."""
    return dict(base, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_CACHE_HOME=os.path.join(home, "cache"))


@contextlib.contextmanager
def display_environment(platform):
    """The environment both programs start in: with "xvfb", an X display of its own for the whole
    measurement; any other value is Qt's platform as given."""
    if platform != "xvfb":
        yield dict(os.environ, QT_QPA_PLATFORM=platform)
        return
    if not shutil.which("Xvfb"):
        sys.exit("Xvfb is not installed (scripts/deps installs it); or use --platform offscreen")
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1366x768x24", "-nolisten",
                               "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    bus = None
    bus_folder = tempfile.mkdtemp(prefix="tavik-startup-bus-")
    try:
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if not number:
            sys.exit("Xvfb did not start")
        # A desktop has a session bus. Without one, the toolkit's accessibility bridge has the
        # D-Bus library fork a bus launcher in each program, whose copy-on-write then makes every
        # page the program writes afterwards fault again. Where no bus daemon is installed, an
        # address where nothing listens: the programs then find no bus and launch none.
        address = "unix:path=" + os.path.join(bus_folder, "no-bus")
        if shutil.which("dbus-daemon"):
            bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                                    "--address=unix:path=" + os.path.join(bus_folder, "bus")],
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            address = bus.stdout.readline().decode().strip() or address
        yield dict(os.environ, QT_QPA_PLATFORM="xcb", DISPLAY=":" + number, DBUS_SESSION_BUS_ADDRESS=address)
    finally:
        if bus:
            bus.terminate()
            bus.wait()
        server.terminate()
        server.wait()
        shutil.rmtree(bus_folder, ignore_errors=True)


def bus_note(env):
    """Which session bus the programs were given, for the report."""
    address = env.get("DBUS_SESSION_BUS_ADDRESS")
    if not address or "QT_QPA_PLATFORM" in env and env["QT_QPA_PLATFORM"] == "offscreen":
        return ""
    return ", session bus: " + ("none listening" if address.endswith("/no-bus") else "dbus-daemon")


def run_once(command, env, timeout):
    """Wall milliseconds from process start to the report line, the peak memory in kB at that
    moment, and the processor milliseconds (user and system) of the whole run."""
    started = time.perf_counter()
    spawned = time.monotonic_ns()
    process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        for line in process.stdout:
            match = LINE.search(line)
            if match:
                shown = (time.perf_counter() - started) * 1000.0
                monotonic = MONOTONIC.search(line)
                if monotonic and spawned is not None:
                    shown = (int(monotonic.group(1)) - spawned) / 1e6
                process.stdout.close()
                _, _, usage = os.wait4(process.pid, 0)
                process.returncode = 0
                cpu = (usage.ru_utime + usage.ru_stime) * 1000.0
                after_main = AFTER_MAIN.search(line)
                main = shown - int(after_main.group(1)) if after_main else None
                arrived = ARRIVED.search(line)
                arrived = (int(arrived.group(1)) - spawned) / 1e6 if arrived else None
                return shown, int(match.group(1)), cpu, main, arrived
            if time.perf_counter() - started > timeout:
                break
        raise RuntimeError("%s ended without a start-up report" % command[0])
    finally:
        if process.returncode is None and process.poll() is None:
            process.kill()
            process.wait()


def run_home_once(command, env, timeout):
    """The steps of one start from a restored session, in milliseconds from process start,
    with the longest stretch in milliseconds and the peak memory in kB."""
    spawned = time.monotonic_ns()
    process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        started = time.perf_counter()
        for line in process.stdout:
            match = HOME_LINE.match(line.strip())
            if match:
                fields = dict(re.findall(r'(\w+)=("[^"]*"|\S+)', match.group(1).decode()))
                steps = {k: (int(fields[k]) - spawned) / 1e6 for k in HOME_STEPS if k in fields}
                steps["stretch"] = int(fields["longestStretchNs"]) / 1e6
                steps["stretchCpu"] = int(fields.get("longestStretchCpuNs", 0)) / 1e6
                if "longestAfterFrameNs" in fields:
                    steps["afterFrame"] = int(fields["longestAfterFrameNs"]) / 1e6
                    steps["afterFrameCpu"] = int(fields.get("longestAfterFrameCpuNs", 0)) / 1e6
                steps["memory"] = int(fields["peakMemoryKb"])
                steps["longest"] = fields.get("longest", "").strip('"')
                process.wait()
                return steps
            if time.perf_counter() - started > timeout:
                break
        raise RuntimeError("%s ended without a start-up report" % command[0])
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def home_main(args, base):
    build = args.build
    program = os.path.join(build, "bench", "bench_startup_home")
    backend_program = os.path.join(build, "tests", "tavik_dev_backend")
    for path in (program, backend_program):
        if not os.path.exists(path):
            sys.exit("not built: %s" % path)
    bare = build_bare_window(build)
    port = 18000 + os.getpid() % 2000
    backend = subprocess.Popen([backend_program, "--port", str(port)], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, env=base)
    template = tempfile.mkdtemp(prefix="tavik-startup-home-")
    try:
        for line in backend.stdout:
            if b"listening on" in line:
                break
        origin = "http://127.0.0.1:%d" % port
        subprocess.run([program, "prepare", template, origin, args.account, args.password], env=base, check=True,
                       timeout=args.timeout)
        samples = {"client": [], "bare": []}
        for _ in range(args.runs):
            for name in ("bare", "client"):
                home = tempfile.mkdtemp(prefix="tavik-startup-")
                try:
                    env = isolated_env(base, home)
                    if name == "bare":
                        samples[name].append(run_once([bare], env, args.timeout))
                    else:
                        folder = os.path.join(home, "client")
                        shutil.copytree(template, folder)
                        samples[name].append(run_home_once([program, "start", folder, origin], env, args.timeout))
                finally:
                    shutil.rmtree(home, ignore_errors=True)
    finally:
        backend.kill()
        backend.wait()
        shutil.rmtree(template, ignore_errors=True)

    bare_wall = statistics.median(r[0] for r in samples["bare"])
    bare_memory = statistics.median(r[1] for r in samples["bare"])
    print("bare window   first paint %7.1f ms  peak memory %8.0f kB   (%d runs; %s)" % (
        bare_wall, bare_memory, len(samples["bare"]), ", ".join("%.0f" % r[0] for r in samples["bare"])))
    bare_mains = [r[3] for r in samples["bare"] if r[3] is not None]
    if bare_mains:
        print("bare window   main        %7.1f ms   (%s)" % (statistics.median(bare_mains),
                                                         ", ".join("%.0f" % v for v in bare_mains)))
    bare_arrivals = [r[4] for r in samples["bare"] if r[4] is not None]
    if bare_arrivals:
        print("bare window   paint event %7.1f ms   (%s)" % (statistics.median(bare_arrivals),
                                                         ", ".join("%.0f" % v for v in bare_arrivals)))
    runs = samples["client"]
    labels = {"stretch": "longest stretch", "stretchCpu": "  its processor", "afterFrame": "  after frame",
              "afterFrameCpu": "  its processor"}
    for step in HOME_STEPS + ["stretch", "stretchCpu", "afterFrame", "afterFrameCpu"]:
        values = [r[step] for r in runs if step in r]
        if not values:
            print("client %-14s never reached" % step)
            continue
        label = labels.get(step, step)
        print("client %-16s %7.1f ms   (%s)" % (label, statistics.median(values), ", ".join("%.0f" % v for v in values)))
    memory = statistics.median(r["memory"] for r in runs)
    frame = statistics.median(r["frameDrawn"] for r in runs)
    todos = statistics.median(r["todosDrawn"] for r in runs)
    print("longest stretches: %s" % "; ".join(sorted({r["longest"] for r in runs})))
    print("client / bare window: home frame drawn %.2fx (goal <= 1.5x), to-dos drawn %.2fx, memory %.2fx"
          % (frame / bare_wall, todos / bare_wall, memory / bare_memory))
    if bare_arrivals:
        print("  as paint events arrive (before either draws): home frame %.2fx the label"
              % (statistics.median(r["framePainted"] for r in runs) / statistics.median(bare_arrivals)))
    print("load average while measuring: %.1f %.1f %.1f (platform %s%s)" % (os.getloadavg() + (args.platform, bus_note(base))))
    return 0


def login_main(args, base):
    client = args.client or os.path.join(args.build, "src", "tavik_ops")
    if not os.path.exists(client):
        sys.exit("client not built: %s" % client)
    bare = build_bare_window(args.build)

    # Each --without step is a client run of its own, with that step of the start left out; each
    # --compare executable (another build of the client) too.
    variants = {"client": (client, "")}
    variants.update(("client without " + step, (client, step)) for step in args.without)
    variants.update(("compared %d" % (i + 1), (path, "")) for i, path in enumerate(args.compare))
    samples = {"bare window": []}
    samples.update((name, []) for name in variants)
    for _ in range(args.runs):
        for name in samples:
            home = tempfile.mkdtemp(prefix="tavik-startup-")
            try:
                env = isolated_env(base, home)
                if name in variants:
                    program, without = variants[name]
                    env.update(TAVIK_STARTUP_TIMING="exit", TAVIK_BACKEND_ORIGIN="http://127.0.0.1:9",
                               TAVIK_STARTUP_WITHOUT=without)
                    samples[name].append(run_once([program], env, args.timeout))
                else:
                    samples[name].append(run_once([bare], env, args.timeout))
            finally:
                shutil.rmtree(home, ignore_errors=True)

    medians = {}
    for name, runs in samples.items():
        wall = statistics.median(r[0] for r in runs)
        memory = statistics.median(r[1] for r in runs)
        cpu = statistics.median(r[2] for r in runs)
        medians[name] = (wall, memory, cpu)
        print("%-24s median %7.1f ms  peak memory %8.0f kB  processor %6.1f ms   (%d runs; wall %s)" % (
            name, wall, memory, cpu, len(runs), ", ".join("%.0f" % r[0] for r in runs)))
    time_ratio = medians["client"][0] / medians["bare window"][0]
    memory_ratio = medians["client"][1] / medians["bare window"][1]
    cpu_ratio = medians["client"][2] / medians["bare window"][2]
    print("client / bare window: time %.2fx (goal <= 1.3x), memory %.2fx (goal <= 2x), processor %.2fx"
          % (time_ratio, memory_ratio, cpu_ratio))
    for step in args.without:
        wall, _, cpu = medians["client without " + step]
        print("gain of %-12s %+7.1f ms wall, %+6.1f ms processor (time without it: %.2fx the bare window)"
              % (step, wall - medians["client"][0], cpu - medians["client"][2], wall / medians["bare window"][0]))
    for i, path in enumerate(args.compare):
        wall, memory, cpu = medians["compared %d" % (i + 1)]
        print("compared %d (%s): %.2fx the bare window's time, client %+.1f ms wall, %+.1f ms processor, "
              "%+.0f kB peak memory against it" % (i + 1, path, wall / medians["bare window"][0],
                                                  medians["client"][0] - wall, medians["client"][2] - cpu,
                                                  medians["client"][1] - memory))
    print("load average while measuring: %.1f %.1f %.1f (platform %s%s)" % (os.getloadavg() + (args.platform, bus_note(base))))
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--platform", default="xvfb",
                        help="xvfb (an X display of its own), or QT_QPA_PLATFORM of both programs (offscreen)")
    parser.add_argument("--timeout", type=float, default=60.0)
    parser.add_argument("--client", help="the client executable (default: <build>/src/tavik_ops)")
    parser.add_argument("--without", action="append", default=[], metavar="STEP",
                        help="also time the client with this start-up step left out (families, first-page; "
                             "repeatable)")
    parser.add_argument("--compare", action="append", default=[], metavar="PATH",
                        help="also time another build of the client in the same run (repeatable)")
    parser.add_argument("--home", action="store_true", help="start from a restored session to the home to-dos")
    parser.add_argument("--account", default="maint01")
    parser.add_argument("--password", default="dev-password-2")
    args = parser.parse_args()
    with display_environment(args.platform) as base:
        return home_main(args, base) if args.home else login_main(args, base)


if __name__ == "__main__":
    sys.exit(main())
