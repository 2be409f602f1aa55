"""Lays the side-by-side content out for each engine, measures the engines interleaved round by round (so a
busy spell on a shared machine falls on all of them alike) and prints the table of medians and per-round
ratios to the first engine named, with a check that every engine showed the same picture.

Usage: compare.py WORK OUT REPEATS ENGINE...   (run.sh calls it)
ENGINE is a script's name in engines/ (onscripter, renpy) or marlowe=BUILD_DIR. Everything goes into WORK;
OUT, unless empty, receives table.md, ENGINE.json (every run) and ENGINE-first-line.png.
"""
import json
import os
import platform
import shutil
import statistics
import subprocess
import sys
import time

import measure

HERE = os.path.dirname(os.path.abspath(__file__))
CONTENT = os.path.join(HERE, "content")
KEYS = ["startup_ms", "reveal_ms", "idle_cpu_pct", "idle_xvfb_pct", "idle_fps", "active_cpu_pct",
        "active_xvfb_pct", "active_fps", "peak_rss_mib", "exit_ms"]
MAIN = [("startup_ms", "start ms", 0), ("idle_cpu_pct", "idle CPU %", 1), ("active_cpu_pct", "active CPU %", 1),
        ("peak_rss_mib", "peak RSS MiB", 1)]
CHECKS = [("idle_fps", "updates/s idle", 1), ("active_fps", "updates/s active", 1),
          ("idle_xvfb_pct", "Xvfb CPU % idle", 1), ("active_xvfb_pct", "Xvfb CPU % active", 1),
          ("reveal_ms", "line 1 reveal ms", 0), ("exit_ms", "exit ms", 0)]
# Areas of the first-line screenshot compared with the composed content: the scene above the message
# window, and the window below the text row (fonts may differ a little in the text row).
AREAS = [(800, 420, 0, 0), (760, 80, 20, 495)]


class Engine:
    """One engine of the comparison: its script in engines/, its folders in WORK and its runs."""

    def __init__(self, arg, work, several_builds, index):
        name, _, self.build = arg.partition("=")
        self.key = name if not several_builds or not self.build else "%s-%d" % (name, index)
        self.script = os.path.join(HERE, "engines", name + ".sh")
        self.extra = [self.build] if self.build else []
        self.dir = os.path.join(work, self.key)
        self.game, self.home, self.logs = (os.path.join(self.dir, d) for d in ("game", "home", "logs"))
        for d in (self.game, self.home, self.logs):
            os.makedirs(d)
        self.shot = os.path.join(self.dir, "first-line.png")
        self.runs = []

    def prepare(self):
        subprocess.run([self.script, "layout", self.game] + self.extra, check=True)
        self.label = subprocess.check_output([self.script, "version"] + self.extra, text=True).strip()
        if self.key != os.path.basename(self.script)[:-3]:
            self.label += " (%s)" % self.build

    def measure(self, tag, shot, expect):
        try:
            return measure.run([self.script, "launch", self.game], self.home, expect, shot,
                               os.path.join(self.logs, tag))
        except Exception:
            log = os.path.join(self.logs, tag + "-engine.log")
            if os.path.exists(log):
                with open(log, errors="replace") as f:
                    tail = "".join(f.readlines()[-30:])
                sys.stderr.write("%s, %s failed; the end of its log:\n%s" % (self.label, tag, tail))
            raise


def load_average():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


def summary(runs, key):
    vals = [r[key] for r in runs if r.get(key) is not None]
    return {"median": statistics.median(vals), "min": min(vals), "max": max(vals)} if vals else None


def cell(s, digits):
    return "%.*f (%.*f–%.*f)" % (digits, s["median"], digits, s["min"], digits, s["max"]) if s else "n/a"


def ratios(engine, ref):
    out = []
    for key, _, _ in MAIN:
        rs = [b[key] / a[key] for a, b in zip(ref.runs, engine.runs) if a.get(key) and b.get(key) is not None]
        out.append("%.2f" % statistics.median(rs) if rs else "n/a")
    return " / ".join(out)


def differing_pixels(work, shot):
    """Pixels of the screenshot, outside the text row, that differ by more than 3 % from the content
    composed by ImageMagick (bg at 0,0, sprite at 250,100, window at 20,420)."""
    ref = os.path.join(work, "composed.png")
    if not os.path.exists(ref):
        subprocess.run(["convert", os.path.join(CONTENT, "bg.png"), os.path.join(CONTENT, "sprite.png"),
                        "-geometry", "+250+100", "-composite", os.path.join(CONTENT, "window.png"),
                        "-geometry", "+20+420", "-composite", "-depth", "8", ref], check=True)
    total = 0
    for w, h, x, y in AREAS:
        crop = ["-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage"]
        a, b = os.path.join(work, "a.png"), os.path.join(work, "b.png")
        subprocess.run(["convert", ref] + crop + [a], check=True)
        subprocess.run(["convert", shot] + crop + [b], check=True)
        p = subprocess.run(["compare", "-metric", "AE", "-fuzz", "3%", a, b, "null:"], capture_output=True, text=True)
        total += int(float(p.stderr.split()[0]))
    return total


def table(engines, repeats, loads, work):
    ref = engines[0]
    with open("/proc/cpuinfo") as f:
        cpu = next((line.split(":", 1)[1].strip() for line in f if line.startswith("model name")), "?")
    lines = [
        "%d rounds after a warm-up, engines interleaved; %d cores (%s), Linux %s; load average %.1f at the start, "
        "%.1f at the end; %s" % (repeats, os.cpu_count(), cpu, platform.release(), loads[0], loads[1],
                                  time.strftime("%Y-%m-%d %H:%M %z")),
        "Cells: median (min–max) of the rounds. CPU %% = user+sys of the engine and its children in %% of one core; "
        "idle = %g s with line 1 shown; active = a click every %g s through lines 2–10. Ratios: median of the "
        "per-round ratios to %s." % (measure.IDLE_S, measure.CLICK_S, ref.label),
        "",
        "| engine | " + " | ".join(c[1] for c in MAIN) + " | ratios: start / idle / active / RSS |",
        "|---|" + "---:|" * (len(MAIN) + 1)]
    for e in engines:
        lines.append("| %s | %s | %s |" % (e.label, " | ".join(cell(summary(e.runs, k), d) for k, _, d in MAIN),
                                           "" if e is ref else ratios(e, ref)))
    lines += ["", "| checks | " + " | ".join(c[1] for c in CHECKS) + " | first line: pixels off the content |",
              "|---|" + "---:|" * (len(CHECKS) + 1)]
    for e in engines:
        static = all(r["idle_static"] for r in e.runs)
        lines.append("| %s | %s | %d%s |" % (e.label, " | ".join(cell(summary(e.runs, k), d) for k, _, d in CHECKS),
                                              differing_pixels(work, e.shot), "" if static else ", text moved at idle"))
    return "\n".join(lines) + "\n"


def compare():
    work, out, repeats, args = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4:]
    several = sum(1 for a in args if "=" in a) > 1
    engines = [Engine(a, work, several, i) for i, a in enumerate(args)]
    expect = measure.expected_patches(os.path.join(CONTENT, "bg.png"))
    for e in engines:
        e.prepare()
    loads = [load_average()]
    for e in engines:
        print("%s: warm-up" % e.label, file=sys.stderr, flush=True)
        e.measure("warm-up", os.path.join(e.logs, "shot.png"), expect)
    for rnd in range(repeats):
        order = engines[rnd % len(engines):] + engines[:rnd % len(engines)]
        for e in order:
            shot = e.shot if rnd == 0 else os.path.join(e.logs, "shot.png")
            r = e.measure("round-%d" % (rnd + 1), shot, expect)
            r["round"] = rnd + 1
            e.runs.append(r)
            print("round %d/%d, %s: start %.0f ms, idle %.1f %%, active %.1f %%, peak RSS %.1f MiB (load average %.1f)"
                  % (rnd + 1, repeats, e.label, r["startup_ms"], r["idle_cpu_pct"], r["active_cpu_pct"],
                     r["peak_rss_mib"], load_average()), file=sys.stderr, flush=True)
    loads.append(load_average())
    text = table(engines, repeats, loads, work)
    sys.stdout.write(text)
    if out:
        with open(os.path.join(out, "table.md"), "w") as f:
            f.write(text)
        for e in engines:
            shutil.copy(e.shot, os.path.join(out, e.key + "-first-line.png"))
            with open(os.path.join(out, e.key + ".json"), "w") as f:
                json.dump({"engine": e.label, "rounds": repeats, "summary": {k: summary(e.runs, k) for k in KEYS},
                           "runs": e.runs}, f, indent=1)


def main():
    try:
        compare()
    except (RuntimeError, subprocess.CalledProcessError) as e:
        sys.exit("bench/peers: %s" % e)


if __name__ == "__main__":
    main()
