#!/usr/bin/env python3
"""Whole-process comparison of plotcast with xmlwf (Expat's own parser).

Generates SVG files of growing size (mostly paths, with groups, gradients and
text mixed in), runs `plotcast` and `xmlwf` on each in the same run, and
prints the time ratio plotcast/xmlwf, plotcast's peak memory as a multiple of
the file size, and how the cost grows when the input doubles.

Usage: bench/compare_xmlwf.py PLOTCAST [--sizes 1,2,4,8,16,20] [--repeat 3]
Sizes are in megabytes. Needs xmlwf (Debian package expat); peak memory comes from getrusage of
each measured child.
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile


def make_svg(path, megabytes, seed=1):
    rng = random.Random(seed)
    target = int(megabytes * 1024 * 1024)
    with open(path, "w") as out:
        out.write('<?xml version="1.0"?>\n<svg xmlns="http://www.w3.org/2000/svg" '
                  'xmlns:xlink="http://www.w3.org/1999/xlink" width="1000" height="1000">\n<defs>\n')
        for i in range(50):
            out.write(f'<linearGradient id="g{i}" x1="0" y1="0" x2="1" y2="1">'
                      f'<stop offset="0" stop-color="#{rng.randrange(1 << 24):06x}"/>'
                      f'<stop offset="1" stop-color="#{rng.randrange(1 << 24):06x}"/></linearGradient>\n')
        out.write('</defs>\n')
        written = out.tell()
        n = 0
        while written < target:
            n += 1
            if n % 200 == 0:
                out.write(f'<g transform="translate({n % 97},{n % 89})" fill="url(#g{n % 50})">'
                          f'<rect x="1" y="2" width="30" height="20"/></g>\n')
            elif n % 50 == 0:
                out.write(f'<text x="{n % 900}" y="{n % 700}">label {n}</text>\n')
            else:
                pts = " ".join(f"{rng.uniform(0, 1000):.2f},{rng.uniform(0, 1000):.2f}" for _ in range(12))
                out.write(f'<path fill="#{rng.randrange(1 << 24):06x}" stroke="black" '
                          f'd="M{pts[:pts.index(" ")]} L{pts} C10,20 30,40 50,60 z"/>\n')
            written = out.tell()
        out.write('</svg>\n')


def best_of(cmd, repeat):
    times = []
    peak = 0
    for _ in range(repeat):
        # ru_maxrss of RUSAGE_CHILDREN is the largest child so far, so run the
        # measured command in a fresh python child to read its own peak.
        probe = [sys.executable, "-c",
                 "import resource,subprocess,sys,time;t=time.perf_counter();"
                 "subprocess.run(sys.argv[1:],stdout=subprocess.DEVNULL,stderr=subprocess.DEVNULL);"
                 "print(time.perf_counter()-t, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)"] + cmd
        out = subprocess.run(probe, capture_output=True, text=True, check=True).stdout.split()
        times.append(float(out[0]))
        peak = max(peak, int(out[1]) * 1024)
    return min(times), peak


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("plotcast")
    parser.add_argument("--sizes", default="1,2,4,8,16,20")
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    if shutil.which("xmlwf") is None:
        sys.exit("xmlwf not found (apt-get install expat)")
    sizes = [float(s) for s in args.sizes.split(",")]
    tmp = tempfile.mkdtemp(prefix="plotcast-bench-")
    print(f"{'MB':>6} {'xmlwf s':>9} {'plotcast s':>11} {'ratio':>6} {'peak/size':>9} {'growth':>7}")
    previous = None
    try:
        for mb in sizes:
            svg = os.path.join(tmp, f"in-{mb}.svg")
            make_svg(svg, mb)
            size = os.path.getsize(svg)
            t_xml, _ = best_of(["xmlwf", svg], args.repeat)
            t_pc, peak = best_of([args.plotcast, svg, os.path.join(tmp, "out.dr2d")], args.repeat)
            growth = ""
            if previous is not None:
                growth = f"{(t_pc / previous[1]) / (size / previous[0]):.2f}"
            print(f"{size / 1048576:6.1f} {t_xml:9.3f} {t_pc:11.3f} {t_pc / t_xml:6.2f} {peak / size:9.2f} {growth:>7}")
            previous = (size, t_pc)
    finally:
        shutil.rmtree(tmp)


if __name__ == "__main__":
    main()
