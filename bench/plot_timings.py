"""Draws the time of one search against the length n, on log-log axes, from the benchmark's JSON output.

Usage: plot_timings.py BENCHMARK_JSON OUTPUT_PNG

The JSON comes from `alinhamento_bench --benchmark_out=FILE --benchmark_out_format=json`. Drawn: the
literal procedure, the search by pass, and the lane search with the widest kernel measured (the one the
program chooses on that processor), each kernel's other widths and instruction sets as thin lines.
"""

import json
import sys
from collections import defaultdict

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

SECONDS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def timings(path):
    """{search name: [(n, seconds)]}, sorted by n."""
    with open(path) as source:
        runs = json.load(source)["benchmarks"]
    series = defaultdict(list)
    for run in runs:
        if run.get("run_type", "iteration") != "iteration":
            continue
        search, n = run["name"].split("/")[:2]
        series[search].append((int(n), run["real_time"] * SECONDS[run["time_unit"]]))
    return {search: sorted(points) for search, points in series.items()}


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    series = timings(sys.argv[1])
    lanes = [name for name in series if name.startswith("Lanes_")]
    if "Literal" not in series or "ByPass" not in series or not lanes:
        sys.exit("the JSON lacks the literal search, the search by pass or a lane search")
    # The benchmark registers the widest kernel first, its program sweep (8-bit lanes, tables) first.
    chosen = lanes[0]
    figure, axes = plt.subplots(figsize=(11, 6), dpi=110)
    others = ["tab:purple", "tab:orange", "tab:brown", "tab:pink", "tab:olive", "tab:cyan", "tab:gray"]
    for index, name in enumerate(lanes[1:]):
        n, seconds = zip(*series[name])
        axes.plot(n, seconds, linewidth=0.9, linestyle="--", color=others[index % len(others)],
                  label=f"lanes, {name[len('Lanes_'):]}")
    styles = [("Literal", "literal procedure (n\u2074)", "tab:red"),
              ("ByPass", "search by pass (1.0.0)", "tab:blue"),
              (chosen, f"lane search, {chosen[len('Lanes_'):]}", "tab:green")]
    for name, label, colour in styles:
        n, seconds = zip(*series[name])
        axes.plot(n, seconds, marker="o", linewidth=2.2, color=colour, label=label)
    axes.set_xscale("log")
    axes.set_yscale("log")
    axes.set_xlabel("length n of the sequences")
    axes.set_ylabel("seconds per search")
    axes.set_title("One search on random ACGT pairs, one core")
    axes.grid(True, which="both", linewidth=0.3)
    # Outside the axes: one line a variant would hide the curves.
    axes.legend(fontsize=7, loc="upper left", bbox_to_anchor=(1.01, 1.0))
    figure.tight_layout()
    figure.savefig(sys.argv[2])


if __name__ == "__main__":
    main()
