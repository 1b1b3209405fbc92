#!/usr/bin/python3
"""Our engine over each anchor, from one bench.py result directory.

usage: ratios.py RESULTS_DIR [--ours lorvanex] [--queries QUERIES.txt]
Latency: per class, the median of every timed run of the class's queries
that both engines answered, ours over the anchor's (below 1: ours faster).
Build and index size: ours over the anchor's. Counts: queries where ours and
the other engine both answered and agree, and the list of the others.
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
        builds[name] = json.load(open(os.path.join(d, f"{name}.build.json")))
    return res, builds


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
    print(f"### {ours} over the anchors ({label}; cpu {meta.get('cpu')}, "
          f"{meta.get('repeat')} warm runs)\n")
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
        same, diff = 0, []
        for qid in texts:
            c1, c2 = res[ours].get(qid, ("-",))[0], res[other].get(qid, ("-",))[0]
            if c1 in ("UNSUPPORTED", "-") or c2 in ("UNSUPPORTED", "-"):
                continue
            if c1 == c2:
                same += 1
            else:
                diff.append(f"{qid}: {c1} / {c2}")
        print(f"| {other} | {same + len(diff)} | {same} | {', '.join(diff) or 'none'} |")
    unsup = [q for q in texts if res[ours].get(q, ("-",))[0] == "UNSUPPORTED"]
    print(f"\nUnsupported by {ours}: {', '.join(unsup) or 'none'}")


if __name__ == "__main__":
    main()
