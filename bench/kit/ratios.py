#!/usr/bin/python3
"""Our engine over each anchor, from one bench.py result directory.

usage: ratios.py RESULTS_DIR [--ours lorvanex] [--queries QUERIES.txt]
Latency: per class, the median of every timed run of the class's queries
that both engines answered, ours over the anchor's (below 1: ours faster).
Build and index size: ours over the anchor's. Counts: queries where ours and
the other engine both answered and agree, and the list of the others.
The summary table first: per anchor, over the queries both engines answered,
the total of the per-query medians and the p50 and p95 of the per-query
medians (nearest rank), ours over theirs, beside build time, index size and
count agreement.
"""
import glob
import json
import os
import statistics
import sys


def load(d):
    res, builds = {}, {}
    for path in sorted(glob.glob(os.path.join(d, "*.tsv"))):
        name = os.path.basename(path)[:-4]
        res[name] = {}
        for line in open(path):
            qid, count, rest = line.rstrip("\n").split("\t")
            times = [int(t) for t in rest.split(",")] if count != "UNSUPPORTED" else []
            res[name][qid] = (count, times)
        b = json.load(open(os.path.join(d, f"{name}.build.json")))
        # A kept index's noted seconds come back as text (keep_index.py).
        b["build_seconds"] = float(b["build_seconds"])
        builds[name] = b
    return res, builds


def percentile(values, p):
    """Nearest-rank percentile of a non-empty list."""
    v = sorted(values)
    return v[max(0, -(-len(v) * p // 100) - 1)]


def agreement(res, ours, other, qids):
    """(agreeing, compared, the disagreeing qids)."""
    same, diff = 0, []
    for qid in qids:
        c1, c2 = res[ours].get(qid, ("-",))[0], res[other].get(qid, ("-",))[0]
        if c1 in ("UNSUPPORTED", "-") or c2 in ("UNSUPPORTED", "-"):
            continue
        if c1 == c2:
            same += 1
        else:
            diff.append(f"{qid}: {c1} / {c2}")
    return same, same + len(diff), diff


def summary(res, builds, ours, anchors, qids):
    print("| anchor | queries both ran | total | p50 | p95 | build time | index size |"
          " counts agree |\n|---|---|---|---|---|---|---|---|")
    b = builds[ours]
    for a in anchors:
        both = [q for q in qids if res[ours].get(q, ("", []))[1] and res[a].get(q, ("", []))[1]]
        mo = [statistics.median(res[ours][q][1]) for q in both]
        ma = [statistics.median(res[a][q][1]) for q in both]
        same, compared, _ = agreement(res, ours, a, qids)
        build = (f"{b['build_seconds'] / builds[a]['build_seconds']:.2f}"
                 if builds[a]['build_seconds'] else "n/a")
        print(f"| {a} | {len(both)} | {sum(mo) / sum(ma):.2f} | "
              f"{percentile(mo, 50) / percentile(ma, 50):.2f} | "
              f"{percentile(mo, 95) / percentile(ma, 95):.2f} | {build} | "
              f"{b['index_bytes'] / builds[a]['index_bytes']:.2f} | {same}/{compared} |")
    print("\nAbsolute figures (ms are per-query medians; total is their sum):\n")
    print("| engine | total ms | p50 ms | p95 ms | build s | index MB | peak resident MB |\n"
          "|---|---|---|---|---|---|---|")
    for e in [ours] + anchors:
        m = [statistics.median(res[e][q][1]) for q in qids if res[e].get(q, ("", []))[1]]
        print(f"| {e} ({len(m)} queries) | {sum(m) / 1000:.1f} | {percentile(m, 50) / 1000:.3f} | "
              f"{percentile(m, 95) / 1000:.3f} | {builds[e]['build_seconds']} | "
              f"{builds[e]['index_bytes'] / 2**20:.1f} | {peak_mb(builds[e])} |")
    print()


def peak_mb(build):
    """The query run's peak resident memory (keep_index.py), or n/a."""
    kb = build.get("query_peak_rss_kb")
    return f"{int(kb) / 1024:.1f}" if kb else "n/a"


def main():
    args = sys.argv[1:]
    d = args[0]
    ours = args[args.index("--ours") + 1] if "--ours" in args else "lorvanex"
    qpath = args[args.index("--queries") + 1] if "--queries" in args else \
        json.load(open(os.path.join(d, "run.json")))["queries"]
    classes, texts = {}, {}
    for line in open(qpath):
        if line.strip() and not line.startswith("#"):
            qid, cls, text = line.rstrip("\n").split("\t", 2)
            classes.setdefault(cls, []).append(qid)
            texts[qid] = text
    res, builds = load(d)
    anchors = [n for n in res if n not in (ours, "oracle")]
    label = os.path.basename(os.path.normpath(d))
    meta = json.load(open(os.path.join(d, "run.json")))
    print(f"### {ours} over each anchor, summary ({label}; cpu {meta.get('cpu')}, "
          f"{meta.get('repeat')} warm runs)\n")
    summary(res, builds, ours, anchors, list(texts))
    print(f"### {ours} over the anchors by class ({label})\n")
    print("| class | queries | " + " | ".join(f"/ {a}" for a in anchors) +
          f" | {ours} median ms |\n|---|---|" + "---|" * (len(anchors) + 1))
    for cls, qids in classes.items():
        cells = []
        for a in anchors:
            both = [q for q in qids if res[ours].get(q, ("", []))[1] and res[a].get(q, ("", []))[1]]
            if not both:
                cells.append("n/a")
                continue
            mo = statistics.median(t for q in both for t in res[ours][q][1])
            ma = statistics.median(t for q in both for t in res[a][q][1])
            note = f" ({len(both)}/{len(qids)})" if len(both) < len(qids) else ""
            cells.append(f"{mo / ma:.2f}{note}" if ma else "inf")
        mine = [t for q in qids for t in res[ours].get(q, ("", []))[1]]
        cells.append(f"{statistics.median(mine) / 1000:.3f}" if mine else "n/a")
        print(f"| {cls} | {len(qids)} | " + " | ".join(cells) + " |")
    b = builds[ours]
    print("| build time | | " + " | ".join(
        f"{b['build_seconds'] / builds[a]['build_seconds']:.2f}" if builds[a]['build_seconds']
        else "n/a" for a in anchors) + f" | {b['build_seconds']} s |")
    print("| index size | | " + " | ".join(
        f"{b['index_bytes'] / builds[a]['index_bytes']:.2f}" for a in anchors) +
        f" | {b['index_bytes'] / 2**20:.1f} MB |")
    print(f"\n### Hit counts of {ours} ({label})\n")
    print("| against | compared | agree | disagree (qid: ours / theirs) |\n|---|---|---|---|")
    for other in ["oracle"] * ("oracle" in res) + anchors:
        same, compared, diff = agreement(res, ours, other, texts)
        print(f"| {other} | {compared} | {same} | {', '.join(diff) or 'none'} |")
    unsup = [q for q in texts if res[ours].get(q, ("-",))[0] == "UNSUPPORTED"]
    print(f"\nUnsupported by {ours}: {', '.join(unsup) or 'none'}")


if __name__ == "__main__":
    main()
