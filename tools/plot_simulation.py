#!/usr/bin/env python3
"""Draws a simulator report (idolguard --simulate N --report FILE.json) as PNG plots.

    python3 tools/plot_simulation.py REPORT.json OUT_DIR [REPORT2.json ...]

Writes into OUT_DIR:
  waves.png      where the lost runs fell: lost runs per wave
  cards.png      each card: how often it was taken, and the win rate of the runs that took it
  allies.png     each ally: how often it was bought, and the win rate of the runs that bought it
  length.png     how long the runs lasted, in minutes of game time
  winrate.png    with several reports (one per difficulty): the win rate against the difficulty
Needs Debian's python3-matplotlib.
"""
import json
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def title(report):
    s = report["settings"]
    return f'{s["runs"]} {s["mode"]} runs at difficulty {s["difficulty"]}'


def plot_waves(report, out):
    losses = {int(k): v for k, v in report["totals"]["lossesByWave"].items()}
    last = max([21] + list(losses))
    waves = list(range(1, last + 1))
    fig, ax = plt.subplots(figsize=(8, 4))
    ax.bar(waves, [losses.get(w, 0) for w in waves], color="#b13e53")
    ax.set_xlabel("wave")
    ax.set_ylabel("lost runs that fell there")
    ax.set_title(f'Where runs are lost ({title(report)})')
    ax.set_xticks(waves)
    fig.tight_layout()
    fig.savefig(os.path.join(out, "waves.png"))
    plt.close(fig)


def plot_taken(report, out, key, what, file):
    """Bars of the share of runs that took each id, dots of the win rate of those runs."""
    taken = report["totals"].get(key, {})
    ids = sorted(taken, key=int)
    settled = max(1, report["totals"]["settled"])
    fig, ax = plt.subplots(figsize=(max(8, len(ids) * 0.35), 4.5))
    xs = range(len(ids))
    ax.bar(xs, [taken[i]["taken"] / settled for i in ids], color="#41a6f6",
           label="share of runs that took it")
    ax.plot(xs, [taken[i]["winRate"] for i in ids], "o", color="#ffcd75", markeredgecolor="#1a1c2c",
            label="win rate of those runs")
    ax.set_xticks(list(xs))
    ax.set_xticklabels(ids, rotation=90)
    ax.set_ylim(0, 1.3)  # room above the bars for the legend
    ax.set_yticks([0, 0.2, 0.4, 0.6, 0.8, 1.0])
    ax.set_title(f"{what} ({title(report)})")
    ax.legend(loc="upper center", ncol=2)
    fig.tight_layout()
    fig.savefig(os.path.join(out, file))
    plt.close(fig)


def plot_cards(report, out):
    plot_taken(report, out, "cards", "Cards", "cards.png")


def plot_allies(report, out):
    plot_taken(report, out, "alliesBought", "Allies bought", "allies.png")


def plot_length(report, out):
    minutes = [r["gameSeconds"] / 60 for r in report["runs"] if "failure" not in r]
    fig, ax = plt.subplots(figsize=(8, 4))
    ax.hist(minutes, bins=30, color="#38b764")
    ax.set_xlabel("minutes of game time")
    ax.set_ylabel("runs")
    ax.set_title(f"Run length ({title(report)})")
    fig.tight_layout()
    fig.savefig(os.path.join(out, "length.png"))
    plt.close(fig)


def plot_winrate(reports, out):
    points = sorted((r["settings"]["difficulty"], r["totals"]["winRate"]) for r in reports)
    fig, ax = plt.subplots(figsize=(6, 4))
    ax.plot([p[0] for p in points], [p[1] for p in points], "o-", color="#5d275d")
    ax.set_xlabel("difficulty")
    ax.set_ylabel("win rate")
    ax.set_ylim(0, 1.05)
    ax.set_title("Win rate by difficulty")
    fig.tight_layout()
    fig.savefig(os.path.join(out, "winrate.png"))
    plt.close(fig)


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    reports = [load(p) for p in [argv[1]] + argv[3:]]
    out = argv[2]
    os.makedirs(out, exist_ok=True)
    first = reports[0]
    plot_waves(first, out)
    plot_cards(first, out)
    plot_allies(first, out)
    plot_length(first, out)
    if len(reports) > 1:
        plot_winrate(reports, out)
    print(f"plots written to {out}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
