"""A private Xvfb and its screen read back through libX11 (ctypes), for the benchmarks that watch a game's
window: bench/first_frame.py and bench/peers/measure.py."""
import ctypes
import ctypes.util
import os
import select
import signal
import subprocess

x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                          ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XDestroyImage.argtypes = [ctypes.c_void_p]
x11.XPending.argtypes = [ctypes.c_void_p]
x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]


def open_display(display):
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise RuntimeError("cannot open display " + display)
    return dpy


class Screen:
    """The root window of one X display, read back a rectangle at a time."""

    def __init__(self, display):
        self.dpy = open_display(display)
        self.root = x11.XDefaultRootWindow(self.dpy)

    def grab(self, x, y, w, h):
        """The rectangle's 32-bit BGRX rows; XImage's data pointer, row length and bits a pixel sit at fixed
        offsets."""
        image = x11.XGetImage(self.dpy, self.root, x, y, w, h, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            raise RuntimeError("XGetImage failed")
        data = ctypes.c_void_p.from_address(image + 16).value
        stride = ctypes.c_int.from_address(image + 44).value
        bits = ctypes.c_int.from_address(image + 48).value
        raw = ctypes.string_at(data, stride * h)
        x11.XDestroyImage(image)
        if bits != 32:
            raise RuntimeError("expected 32 bits a pixel, got %d" % bits)
        return raw if stride == w * 4 else b"".join(raw[r * stride:r * stride + w * 4] for r in range(h))

    def mean_rgb(self, x, y, w, h):
        raw = self.grab(x, y, w, h)
        return tuple(sum(raw[c::4]) / (w * h) for c in (2, 1, 0))

    def close(self):
        x11.XCloseDisplay(self.dpy)


def stop(process, grace=3.0):
    """Ends a process this program started, by its PID only."""
    if process.poll() is not None:
        return
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def start_xvfb(width, height, log=subprocess.DEVNULL):
    """An X server of the given size that picks a free display number itself (-displayfd) and does not reset
    when a client leaves. Returns the process, the display name and its Screen."""
    rfd, wfd = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(wfd), "-screen", "0", "%dx%dx24" % (width, height),
                               "-nolisten", "tcp", "-noreset"], stdout=log, stderr=log, pass_fds=(wfd,),
                              start_new_session=True)
    os.close(wfd)
    number = b""
    try:
        while not number.endswith(b"\n") and select.select([rfd], [], [], 10)[0]:
            chunk = os.read(rfd, 16)
            if not chunk:
                break
            number += chunk
    finally:
        os.close(rfd)
    if not number.strip():
        stop(server)
        raise RuntimeError("Xvfb did not start")
    display = ":" + number.decode().strip()
    return server, display, Screen(display)
