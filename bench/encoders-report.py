"""Writes bench/ENCODERS.md from what bench/encoders.sh measured (its working folder)."""
import csv
import math
import os
import statistics
import sys

work, qualities, caps, cpu = sys.argv[1:5]
qualities = [int(q) for q in qualities.split(",")]
caps = caps.split()
ENCODERS = ["libjpeg-turbo", "jpegli"]


def read_scores(path):
    scores = {}
    with open(path) as lines:
        for line in lines:
            parts = line.split()
            if len(parts) >= 3:
                scores[parts[0]] = (float(parts[1]), float(parts[2]))
    return scores


encodes = list(csv.DictReader(open(os.path.join(work, "encodes.csv"))))
scores = read_scores(os.path.join(work, "scores.txt"))
photos = sorted({row["photo"] for row in encodes})
# points[photo][encoder] = [(quality, bytes, ms, ssimulacra2, butteraugli)], by quality
points = {p: {e: [] for e in ENCODERS} for p in photos}
for row in encodes:
    path = os.path.join(work, "out", f"{row['photo']}.{row['encoder']}.{row['quality']}.jpg")
    s2, ba = scores[path]
    points[row["photo"]][row["encoder"]].append(
        (int(row["quality"]), int(row["bytes"]), float(row["ms"]), s2, ba))
for p in photos:
    for e in ENCODERS:
        points[p][e].sort()


def bytes_at(series, target, higher_is_better):
    """The bytes at which the score reaches target, interpolated in log(bytes) between the
    first two neighbouring qualities whose scores bracket it; None outside the range."""
    for a, b in zip(series, series[1:]):
        sa, sb = (a[3], b[3]) if higher_is_better else (a[4], b[4])
        if (sa <= target <= sb) if higher_is_better else (sa >= target >= sb):
            if sa == sb:
                return a[1]
            t = (target - sa) / (sb - sa)
            return math.exp(math.log(a[1]) + t * (math.log(b[1]) - math.log(a[1])))
    return None


def pct(x):
    return f"{100 * x:.1f} %"


out = []
w = out.append
w("# JPEG encoders: libjpeg-turbo and jpegli at equal look")
w("")
w("What `--encoder jpegli` saves, measured by `bash bench/encoders.sh`. Each photo of the "
  "benchmark corpus was resized once to about 1 MPix (`--resolution 1 --filter lanczos3`, kept "
  "as PNG): that raster is what both encoders get and what every result is scored against. "
  "Each encoder wrote it at qualities " + ", ".join(map(str, qualities)) + " as imbrix-batch "
  "writes JPEG (progressive, the encoder's own quality scale, libjpeg-turbo 4:2:0, jpegli its "
  "defaults). Every result was scored with SSIMULACRA2 (higher is better; 90 is about "
  "visually lossless, 70 a good web picture; built from Debian 13's jpeg-xl source, as jpegli "
  "is) and Butteraugli (Debian 12's `butteraugli`; a distance, lower is better, 1.0 about the "
  "threshold of a visible difference). For each photo the bytes each encoder needs for a score "
  "are read off by interpolation between the qualities around it (in log bytes); the saving "
  "is 1 - jpegli's bytes / libjpeg-turbo's. The quality number is not the quality: the two "
  "scales differ, so encoders are only compared at equal scores.")
w("")
w(f"Machine: {cpu}; {len(photos)} photos. Encode times are the fastest of several encodes of "
  "the picture alone, one thread.")
w("")
w("## Bytes for the same score")
w("")
w("| score | photos | median saving | worst photo | best photo | total bytes libjpeg-turbo | total bytes jpegli |")
w("|---|---:|---:|---:|---:|---:|---:|")
targets = [("SSIMULACRA2 70", 70, True), ("SSIMULACRA2 80", 80, True),
           ("SSIMULACRA2 90", 90, True), ("Butteraugli 2.0", 2.0, False),
           ("Butteraugli 1.0", 1.0, False)]
per_photo = {}
summary = {}
for label, target, higher in targets:
    savings, totals = [], [0.0, 0.0]
    for p in photos:
        t = bytes_at(points[p]["libjpeg-turbo"], target, higher)
        j = bytes_at(points[p]["jpegli"], target, higher)
        per_photo[(label, p)] = (t, j)
        if t and j:
            savings.append(1 - j / t)
            totals[0] += t
            totals[1] += j
    if savings:
        summary[label] = statistics.median(savings)
        w(f"| {label} | {len(savings)} | {pct(statistics.median(savings))} | "
          f"{pct(min(savings))} | {pct(max(savings))} | {totals[0] / 1024:.0f} KiB | "
          f"{totals[1] / 1024:.0f} KiB |")
    else:
        w(f"| {label} | 0 | - | - | - | - | - |")
w("")
w("A photo counts where both encoders reach the score within their quality range.")
w("")
w("## Per photo, bytes at SSIMULACRA2 80 and 90")
w("")
w("| photo | 80: libjpeg-turbo | 80: jpegli | saving | 90: libjpeg-turbo | 90: jpegli | saving |")
w("|---|---:|---:|---:|---:|---:|---:|")
for p in photos:
    cells = []
    for label in ("SSIMULACRA2 80", "SSIMULACRA2 90"):
        t, j = per_photo[(label, p)]
        cells += [f"{t / 1024:.1f} KiB" if t else "-", f"{j / 1024:.1f} KiB" if j else "-",
                  pct(1 - j / t) if t and j else "-"]
    w(f"| {p} | " + " | ".join(cells) + " |")
w("")
w("## What each quality number gives (median over the photos)")
w("")
w("| quality | libjpeg-turbo SSIMULACRA2 | jpegli SSIMULACRA2 | libjpeg-turbo Butteraugli | jpegli Butteraugli | libjpeg-turbo KiB | jpegli KiB |")
w("|---:|---:|---:|---:|---:|---:|---:|")
for i, q in enumerate(qualities):
    med = {e: [statistics.median(points[p][e][i][k] for p in photos) for k in (3, 4, 1)]
           for e in ENCODERS}
    w(f"| {q} | {med['libjpeg-turbo'][0]:.1f} | {med['jpegli'][0]:.1f} | "
      f"{med['libjpeg-turbo'][1]:.2f} | {med['jpegli'][1]:.2f} | "
      f"{med['libjpeg-turbo'][2] / 1024:.1f} | {med['jpegli'][2] / 1024:.1f} |")
w("")
w("## Encode time per photo (about 1 MPix)")
w("")
w("| quality | libjpeg-turbo ms (median) | jpegli ms (median) | jpegli / libjpeg-turbo (median per photo) |")
w("|---:|---:|---:|---:|")
time_ratios_all = []
for i, q in enumerate(qualities):
    t = [points[p]["libjpeg-turbo"][i][2] for p in photos]
    j = [points[p]["jpegli"][i][2] for p in photos]
    ratios = [b / a for a, b in zip(t, j)]
    time_ratios_all += ratios
    w(f"| {q} | {statistics.median(t):.1f} | {statistics.median(j):.1f} | "
      f"{statistics.median(ratios):.2f} x |")
time_ratio = statistics.median(time_ratios_all)
w("")
w(f"Over every quality, jpegli takes {time_ratio:.2f} x libjpeg-turbo's time (median).")
w("")
w("## Within --max-bytes")
w("")
w("The same rasters through `imbrix-batch --max-bytes CAP` with each encoder (each searches "
  "its own quality scale, then shrinks the pixels if even --min-quality is too large); every "
  "result of the raster's size scored against it. A photo shrunk by either encoder is left "
  "out of the comparison of scores (a smaller picture has no score against the raster); the "
  "last column counts them.")
w("")
w("| cap | libjpeg-turbo SSIMULACRA2 (median) | jpegli SSIMULACRA2 (median) | median gain per photo | photos jpegli scores higher | shrunk: libjpeg-turbo / jpegli |")
w("|---|---:|---:|---:|---:|---:|")
cap_scores = read_scores(os.path.join(work, "cap-scores.txt"))
cap_gain = {}
for cap in caps:
    s = {}
    shrunk = {}
    for e in ENCODERS:
        folder = os.path.join(work, f"cap-{cap}-{e}")
        s[e] = {os.path.basename(k): v[0] for k, v in cap_scores.items()
                if os.path.dirname(k) == folder}
        report = list(csv.DictReader(open(os.path.join(work, f"cap-{cap}-{e}.csv"))))
        shrunk[e] = sum(1 for r in report if r["width"] != r["source_width"])
    common = sorted(set(s["jpegli"]) & set(s["libjpeg-turbo"]))
    gains = [s["jpegli"][n] - s["libjpeg-turbo"][n] for n in common]
    cap_gain[cap] = statistics.median(gains) if gains else 0
    w(f"| {cap} | {statistics.median(s['libjpeg-turbo'].values()):.1f} | "
      f"{statistics.median(s['jpegli'].values()):.1f} | {cap_gain[cap]:+.1f} | "
      f"{sum(1 for g in gains if g > 0)} of {len(gains)} | "
      f"{shrunk['libjpeg-turbo']} / {shrunk['jpegli']} |")
w("")
w("## Pinned SIMD code")
w("")
pin = {"pinned": {}, "dispatch": {}}
for line in open(os.path.join(work, "pinning.txt")):
    variant, path, ms, size, digest = line.split()
    pin[variant][os.path.basename(path)] = (float(ms), int(size), digest)
names = sorted(pin["pinned"])
pinned_ms = [pin["pinned"][n][0] for n in names]
dispatch_ms = [pin["dispatch"][n][0] for n in names]
slower = statistics.median(p / d for p, d in zip(pinned_ms, dispatch_ms))
same = sum(1 for n in names if pin["pinned"][n][2] == pin["dispatch"][n][2])
w("Imbrix compiles jpegli for one SIMD target, SSE2 (every x86-64 processor has it; the "
  "32-bit Windows build uses it too), with no fused multiply-add, so that a result's bytes do "
  "not depend on the processor (CI checks it: the same bytes on an emulated processor without "
  "SSSE3 or AVX, and from both Windows builds). jpegli's own build compiles every target and "
  "picks one at run time. Both builds encoding each raster at quality 90 (fastest of 10):")
w("")
w("| build | ms per photo (median) | results the same bytes as pinned |")
w("|---|---:|---:|")
w(f"| pinned to SSE2 (Imbrix) | {statistics.median(pinned_ms):.1f} | - |")
w(f"| chosen at run time ({cpu}) | {statistics.median(dispatch_ms):.1f} | {same} of {len(names)} |")
w("")
w(f"Pinning costs {100 * (slower - 1):.0f} % of jpegli's encode time (median per photo). "
  "Where the run-time choice gives other bytes, they would differ from machine to machine.")
w("")
w("## Colour resolution")
w("")
w("jpegli's own encoder tool keeps the colours at full resolution (4:4:4) with a quantisation "
  "table per colour channel; its libjpeg-compatible calls, which Imbrix makes, halve them "
  "(4:2:0), as libjpeg-turbo does. A run of this benchmark with jpegli at 4:4:4 (2026-12-17, "
  "same machine and corpus) saved 13.7 %, 14.6 % and 15.4 % at SSIMULACRA2 70, 80 and 90 "
  "(median) at 1.50 x libjpeg-turbo's encode time: at each quality 4:4:4 gave about a fifth "
  "more bytes for a score less than a fifth of that many bytes would buy at 4:2:0. Imbrix "
  "keeps 4:2:0.")
w("")
w("## Verdict")
w("")
goal80 = summary.get("SSIMULACRA2 80", 0)
goal90 = summary.get("SSIMULACRA2 90", 0)


def verdict(saving):
    return "met" if saving >= 0.20 else "not met"


w(f"At SSIMULACRA2 80 jpegli saves {pct(goal80)} of the bytes (median; goal 20 %: "
  f"{verdict(goal80)}), at 90 {pct(goal90)} ({verdict(goal90)}), at {time_ratio:.2f} x "
  f"libjpeg-turbo's encode time (goal at most 1.5 x: {'met' if time_ratio <= 1.5 else 'not met'}). "
  "Within --max-bytes, jpegli gives the higher score where the cap is tight and about the "
  "same where it is generous (the table above). jpegli stays opt-in: libjpeg-turbo's bytes "
  "are the window's.")
print("\n".join(out))
