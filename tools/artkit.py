"""Small helpers shared by the art generators: SVG snippets, a stable random source, and a parallel
renderer that only re-renders a picture whose SVG text changed since the last build."""
import base64
import hashlib
import os
import random
import shutil
import subprocess
from concurrent.futures import ThreadPoolExecutor

FONT = "DejaVu Sans"
RSVG = shutil.which("rsvg-convert") or "/usr/bin/rsvg-convert"


def rng(*key):
    """A random source fixed by its key, so every build draws the same picture."""
    h = hashlib.sha256("/".join(map(str, key)).encode()).digest()
    return random.Random(int.from_bytes(h[:8], "big"))


def svg(w, h, body, defs=""):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
            f'width="{w}" height="{h}" viewBox="0 0 {w} {h}">'
            + (f"<defs>{defs}</defs>" if defs else "") + body + "</svg>\n")


def esc(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;"))


def text(x, y, s, size, fill="#ffffff", anchor="middle", weight="bold", stroke=None, sw=0, extra=""):
    st = f' stroke="{stroke}" stroke-width="{sw}" paint-order="stroke" stroke-linejoin="round"' if stroke else ""
    return (f'<text x="{x}" y="{y}" font-family="{FONT}" font-size="{size}" font-weight="{weight}" '
            f'text-anchor="{anchor}" fill="{fill}"{st} {extra}>{esc(s)}</text>')


def fit_size(s, width, size, ratio=0.62):
    """Largest font size not above `size` at which `s` fits in `width` (a DejaVu Sans Bold estimate)."""
    est = max(1, len(s)) * size * ratio
    return size if est <= width else max(8, int(size * width / est))


def data_uri_svg(path):
    with open(path, "rb") as f:
        return "data:image/svg+xml;base64," + base64.b64encode(f.read()).decode()


class Renderer:
    """Collects (svg text, output path, size) jobs and renders them in parallel with rsvg-convert.
    A job whose SVG equals the one kept from the previous build, with its output still present, is
    skipped. JPEG outputs are rendered to PNG and converted by the `png2jpg` tool in one batch."""

    def __init__(self, cache_dir, png2jpg=None, jobs=None):
        self.cache_dir = cache_dir
        self.png2jpg = png2jpg
        self.jobs = []
        self.outputs = []
        self.workers = jobs or os.cpu_count() or 4

    def add(self, svg_text, out_path, quality=90, args=()):
        """Queues a picture; `args` go to rsvg-convert (e.g. a size for a foreign SVG)."""
        self.jobs.append((svg_text, out_path, quality, tuple(args)))
        self.outputs.append(out_path)

    def _cache_path(self, out_path):
        key = hashlib.sha1(os.path.abspath(out_path).encode()).hexdigest()
        return os.path.join(self.cache_dir, key + ".svg")

    def run(self):
        os.makedirs(self.cache_dir, exist_ok=True)
        todo = []
        for svg_text, out, q, args in self.jobs:
            cp = self._cache_path(out)
            key = f"{' '.join(args)} q{q}\n{svg_text}"
            if os.path.exists(out) and os.path.exists(cp):
                with open(cp, encoding="utf-8") as f:
                    if f.read() == key:
                        continue
            todo.append((svg_text, out, q, cp, args, key))

        def render(job):
            svg_text, out, q, cp, args, key = job
            os.makedirs(os.path.dirname(out), exist_ok=True)
            png = out if out.endswith(".png") else cp[:-4] + ".png"
            tmp = png + ".tmp"
            r = subprocess.run([RSVG, "-f", "png", *args, "-o", tmp], input=svg_text.encode(), capture_output=True)
            if r.returncode != 0:
                raise RuntimeError(f"rsvg-convert failed for {out}: {r.stderr.decode(errors='replace')}")
            os.replace(tmp, png)
            return job

        with ThreadPoolExecutor(self.workers) as pool:
            done = list(pool.map(render, todo))
        jpegs = [(j[3][:-4] + ".png", j[1], j[2]) for j in done if not j[1].endswith(".png")]
        if jpegs:
            if not self.png2jpg:
                raise RuntimeError("JPEG output asked for without the png2jpg tool")
            # One converter process per worker, each with a share of the pictures.
            chunks = [jpegs[i::self.workers] for i in range(self.workers)]
            def convert(chunk):
                if not chunk:
                    return
                args = [self.png2jpg]
                for src, out, q in chunk:
                    args += [src, out, str(q)]
                r = subprocess.run(args, capture_output=True)
                if r.returncode != 0:
                    raise RuntimeError(f"png2jpg failed: {r.stderr.decode(errors='replace')}")
            with ThreadPoolExecutor(self.workers) as pool:
                list(pool.map(convert, chunks))
        for j in done:
            with open(j[3], "w", encoding="utf-8") as f:
                f.write(j[5])
        return len(done)
