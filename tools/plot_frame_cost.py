#!/usr/bin/env python3
"""Plots the heavy-wave bench's whole-frame cost against the crowd, before and after.

Usage: tools/plot_frame_cost.py docs/performance/frame_cost.csv docs/performance/frame_cost.png
The CSV holds one row per run: build, crowd (N = P), warm-up frames, measured frames, median ms,
mean ms (lines starting with # are comments), as copied from heavy_wave_bench's output.
"""
import csv
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt


def read_rows(path):
    with open(path, newline="") as f:
        rows = [r for r in csv.reader(f) if r and not r[0].startswith("#")]
    runs = {}
    for build, crowd, _warmup, _frames, median, mean in rows:
        runs.setdefault(build, []).append((int(crowd), float(median), float(mean)))
    return {build: sorted(points) for build, points in runs.items()}


def main(source, target):
    runs = read_rows(source)
    fig, ax = plt.subplots(figsize=(7, 4.5))
    for build, points in runs.items():
        crowds = [p[0] for p in points]
        ax.plot(crowds, [p[1] for p in points], marker="o", label=f"{build}: median")
        ax.plot(crowds, [p[2] for p in points], marker="x", linestyle="--", label=f"{build}: mean")
    ax.axhline(1, color="grey", linewidth=0.8)
    ax.set_xlabel("enemies = projectiles (zones = a tenth)")
    ax.set_ylabel("whole frame, ms (log)")
    ax.set_yscale("log")
    ax.set_title("heavy wave, headless, no drawing")
    ax.legend()
    fig.tight_layout()
    fig.savefig(target, dpi=100)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
