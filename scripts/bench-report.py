#!/usr/bin/env python3
"""Writes performance.md and scan_time.png from the results of scripts/bench.

The native results are Google Benchmark's JSON; the Windows ones the tab-separated lines of
win_bench (RESULT, SCAN, PAUSES, RES, IDLE, INFO, FAIL). Only the standard library is used."""
import argparse
import datetime
import json
import math
import os
import statistics
import struct
import zlib


def read_native(path):
    """name -> list of real times in ms (one per repetition), and per-definition times."""
    times, per_def = {}, {}
    if not os.path.exists(path):
        return times, per_def
    with open(path) as f:
        data = json.load(f)
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    for b in data.get("benchmarks", []):
        if b.get("run_type") == "aggregate" or b.get("error_occurred"):
            continue
        name = b.get("run_name", b["name"])
        times.setdefault(name, []).append(b["real_time"] * scale[b["time_unit"]])
        if "per_definition_us" in b:
            per_def.setdefault(name, []).append(b["per_definition_us"])
        if "longest_device_pauses_ms" in b:
            PAUSES[name] = b["longest_device_pauses_ms"]
    return times, per_def


# Benchmark name -> the longest device's own pauses (ms), the reference of lights out.
PAUSES = {}


def read_windows(path):
    lines = []
    if os.path.exists(path):
        with open(path, encoding="utf-8", errors="replace") as f:
            lines = [l.rstrip("\n").split("\t") for l in f if l.strip()]
    return lines


def stats(values):
    values = sorted(values)
    return statistics.median(values), values[0], values[-1], len(values)


def fmt_ms(v):
    return f"{v:,.0f} ms" if v >= 100 else (f"{v:.1f} ms" if v >= 1 else f"{v * 1000:.1f} µs")


def fig(median, lo, hi, n, unit=fmt_ms):
    if n <= 1:
        return unit(median)
    return f"{unit(median)} ({unit(lo)}–{unit(hi)}, {n} runs)"


# ---- PNG plot ---------------------------------------------------------------------------------
DIGITS = {
    "0": ["111", "101", "101", "101", "111"], "1": ["010", "110", "010", "010", "111"],
    "2": ["111", "001", "111", "100", "111"], "3": ["111", "001", "111", "001", "111"],
    "4": ["101", "101", "111", "001", "001"], "5": ["111", "100", "111", "001", "111"],
    "6": ["111", "100", "111", "101", "111"], "7": ["111", "001", "010", "010", "010"],
    "8": ["111", "101", "111", "101", "111"], "9": ["111", "101", "111", "001", "111"],
    ".": ["000", "000", "000", "000", "010"], ",": ["000", "000", "000", "010", "100"],
    "m": ["000", "000", "110", "111", "101"], "s": ["000", "011", "110", "011", "110"],
    "N": ["101", "111", "111", "111", "101"], " ": ["000"] * 5,
}


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = bytearray(b"\xff" * (w * h * 3))

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            i = (y * self.w + x) * 3
            self.px[i:i + 3] = bytes(c)

    def line(self, x0, y0, x1, y1, c, thick=1):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            x = round(x0 + (x1 - x0) * i / steps)
            y = round(y0 + (y1 - y0) * i / steps)
            for dx in range(thick):
                for dy in range(thick):
                    self.set(x + dx, y + dy, c)

    def box(self, x, y, r, c):
        for dx in range(-r, r + 1):
            for dy in range(-r, r + 1):
                self.set(x + dx, y + dy, c)

    def text(self, x, y, s, c, scale=2):
        for ch in s:
            glyph = DIGITS.get(ch, DIGITS[" "])
            for gy, row in enumerate(glyph):
                for gx, bit in enumerate(row):
                    if bit == "1":
                        for sx in range(scale):
                            for sy in range(scale):
                                self.set(x + gx * scale + sx, y + gy * scale + sy, c)
            x += 4 * scale

    def png(self, path):
        raw = b"".join(b"\x00" + bytes(self.px[y * self.w * 3:(y + 1) * self.w * 3]) for y in range(self.h))

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 2, 0, 0, 0)) +
                    chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def plot(series, path):
    """series: list of (colour, [(n, ms)]); log-log axes."""
    w, h, left, right, top, bottom = 720, 440, 90, 45, 20, 50
    c = Canvas(w, h)
    points = [p for _, s in series for p in s if p[1] > 0]
    if not points:
        c.png(path)
        return
    xmin, xmax = 10, max(10000, max(p[0] for p in points))
    ymin = 10 ** math.floor(math.log10(min(p[1] for p in points)))
    ymax = 10 ** math.ceil(math.log10(max(p[1] for p in points)))

    def X(n):
        return left + (math.log10(n) - math.log10(xmin)) / (math.log10(xmax) - math.log10(xmin)) * (w - left - right)

    def Y(v):
        return h - bottom - (math.log10(v) - math.log10(ymin)) / (math.log10(ymax) - math.log10(ymin)) * (h - top - bottom)

    grey, black = (220, 220, 220), (0, 0, 0)
    decade = 10
    while decade <= xmax:
        c.line(round(X(decade)), top, round(X(decade)), h - bottom, grey)
        c.text(round(X(decade)) - 10, h - bottom + 10, f"{decade:,}", black)
        decade *= 10
    v = ymin
    while v <= ymax * 1.001:
        c.line(left, round(Y(v)), w - right, round(Y(v)), grey)
        label = f"{v:g}ms"
        c.text(left - 8 - 8 * len(label), round(Y(v)) - 5, label, black)
        v *= 10
    c.line(left, top, left, h - bottom, black)
    c.line(left, h - bottom, w - right, h - bottom, black)
    c.text(w // 2 - 4, h - 22, "N", black, 3)
    for colour, s in series:
        s = sorted(p for p in s if p[1] > 0)
        for (n0, v0), (n1, v1) in zip(s, s[1:]):
            c.line(round(X(n0)), round(Y(v0)), round(X(n1)), round(Y(v1)), colour, 2)
        for n, v in s:
            c.box(round(X(n)), round(Y(v)), 3, colour)
    c.png(path)


# ---- The report -------------------------------------------------------------------------------
def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--native", required=True)
    ap.add_argument("--windows", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--cores", default="?")
    ap.add_argument("--load", default="?")
    ap.add_argument("--load-after", default="?")
    ap.add_argument("--quick", action="store_true")
    a = ap.parse_args()

    native, per_def = read_native(a.native)
    win = read_windows(a.windows)
    results = {l[1]: l for l in win if l[0] == "RESULT"}
    scans = [l for l in win if l[0] == "SCAN"]
    pauses = [l for l in win if l[0] == "PAUSES"]
    res = [l for l in win if l[0] == "RES"]
    idle = next((l for l in win if l[0] == "IDLE"), None)
    fails = [l[1] for l in win if l[0] == "FAIL"]
    rows = []

    def row(name, ours, ref, ratio, goal, met):
        rows.append(f"| {name} | {ours} | {ref} | {ratio} | {goal} | {met} |")

    def yes(ok):
        return "—" if ok is None else ("met" if ok else "**not met**")

    scan = {int(l[1]): l for l in scans}
    if 1000 in scan or (a.quick and scan):
        n = 1000 if 1000 in scan else max(scan)
        l = scan[n]
        o, r = float(l[4]), float(l[8])
        ratio = r / o if o > 0 and int(l[11]) > 0 else None
        row(f"Catalogue scan, {n:,} definitions (Wine)", fig(o, float(l[5]), float(l[6]), int(l[7])),
            fig(r, float(l[9]), float(l[10]), int(l[11])) + " (system profile functions)",
            f"{ratio:.1f}× faster" if ratio else "—", "≥ 20× faster", yes(ratio >= 20 if ratio else None))
    if 100 in scan and max(scan) > 100:
        big = max(scan)
        p100, pbig = float(scan[100][4]) / 100, float(scan[big][4]) / big
        growth = pbig / p100 - 1
        row(f"Scan time per definition, 100 → {big:,} (Wine)", f"{pbig * 1000:.0f} µs at {big:,}",
            f"{p100 * 1000:.0f} µs at 100", f"{growth:+.0%}", "≤ +30 %", yes(growth <= 0.30))
    # Wall time per definition (the counter of the benchmark is CPU time).
    nscan = {int(k.split("/")[1]): v for k, v in native.items() if k.startswith("BM_Scan/")}
    if 100 in nscan and max(nscan) > 100:
        big = max(nscan)
        p100, pbig = statistics.median(nscan[100]) * 10, statistics.median(nscan[big]) * 1000 / big
        growth = pbig / p100 - 1
        row(f"Scan time per definition, 100 → {big:,} (native)", f"{pbig:.0f} µs at {big:,}", f"{p100:.0f} µs at 100",
            f"{growth:+.0%}", "≤ +30 %", yes(growth <= 0.30))
    for key, name in [("BM_IniParse", "INI parse of one definition file (native)"),
                      ("BM_ReadOneDefinition", "One definition read (native)"),
                      ("BM_Scan/1000", "Scan of 1,000 definitions (native)"),
                      ("BM_ProfileLoad", "pro.dct load (native)"), ("BM_ProfileSave", "pro.dct save (native)"),
                      ("BM_DetectNothingAmong/1000", "Detection finding nothing among 1,000 definitions (native)")]:
        if key in native:
            row(name, fig(*stats(native[key])), "—", "—", "—", "—")

    for key in [k for k in native if k.startswith("BM_SuspendToDark") and k in PAUSES]:
        o, ref = statistics.median(native[key]), PAUSES[key]
        ratio = o / ref if ref else None
        row("Lights out, suspend notice to the last demo device dark (native)", fig(*stats(native[key])),
            f"{ref:,.0f} ms (longest device's own pauses)", f"{ratio:.2f}×" if ratio else "—", "≤ 1.1× and < 2 s",
            yes(ratio is not None and ratio <= 1.1 and o < 2000))

    def ratio_row(key, name, refname, goal_ratio, goal_text):
        if key not in results:
            return
        l = results[key]
        o, r = float(l[2]), float(l[6])
        ratio = o / r if r else None
        row(name, fig(o, float(l[3]), float(l[4]), int(l[5])),
            fig(r, float(l[7]), float(l[8]), int(l[9])) + f" ({refname})",
            f"{ratio:.2f}×" if ratio else "—", goal_text, yes(ratio <= goal_ratio if ratio else None))

    ratio_row("startup", "Start-up to the painted window, shipped folder", "empty skinned dialog", 1.2, "≤ 1.2×")
    n1000 = "100" if a.quick else "1,000"
    ratio_row("startup1000", f"Start-up with {n1000} more definitions", "empty skinned dialog", 1.5, "≤ 1.5×")
    for key, name, ref in [("apply", "Apply, click to the progress dialog's close", "mandated pauses"),
                           ("applylogged", "Apply with the log on (Debug=1, to a debugger)", "mandated pauses"),
                           ("applynow", "ApplyNow with the log on, click to the last device written",
                            "mandated pauses")]:
        if key in results:
            l = results[key]
            o, r = float(l[2]), float(l[6])
            over = (o - r) / r
            row(name, fig(o, float(l[3]), float(l[4]), int(l[5])), f"{r:,.0f} ms ({ref})", f"{over:+.1%} overhead",
                "≤ +2 %", yes(over <= 0.02))
    if "hotplug" in results:
        l = results["hotplug"]
        o = float(l[2])
        row("Hot-plug, arrival to the icon shown", fig(o, float(l[3]), float(l[4]), int(l[5])), "500 ms (first wait)",
            f"{o - 500:+.0f} ms", "≤ +50 ms", yes(o - 500 <= 50))
    resd = {l[1]: l for l in res}
    if "program after start" in resd:
        ws = float(resd["program after start"][2])
        ref = resd.get("empty dialog after start")
        row("Working set after start", f"{ws:.1f} MB", f"{float(ref[2]):.1f} MB (empty skinned dialog)" if ref else "—",
            f"{ws / float(ref[2]):.2f}×" if ref else "—", "≤ 25 MB", yes(ws <= 25))
    stages = [l for l in res if l[1].startswith("after")]
    if len(stages) >= 2:
        first, last = stages[0], stages[-1]
        row(f"Working set / commit, after start → {last[1][6:]}", f"{float(last[2]):.1f} / {float(last[3]):.1f} MB",
            f"{float(first[2]):.1f} / {float(first[3]):.1f} MB (after start)",
            f"{float(last[2]) - float(first[2]):+.1f} MB", "—", "—")
        handles = [int(l[4]) + int(l[5]) + int(l[6]) for l in stages]
        windows = [int(l[7]) for l in stages]
        if sum(handles) == 0:
            row("Handles, GDI and USER objects across the cycles", "0 reported by Wine", "—", "—", "no growth",
                "not measurable here")
        else:
            row("Handles + GDI + USER objects, " + " → ".join(l[1] for l in stages), " → ".join(map(str, handles)),
                "—", "—", "no growth", yes(handles[-1] <= handles[0]))
        row("Windows of the process, " + " → ".join(l[1] for l in stages), " → ".join(map(str, windows)), "—", "—",
            "no growth", yes(max(windows[1:]) <= windows[0]))
    if idle:
        pct = float(idle[3])
        row(f"CPU when idle with the fan's keep-alive, {float(idle[1]) / 1000:.0f} s", f"{pct:.2f} % of one core",
            f"{float(idle[2]):.0f} ms CPU", "—", "< 0.5 %", yes(pct < 0.5))

    now = datetime.datetime.now().strftime("%Y-%m-%d %H:%M")
    md = ["# Performance", ""]
    if a.quick:
        md += ["Quick run (each benchmark once, small sizes): the figures only show that the benchmarks run.", ""]
    try:
        quiet = float(a.load.split()[0]) < 1.0
    except (ValueError, IndexError):
        quiet = False
    machine = "the machine was otherwise idle" if quiet else "the machine was busy before the run"
    md += [f"Measured by `scripts/bench` on {now}, {a.cores} cores; load average {a.load} before the run and "
           f"{a.load_after} after it ({machine}). Windows figures come from the 64-bit build "
           "under Wine on Xvfb, where absolute times mean little: each benchmark runs beside its reference in the "
           "same run, and the ratios are what we keep. Each figure is the median of its runs with the minimum and "
           "maximum beside it.", "",
           "| Benchmark | Ours | Reference | Ratio | Goal | Met |", "|---|---|---|---|---|---|"] + rows
    if fails:
        md += ["", "Benchmarks that did not run:", ""] + [f"- {f.splitlines()[0]}" for f in fails]
    md += ["", "## Catalogue scan against N", "",
           "![Scan time against the number of definitions](scan_time.png)", "",
           "Time of a full scan (log–log). Blue: our reader under Wine; red: the same keys read through "
           "`GetPrivateProfileStringW`/`GetPrivateProfileIntW` under Wine; green: our reader natively.", "",
           "| Definitions | Files read | Keys looked up | Ours (Wine) | Reference (Wine) | Ours (native) |",
           "|---|---|---|---|---|---|"]
    series_ours, series_ref, series_native = [], [], []
    for l in scans:
        n = int(l[1])
        o = (float(l[4]), float(l[5]), float(l[6]), int(l[7]))
        r = (float(l[8]), float(l[9]), float(l[10]), int(l[11]))
        nat = native.get(f"BM_Scan/{n}")
        series_ours.append((n, o[0]))
        if r[3]:
            series_ref.append((n, r[0]))
        if nat:
            series_native.append((n, statistics.median(nat)))
        md.append(f"| {n:,} | {l[2]} | {int(l[3]):,} | {fig(*o)} | {fig(*r) if r[3] else 'not run'} | "
                  f"{fig(*stats(nat)) if nat else '—'} |")
    plot([((40, 90, 220), series_ours), ((220, 50, 40), series_ref), ((30, 160, 60), series_native)],
         os.path.join(a.out, "scan_time.png"))
    if pauses:
        md += ["", "## The mandated pauses of an apply", "",
               "The reference of the apply benchmarks is computed by the benchmark, not written down: the same "
               "catalogue, detection, drivers and dispatcher run in the benchmark's process against the same "
               "emulated devices on the virtual clock, which records every pause the code makes. Their sum is "
               "the time the code is meant to wait; anything the real run takes beyond it is overhead.", "",
               "| Device or dispatch | Sum | Pauses |", "|---|---|---|"]
        md += [f"| {l[1]} | {float(l[2]):,.0f} ms | {l[3]} |" for l in pauses]
    inproc = [l for l in win if l[0] == "INPROC"]
    if inproc:
        md += ["", "## Where the apply time goes", "",
               "The same dispatch run inside the benchmark's process on the real clock, without the program's "
               "windows: first bare, then with the emulator's state file, which the emulator rewrites after every "
               "report it receives (a real device costs nothing like it). What the program's own figure adds "
               "beyond the second column is its windows: the click, the progress dialog coming up and going.", "",
               "| Dispatch | Mandated pauses | In-process, real clock | Same, with the emulator's state file |",
               "|---|---|---|---|"]
        for l in inproc:
            md.append(f"| {'Apply' if l[1] == 'apply' else 'ApplyNow (closing 1,800 ms included)'} | "
                      f"{float(l[2]):,.0f} ms | {fig(float(l[3]), float(l[4]), float(l[5]), 3 if not a.quick else 1)} | "
                      f"{fig(float(l[6]), float(l[7]), float(l[8]), 3 if not a.quick else 1)} |")
    if res:
        md += ["", "## Resources", "", "| Stage | Working set | Private bytes (commit under Wine) | Handles | GDI | USER "
               "| Windows |", "|---|---|---|---|---|---|---|"]
        md += [f"| {l[1]} | {float(l[2]):.1f} MB | {float(l[3]):.1f} MB | {l[4]} | {l[5]} | {l[6]} | {l[7]} |"
               for l in res]
    notes = os.path.join(os.path.dirname(os.path.abspath(__file__)), "bench-notes.md")
    if os.path.exists(notes) and not a.quick:
        with open(notes, encoding="utf-8") as f:
            md += ["", f.read().rstrip()]
    with open(os.path.join(a.out, "performance.md"), "w", encoding="utf-8") as f:
        f.write("\n".join(md) + "\n")
    return 0 if rows else 1


if __name__ == "__main__":
    raise SystemExit(main())
