#!/usr/bin/python3
"""The halftone quality table and contact sheets, as the eye sees a calculator's screen.

For every picture of the set (bench/photos/README.md) and every method of ours and of the peers:
  ssim  structure at reading distance: the picture fitted to the box and the 1-bit result, each
        through an eye of sigma 0.6 px in linear light, compared in CIE L* by SSIM (Gaussian
        window of sigma 1.5, the usual one); higher is better, 1 is the picture itself.
  rms   tone from afar: both through sigma 1.2 px, L* root mean square; lower is better.
  white the share of light pixels.
Every halftone is made from the same fitted picture, so only the halftoning differs: ours by
vexorin from the picture itself (it fits in linear light as this script does), the peers from
the fitted picture as an 8-bit sRGB grey PNG.

  bench/quality.py [--build build] [--out DIR] [--only NAME,...] [--judge JUDGEDIR KEYDIR]
                   [--judged LABEL,...] [--blank] [--msssim]

--msssim gives structure by multi-scale SSIM, its weights those of the scales that a calculator's
3 to 4 arc-minute pixels fall on (see MS_WEIGHTS), in place of single-scale SSIM: a second view
that weighs coarser scales, and with them the tone of large areas. A flat field still scores
highest on the smoothest pictures there, as with SSIM.

--blank adds a column with no content at all (white wherever the picture is not black): on
smooth, low-contrast pictures SSIM gives such a flat field more than any halftone.

Writes DIR/table.md (the figures), DIR/sheets/NAME.png (the picture, then each method and peer,
3x with point sampling) and DIR/all.png. Needs python3-numpy, python3-scipy, python3-pil,
python3-skimage (bench tools only; make test does not run this), ImageMagick and netpbm, and
xvfb + xterm + x11-apps for the screenshot.
"""
import argparse
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image, ImageDraw, ImageFont
from scipy.ndimage import gaussian_filter
from skimage.metrics import structural_similarity

SKIMAGE = "/usr/lib/python3/dist-packages/skimage/data"
MPL = "/usr/share/matplotlib/mpl-data/sample_data"
HERE = os.path.dirname(os.path.abspath(__file__))

# name, kind, how it is made: a file, an ImageMagick built-in, or made here.
PHOTOS = [
    ("astronaut", "face", SKIMAGE + "/astronaut.png"),
    ("hopper", "face", MPL + "/grace_hopper.jpg"),
    ("camera", "face, grey", SKIMAGE + "/camera.png"),
    ("chelsea", "animal", SKIMAGE + "/chelsea.png"),
    ("coffee", "object, texture", SKIMAGE + "/coffee.png"),
    ("motorcycle", "object, indoor", SKIMAGE + "/motorcycle_left.png"),
    ("coins", "objects, grey", SKIMAGE + "/coins.png"),
    ("rocket", "landscape at dusk", SKIMAGE + "/rocket.jpg"),
    ("hubble", "night sky", SKIMAGE + "/hubble_deep_field.jpg"),
    ("retina", "dark scene", SKIMAGE + "/retina.jpg"),
    ("vessels", "high-key", SKIMAGE + "/microaneurysms.png"),
    ("moon", "high-key, grey", SKIMAGE + "/moon.png"),
    ("rose", "flower", "rose:"),
    ("wizard", "cartoon", "wizard:"),
    ("logo", "cartoon", "logo:"),
    ("horse", "line art", SKIMAGE + "/horse.png"),
    ("skilogo", "line art, colour", SKIMAGE + "/logo.png"),
    ("page", "photographed page", SKIMAGE + "/page.png"),
    ("text", "handwriting", SKIMAGE + "/text.png"),
    ("terminal", "screenshot", "xterm"),
]

# Our methods: label, vexorin options.
OURS = [
    ("best", []),
    ("linear", ["--tone", "linear"]),
    ("fs", ["-d", "floyd-steinberg"]),
    ("atkinson", ["-d", "atkinson"]),
    ("bluenoise", ["-d", "blue-noise"]),
]
PEERS = ["imagemagick", "pillow", "netpbm-fs", "netpbm-atk"]
# What a blind judgement shows: the default, the earlier default, plain Floyd-Steinberg and
# every peer.
JUDGED = ["best", "linear", "fs"] + PEERS
# The before and after sheet for the README: these pictures, the source, the earlier default
# and the default.
DOCS = ["chelsea", "hopper", "astronaut", "coins", "page", "terminal"]


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)


def screenshot(path):
    """An xterm with a directory listing, on a display of its own."""
    script = (
        "xterm -geometry 34x9+0+0 -fa 'DejaVu Sans Mono' -fs 10 -e sh -c "
        "'ls -l /usr/bin | head -12; sleep 6' & pid=$!; sleep 2.5; "
        f"xwd -root -silent | convert xwd:- -trim +repage '{path}'; kill $pid"
    )
    run(["xvfb-run", "-a", "-s", "-screen 0 800x600x24", "sh", "-c", script])


def gather(tmp, only):
    out = []
    for name, kind, source in PHOTOS:
        if only and name not in only:
            continue
        path = os.path.join(tmp, name + ".png")
        if os.path.exists(path):
            pass
        elif source == "xterm":
            screenshot(path)
        elif source.endswith(":"):
            run(["convert", source, path])
        else:
            path = os.path.join(tmp, name + os.path.splitext(source)[1])
            if not os.path.exists(path):
                shutil.copy(source, path)
        out.append((name, kind, path))
    return out


def srgb_to_linear(c):
    c = c / 255.0
    return np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)


def linear_to_srgb(v):
    v = np.clip(v, 0, 1)
    return np.where(v <= 0.0031308, 12.92 * v, 1.055 * v ** (1 / 2.4) - 0.055)


def lstar(y):
    y = np.clip(y, 0, 1)
    f = np.where(y > (6 / 29) ** 3, np.cbrt(y), y / (3 * (6 / 29) ** 2) + 4 / 29)
    return 116 * f - 16


def fitted(path, width, height):
    """The picture's luminance at width x height: averaged in linear light, alpha on white."""
    im = Image.open(path)
    im = im.convert("RGBA")
    a = np.asarray(im, dtype=np.float64)
    lin = srgb_to_linear(a[..., :3])
    alpha = a[..., 3:4] / 255
    lin = lin * alpha + (1 - alpha)
    y = lin @ np.array([0.2126, 0.7152, 0.0722])
    f = Image.fromarray(y.astype(np.float32), mode="F").resize((width, height), Image.BOX)
    return np.asarray(f, dtype=np.float64)


def bits_of_png(path):
    """Light pixels as 1.0 from a 1-bit picture (any mode)."""
    a = np.asarray(Image.open(path).convert("L"), dtype=np.float64)
    return (a >= 128).astype(np.float64)


# Multi-scale SSIM (Wang, Simoncelli and Bovik 2003) for the calculator's pixels. Its five scale
# weights were fitted to judgements of pictures seen at about 32 pixels a degree; a calculator's
# pixel of 3 to 4 arc minutes is 15 to 20 pixels a degree, so its finest scale is about the
# second of those and the weights of scales 2 to 5 apply, renormalised, over four scales here.
MS_WEIGHTS = np.array([0.2856, 0.3001, 0.2363, 0.1333]) / (0.2856 + 0.3001 + 0.2363 + 0.1333)
MEASURE = "ssim"


def ssim_terms(a, b):
    """SSIM's luminance and contrast-structure terms on L* (range 100), Gaussian windows of 1.5."""
    def f(z):
        return gaussian_filter(z, 1.5, mode="reflect", truncate=3.5)
    c1, c2 = 1.0, 9.0
    ma, mb = f(a), f(b)
    va, vb = np.maximum(f(a * a) - ma * ma, 0), np.maximum(f(b * b) - mb * mb, 0)
    cov = f(a * b) - ma * mb
    lum = (2 * ma * mb + c1) / (ma * ma + mb * mb + c1)
    cs = (2 * cov + c2) / (va + vb + c2)
    return float(np.mean(lum)), float(np.mean(cs))


def halved(z):
    """Each 2 x 2 block averaged, in linear light."""
    h, w = z.shape[0] // 2 * 2, z.shape[1] // 2 * 2
    z = z[:h, :w]
    return (z[0::2, 0::2] + z[1::2, 0::2] + z[0::2, 1::2] + z[1::2, 1::2]) / 4


def msssim(y, light):
    a = gaussian_filter(y, 0.6, mode="reflect", truncate=4)
    b = gaussian_filter(light, 0.6, mode="reflect", truncate=4)
    total = 1.0
    for j, weight in enumerate(MS_WEIGHTS):
        lum, cs = ssim_terms(lstar(a), lstar(b))
        total *= max(cs, 1e-6) ** weight
        if j == len(MS_WEIGHTS) - 1:
            total *= max(lum, 1e-6) ** weight
        else:
            a, b = halved(a), halved(b)
    return float(total)


def measure(y, light):
    if MEASURE == "msssim":
        ssim = msssim(y, light)
    else:
        ref06 = lstar(gaussian_filter(y, 0.6, mode="reflect", truncate=4))
        out06 = lstar(gaussian_filter(light, 0.6, mode="reflect", truncate=4))
        ssim = structural_similarity(ref06, out06, data_range=100, gaussian_weights=True,
                                     sigma=1.5, use_sample_covariance=False)
    ref12 = lstar(gaussian_filter(y, 1.2, mode="reflect", truncate=3.4))
    out12 = lstar(gaussian_filter(light, 1.2, mode="reflect", truncate=3.4))
    rms = float(np.sqrt(np.mean((ref12 - out12) ** 2)))
    return ssim, rms, float(light.mean())


def ours(vexorin, photo, args, tmp, label):
    calc = os.path.join(tmp, label + ".92i")
    png = os.path.join(tmp, label + ".png")
    for p in (calc, png):
        if os.path.exists(p):
            os.remove(p)
    run([vexorin, "-q", "-f", *args, "-o", calc, photo])
    run([vexorin, "-q", "-f", "--to-png", "--plain", calc])
    return bits_of_png(png)


def peers(y, tmp):
    grey = os.path.join(tmp, "grey.png")
    Image.fromarray(np.round(linear_to_srgb(y) * 255).astype(np.uint8), mode="L").save(grey)
    out = {}
    pbm = os.path.join(tmp, "im.pbm")
    run(["convert", grey, "-colorspace", "Gray", "-dither", "FloydSteinberg", "-monochrome", pbm])
    out["imagemagick"] = bits_of_png(pbm)
    out["pillow"] = (np.asarray(Image.open(grey).convert("1"), dtype=np.float64) > 0).astype(float)
    pgm = run(["pngtopnm", grey]).stdout
    for label, opt in (("netpbm-fs", "-fs"), ("netpbm-atk", "-atkinson")):
        data = run(["pamditherbw", opt, "-randomseed=1"], input=pgm).stdout
        data = run(["pamtopnm"], input=data).stdout
        path = os.path.join(tmp, label + ".pbm")
        with open(path, "wb") as f:
            f.write(data)
        out[label] = bits_of_png(path)
    return out


FONT = None


def font():
    global FONT
    if FONT is None:
        try:
            FONT = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 14)
        except OSError:
            FONT = ImageFont.load_default()
    return FONT


def tile(values, label, scale=3):
    """A 0..1 picture (1 light) enlarged with point sampling, its label below."""
    h, w = values.shape
    im = Image.fromarray(np.round(values * 255).astype(np.uint8), mode="L")
    im = im.resize((w * scale, h * scale), Image.NEAREST)
    out = Image.new("L", (w * scale + 8, h * scale + 26), 255)
    out.paste(im, (4, 4))
    ImageDraw.Draw(out).text((6, h * scale + 7), label, fill=0, font=font())
    return out


def sheet(tiles, columns=4):
    w = max(t.width for t in tiles)
    h = max(t.height for t in tiles)
    rows = (len(tiles) + columns - 1) // columns
    out = Image.new("L", (w * min(columns, len(tiles)), h * rows), 200)
    for i, t in enumerate(tiles):
        out.paste(t, ((i % columns) * w, (i // columns) * h))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--out", default="quality-out")
    ap.add_argument("--only", default="")
    ap.add_argument("--methods", default="", help="labels of ours to run (default all)")
    ap.add_argument("--extra", action="append", default=[],
                    help="LABEL=OPTIONS: another run of ours, e.g. 'g2=--gamma 2'")
    ap.add_argument("--photos", help="a folder to keep the gathered pictures in between runs")
    ap.add_argument("--nopeers", action="store_true")
    ap.add_argument("--blank", action="store_true",
                    help="add a reference with no content: white wherever the picture is not "
                         "black, to show where SSIM rewards a flat field")
    ap.add_argument("--msssim", action="store_true",
                    help="structure by multi-scale SSIM over four scales in place of SSIM")
    ap.add_argument("--docs", help="write the before and after sheet of DOCS to this PNG")
    ap.add_argument("--judge", nargs=2, metavar=("JUDGEDIR", "KEYDIR"))
    ap.add_argument("--judged", default=",".join(JUDGED),
                    help="labels the blind sheets show (default: %(default)s)")
    a = ap.parse_args()
    global MEASURE
    MEASURE = "msssim" if a.msssim else "ssim"
    vexorin = os.path.abspath(os.path.join(a.build, "vexorin"))
    only = set(filter(None, a.only.split(",")))
    wanted = set(filter(None, a.methods.split(",")))
    methods = [m for m in OURS if not wanted or m[0] in wanted]
    methods += [(e.split("=", 1)[0], e.split("=", 1)[1].split()) for e in a.extra]
    os.makedirs(os.path.join(a.out, "sheets"), exist_ok=True)
    tmp = tempfile.mkdtemp()
    photos = a.photos or tmp
    os.makedirs(photos, exist_ok=True)
    rows = []
    docs = []
    peerfile = os.path.join(photos, "peers-msssim.json" if a.msssim else "peers.json")
    cached = json.load(open(peerfile)) if a.nopeers and os.path.exists(peerfile) else {}
    try:
        for name, kind, photo in gather(photos, only):
            results = {}
            for label, args in methods:
                try:
                    results[label] = ours(vexorin, photo, args, tmp, label)
                except subprocess.CalledProcessError as e:
                    print(f"{name} {label}: {e.stderr.decode().strip()}", file=sys.stderr)
            first = next(iter(results.values()))
            y = fitted(photo, first.shape[1], first.shape[0])
            if not a.nopeers:
                results.update(peers(y, tmp))
            if a.blank:
                results["blank"] = (linear_to_srgb(y) > 0.02).astype(np.float64)
            figures = {k: measure(y, v) for k, v in results.items()}
            if a.nopeers and cached.get(name):
                figures.update({k: tuple(v) for k, v in cached[name].items()})
            elif not a.nopeers:
                cached[name] = {k: v for k, v in figures.items() if k in PEERS}
            rows.append((name, kind, figures))
            tiles = [tile(linear_to_srgb(y), name)]
            tiles += [tile(v, f"{k} {figures[k][0]:.3f}") for k, v in results.items()]
            sheet(tiles).save(os.path.join(a.out, "sheets", name + ".png"))
            if a.judge:
                judge(a.judge, name, y, results, a.judged.split(","))
            if a.docs and name in DOCS and "linear" in results:
                docs.append([tile(linear_to_srgb(y), name), tile(results["linear"], "before"),
                             tile(results["best"], "now")])
            line = "  ".join(f"{k} {f[0]:.3f}/{f[1]:.1f}/{100 * f[2]:.0f}%"
                             for k, f in figures.items())
            print(f"{name:11s} {line}", flush=True)
        write_table(rows, os.path.join(a.out, "table.md"))
        if docs:
            sheet([t for row in docs for t in row], columns=3).save(a.docs, optimize=True)
        if not a.nopeers:
            with open(peerfile, "w") as f:
                json.dump(cached, f)
    finally:
        shutil.rmtree(tmp)


def judge(dirs, name, y, results, judged):
    """An unlabelled sheet of the picture and every version in a shuffled order, and its key."""
    judgedir, keydir = dirs
    os.makedirs(judgedir, exist_ok=True)
    os.makedirs(keydir, exist_ok=True)
    labels = [k for k in results if k in judged]
    random.Random(os.urandom(16)).shuffle(labels)
    letters = "ABCDEFGHIJKLMNOP"
    tiles = [tile(linear_to_srgb(y), "source")]
    tiles += [tile(results[k], letters[i]) for i, k in enumerate(labels)]
    sheet(tiles).save(os.path.join(judgedir, name + ".png"))
    with open(os.path.join(keydir, name + ".txt"), "w") as f:
        for i, k in enumerate(labels):
            f.write(f"{letters[i]} {k}\n")


def write_table(rows, path):
    labels = list(rows[0][2])
    with open(path, "w") as f:
        first = "MS-SSIM (four scales)" if MEASURE == "msssim" else "SSIM"
        f.write(f"{first} on L* after sigma 0.6 (higher better) / L* RMS after sigma 1.2 / white\n\n")
        f.write("| picture | kind | " + " | ".join(labels) + " |\n")
        f.write("|---|---|" + "---|" * len(labels) + "\n")
        for name, kind, fig in rows:
            cells = [f"{fig[k][0]:.3f} / {fig[k][1]:.1f} / {100 * fig[k][2]:.0f} %"
                     if k in fig else "-" for k in labels]
            f.write(f"| {name} | {kind} | " + " | ".join(cells) + " |\n")
        med = [np.median([fig[k][0] for _, _, fig in rows if k in fig]) for k in labels]
        rms = [np.median([fig[k][1] for _, _, fig in rows if k in fig]) for k in labels]
        f.write("| **median** | | " + " | ".join(f"{m:.3f} / {r:.1f}" for m, r in zip(med, rms))
                + " |\n")
        if "best" in labels:
            peer = [k for k in labels if k in PEERS]
            worst = min((fig["best"][0] - max(fig[k][0] for k in peer), name)
                        for name, _, fig in rows) if peer else (0, "no peers")
            f.write(f"\nbest's worst margin over the best peer: {worst[0]:+.3f} ({worst[1]})\n")
    print(open(path).read())


if __name__ == "__main__":
    main()
