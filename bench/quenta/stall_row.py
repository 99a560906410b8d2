"""One row of the server-stop table from the runs' lines on stdin."""
import statistics
import sys

mode, stall, sender = sys.argv[1:4]
runs = []
for line in sys.stdin:
    f = line.split()
    if len(f) >= 16 and f[0] == "sender":
        run = {"lost": int(f[5]), "ordered": f[9] == "1", "shift": float(f[15])}
        if "frames:" in f:
            at = f.index("frames:")
            run["fshift"] = float(f[at + 2])
            run["fafter"] = float(f[at + 5])
        runs.append(run)
if not runs:
    print(f"{mode:6} {stall:6} {sender:8} {0:4}  (no run finished)")
    sys.exit(0)
big = sum(r["lost"] >= 50 for r in runs)
small = sum(0 < r["lost"] < 50 for r in runs)
disorder = sum(not r["ordered"] for r in runs)
shifts = [r["shift"] for r in runs]
worst = max(shifts, key=abs)
row = (f"{mode:6} {stall:6} {sender:8} {len(runs):4}  {big} / {small:<10} {disorder:<8} "
       f"{statistics.median(shifts):+.3f}; {worst:+.3f}")
framed = [r for r in runs if "fshift" in r]
if framed:
    fshifts = [r["fshift"] for r in framed]
    fafter = [r["fafter"] for r in framed]
    row += (f"   {statistics.median(fshifts):+10.3f}; {max(fshifts, key=abs):+10.3f}"
            f"   {statistics.median(fafter):6.2f}; {min(fafter):6.2f}")
print(row)
