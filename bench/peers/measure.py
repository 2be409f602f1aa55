"""One measured run of one engine on the side-by-side content, the same code for every engine (compare.py
calls run() once per engine and round).

A run, under a fresh Xvfb of the content's size with no window manager:
  start     process start -> the first poll (every ~5 ms, XGetImage through libX11) at which five 16x16
            background patches that the sprite and the message window never cover match content/bg.png
  reveal    the background seen -> the last change of the first text row, once it has stayed still
            STABLE_S (a pacing check: every engine reveals line 1 at about the same speed)
  screenshot of the fully shown first line (`import -window root`)
  idle      user+sys ticks of the engine and its children (/proc/PID/stat) over IDLE_S with line 1 shown
  active    a click every CLICK_S: click 1 (line 1 -> 2) to click 10 (line 10 -> end); ticks from just
            before click 1 to just before click 10, nine full reveal-and-wait cycles, shutdown excluded
  exit      click 10 -> the process has ended by itself
  peak RSS  the largest VmHWM sampled, and ru_maxrss from wait4
  updates/s X DAMAGE notifications on the root window: frames the engine put on screen
  Xvfb %    the X server's own ticks over the idle and active spells (work an engine hands to the server)
"""
import ctypes
import ctypes.util
import hashlib
import os
import re
import select
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from x_screen import open_display, start_xvfb, stop, x11  # noqa: E402  (bench/x_screen.py)

W, H = 800, 600
CLK_TCK = os.sysconf("SC_CLK_TCK")
# Background patches (x, y) of PATCH x PATCH px outside the sprite (250..550 x 100..600) and the
# message window (20..780 x 420..580).
PATCHES = [(24, 16), (392, 16), (760, 16), (100, 250), (660, 250)]
PATCH = 16
TOLERANCE = 8                     # largest difference of a patch's mean channel value (0..255)
TEXT_ROW = (30, 430, 740, 60)     # x, y, w, h: the first text row inside the window
STABLE_S = 0.8                    # unchanged this long: the line is fully shown
IDLE_S = 10.0
CLICK_S = 1.5                     # longer than the longest line's reveal
START_TIMEOUT_S = 60.0
EXIT_TIMEOUT_S = 20.0


class DamageCounter(threading.Thread):
    """Counts screen updates on its own connection: DAMAGE notifications on the root window, level
    NonEmpty, re-armed 2 ms after each one, so the drawing requests of one frame count once."""

    def __init__(self, display):
        super().__init__(daemon=True)
        self.times = []
        self.halt = False
        self.dm = ctypes.CDLL(ctypes.util.find_library("Xdamage"))
        self.dm.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                                  ctypes.POINTER(ctypes.c_int)]
        self.dm.XDamageCreate.restype = ctypes.c_ulong
        self.dm.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
        self.dm.XDamageSubtract.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
        self.dpy = open_display(display)
        base, err = ctypes.c_int(), ctypes.c_int()
        if not self.dm.XDamageQueryExtension(self.dpy, ctypes.byref(base), ctypes.byref(err)):
            raise RuntimeError("no DAMAGE extension on " + display)
        self.notify = base.value                                   # XDamageNotify
        self.damage = self.dm.XDamageCreate(self.dpy, x11.XDefaultRootWindow(self.dpy), 3)  # NonEmpty
        x11.XFlush(self.dpy)

    def run(self):
        event = ctypes.create_string_buffer(192)                   # sizeof(XEvent)
        fd = x11.XConnectionNumber(self.dpy)
        while not self.halt:
            if not x11.XPending(self.dpy):
                select.select([fd], [], [], 0.1)
            got = False
            while x11.XPending(self.dpy):
                x11.XNextEvent(self.dpy, event)
                got = got or ctypes.c_int.from_buffer(event).value == self.notify
            if got:
                self.times.append(time.monotonic())
                time.sleep(0.002)
                self.dm.XDamageSubtract(self.dpy, self.damage, 0, 0)
                x11.XFlush(self.dpy)
        x11.XCloseDisplay(self.dpy)

    def rate(self, t0, t1):
        return sum(1 for t in self.times if t0 <= t < t1) / (t1 - t0)


def _stat_fields(pid):
    with open("/proc/%d/stat" % pid) as f:
        s = f.read()
    return s[s.rindex(")") + 2:].split()


def process_tree(pid):
    """pid and all its descendants."""
    kids = {}
    for d in os.listdir("/proc"):
        if d.isdigit():
            try:
                kids.setdefault(int(_stat_fields(int(d))[1]), []).append(int(d))
            except OSError:
                pass
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(kids.get(p, []))
    return out


def ticks(pid):
    """utime + stime of one process, all its threads."""
    try:
        fields = _stat_fields(pid)
    except OSError:
        return 0
    return int(fields[11]) + int(fields[12])


def tree_ticks(pid):
    return sum(ticks(p) for p in process_tree(pid))


def hwm_kib(pid):
    total = 0
    for p in process_tree(pid):
        try:
            with open("/proc/%d/status" % p) as f:
                total += sum(int(line.split()[1]) for line in f if line.startswith("VmHWM:"))
        except OSError:
            pass
    return total


def expected_patches(bg_png):
    """The mean colour of every patch of the background image, through ImageMagick."""
    size = subprocess.check_output(["identify", "-format", "%wx%h", bg_png], text=True)
    if size != "%dx%d" % (W, H):
        raise RuntimeError("%s is %s, not the screen's %dx%d" % (bg_png, size, W, H))
    out = []
    for x, y in PATCHES:
        txt = subprocess.check_output(["convert", bg_png, "-crop", "%dx%d+%d+%d" % (PATCH, PATCH, x, y),
                                       "+repage", "-scale", "1x1!", "-depth", "16", "txt:-"], text=True)
        m = re.search(r"\(\s*([\d.]+)\s*,\s*([\d.]+)\s*,\s*([\d.]+)", txt.splitlines()[1])
        out.append(tuple(float(v) / 257.0 for v in m.groups()))
    return out


def run(launch, home, expect, shot, log_prefix):
    """One run of the command `launch` (which must exec the engine, so its PID is the engine's); returns
    the figures as a dict. HOME is `home` and persists across runs; logs go to log_prefix-*.log."""
    r = {}
    with open(log_prefix + "-xvfb.log", "w") as xlog, open(log_prefix + "-engine.log", "w") as elog:
        xvfb, display, screen = start_xvfb(W, H, xlog)
        env = dict(os.environ, DISPLAY=display, HOME=home, LIBGL_ALWAYS_SOFTWARE="1", SDL_AUDIODRIVER="dummy")
        engine = None
        frames = DamageCounter(display)
        frames.start()
        try:
            subprocess.run(["xdotool", "mousemove", str(W // 2), str(H // 2)], env=env, check=True)
            t0 = time.monotonic()
            engine = subprocess.Popen(launch, env=env, stdout=elog, stderr=elog, start_new_session=True)
            pid = engine.pid

            t_bg = None
            while time.monotonic() - t0 < START_TIMEOUT_S:
                if engine.poll() is not None:
                    raise RuntimeError("engine ended at start (status %s), see %s" % (engine.returncode, elog.name))
                if all(max(abs(g - w) for g, w in zip(screen.mean_rgb(x, y, PATCH, PATCH), want)) <= TOLERANCE
                       for (x, y), want in zip(PATCHES, expect)):
                    t_bg = time.monotonic()
                    break
                time.sleep(0.005)
            if t_bg is None:
                raise RuntimeError("background not seen within %g s, see %s" % (START_TIMEOUT_S, elog.name))
            r["startup_ms"] = (t_bg - t0) * 1000

            last = hashlib.md5(screen.grab(*TEXT_ROW)).digest()
            t_change, changed = t_bg, False
            while True:
                time.sleep(0.01)
                now = time.monotonic()
                h = hashlib.md5(screen.grab(*TEXT_ROW)).digest()
                if h != last:
                    last, t_change, changed = h, now, True
                elif now - t_change >= STABLE_S and (changed or now - t_bg > 3.0):
                    break
                if now - t_bg > 20:
                    raise RuntimeError("the first line never settled")
            r["reveal_ms"] = (t_change - t_bg) * 1000
            hwm = hwm_kib(pid)
            subprocess.run(["import", "-window", "root", "-depth", "8", shot], env=env, check=True)

            e0, x0, w0 = tree_ticks(pid), ticks(xvfb.pid), time.monotonic()
            time.sleep(IDLE_S)
            e1, x1, w1 = tree_ticks(pid), ticks(xvfb.pid), time.monotonic()
            r["idle_cpu_pct"] = (e1 - e0) / CLK_TCK / (w1 - w0) * 100
            r["idle_xvfb_pct"] = (x1 - x0) / CLK_TCK / (w1 - w0) * 100
            r["idle_fps"] = frames.rate(w0, w1)
            r["idle_static"] = hashlib.md5(screen.grab(*TEXT_ROW)).digest() == last
            hwm = max(hwm, hwm_kib(pid))

            tc = time.monotonic() + 0.05
            for i in range(10):
                d = tc + i * CLICK_S - time.monotonic()
                if d > 0:
                    time.sleep(d)
                if i == 0:
                    e0, x0, w0 = tree_ticks(pid), ticks(xvfb.pid), time.monotonic()
                if i == 9:
                    e1, x1, w1 = tree_ticks(pid), ticks(xvfb.pid), time.monotonic()
                    hwm = max(hwm, hwm_kib(pid))
                if engine.poll() is not None:
                    raise RuntimeError("engine ended before click %d" % (i + 1))
                t_last = time.monotonic()
                subprocess.run(["xdotool", "click", "1"], env=env, check=True)
            r["active_cpu_pct"] = (e1 - e0) / CLK_TCK / (w1 - w0) * 100
            r["active_xvfb_pct"] = (x1 - x0) / CLK_TCK / (w1 - w0) * 100
            r["active_fps"] = frames.rate(w0, w1)

            t_exit, usage = None, None
            deadline = time.monotonic() + EXIT_TIMEOUT_S
            while time.monotonic() < deadline:
                if os.waitid(os.P_PID, pid, os.WEXITED | os.WNOHANG | os.WNOWAIT) is not None:
                    t_exit = time.monotonic()
                    _, status, usage = os.wait4(pid, 0)     # reaped here to get its resource usage
                    engine.returncode = os.waitstatus_to_exitcode(status)
                    break
                time.sleep(0.005)
            r["exit_ms"] = (t_exit - t_last) * 1000 if t_exit is not None else None
            r["peak_rss_mib"] = max(hwm, usage.ru_maxrss if usage else 0) / 1024.0
            return r
        finally:
            if engine is not None:
                stop(engine)
            frames.halt = True
            frames.join(2)
            screen.close()
            stop(xvfb)
