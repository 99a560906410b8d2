"""The load check's table: per mode and song, each run's losses for Volbren
and the plain sender, from lines "MODE SONG key=value ... PASS|FAIL" on stdin.
A cell reads "Volbren's/the plain sender's losses (lost by Volbren alone,
how many of those while the server was in step) +Volbren's extra copies"."""
import collections
import sys

rows = collections.OrderedDict()
for line in sys.stdin:
    f = line.split()
    if len(f) < 3:
        continue
    values = dict(kv.split("=", 1) for kv in f[2:] if "=" in kv)
    values["verdict"] = f[-1]
    rows.setdefault((f[0], f[1]), []).append(values)

print(f"{'mode':9} {'song':7} {'runs':>4}  {'lost per run: Volbren/plain (Volbren alone)':48} "
      f"{'doubled':>7} {'skipped':>7}  failed")
for (mode, song), runs in rows.items():
    cells, doubled, skipped, failed = [], 0, 0, 0
    for r in runs:
        if "volbren_lost" not in r:
            cells.append("no run")
            failed += 1
            continue
        cell = f"{r['volbren_lost']}/{r['plain_lost']}"
        if r["volbren_only"] != "0":
            cell += f" ({r['volbren_only']}"
            if r.get("volbren_only_in_step", "0") != "0":
                cell += f", {r['volbren_only_in_step']} in step"
            cell += ")"
        if r.get("volbren_extra", "0") != "0":
            cell += f" +{r['volbren_extra']}"
        cells.append(cell)
        doubled += int(r["doubled"])
        skipped += int(r["skipped"])
        failed += r["verdict"] != "PASS"
    print(f"{mode:9} {song:7} {len(runs):4}  {', '.join(cells):48} {doubled:7} {skipped:7}  "
          f"{failed}")
