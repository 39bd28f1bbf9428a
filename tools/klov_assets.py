#!/usr/bin/env python3
"""Generates the game's pictures into the resources folder and the storage bucket.

    klov_assets.py CATEGORY --source REPO --resources DIR --storage DIR --cache DIR [--png2jpg TOOL] [--stamp FILE]

CATEGORY is one of: cars, items, road, flags, storage, manifest. Every category re-renders only the
pictures whose SVG text changed since the last run (see artkit.Renderer).
"""
import argparse
import json
import os
import sys
import time

sys.dont_write_bytecode = True  # keep the source tree clean of __pycache__
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import landscape  # noqa: E402
import pictures  # noqa: E402
import stagedb  # noqa: E402
from artkit import Renderer, data_uri_svg  # noqa: E402

ISO_FLAGS = "/usr/share/iso-flags-svg/country-4x3"
OWN_FLAGS = ("world", "l3", "l5", "l7", "l8", "l9")
FLAG_W, FLAG_H = 120, 90
SOUNDS = ("CarSpeed", "OpponentEngine", "ButtonClick", "TokenPay", "Token", "TrafficLight", "AutoCrash",
          "AutoDeathCrash", "AutoCollision", "AutoRepair", "GasCan", "TurboCollect", "Turbo", "MaxTurbo", "Cones",
          "ManAtWork", "Oil", "CurveEdge", "BridgeAlert", "BridgeNarrowAlert", "Confetti", "FireworksBirth",
          "FireworksDeath")
MUSIC = ("Menu",)


class Data:
    """Everything the stage data asks for, from the race and the test databases."""

    def __init__(self, source_root):
        src = stagedb.load(os.path.join(source_root, "assets", "stages", "stages.json"))
        self.codes = src["codes"]
        self.levels = src["levels"]
        self.test = stagedb.test_source(src)
        both = [L for s in (src, self.test) for L in s["levels"]]
        self.pairs, self.ends, self.finish_towns = set(), set(), set()
        self.bridges, self.narrow, self.curves = set(), set(), set()
        for L in both:
            for st in L["stages"]:
                seq = [st["panoramas"][0]] + [c for _, c in st["panoramas"][1:]]
                self.ends.update(seq)
                self.pairs.update(zip(seq, seq[1:]))
                self.finish_towns.add((L["id"], st["to"]))
                self.bridges.update(n for _, n in st.get("bridges", []))
                self.narrow.update(n for _, n in st.get("narrow", []))
                self.curves.update(n for _, n in st.get("curves", []))
        # Every bridge kind, narrow bridge kind and curve of every landscape exists, used or not,
        # so new stage data rarely needs new art.
        self.bridges.update(stagedb.BRIDGES)
        self.narrow.update(stagedb.NARROW_BRIDGES)
        self.curves.update(stagedb.curve_name(d, c) for d in ("Left", "Right") for c in self.codes)
        self.ends.update(self.codes)


def country_codes(source_root):
    with open(os.path.join(source_root, "assets", "flags", "countries.tsv"), encoding="utf-8") as f:
        return [line.split("\t")[0] for line in f if line.strip() and not line.startswith("#")]


def level_flag_svg(source_root, flag):
    low = flag.lower()
    if low in OWN_FLAGS:
        return os.path.join(source_root, "assets", "flags", low + ".svg")
    return os.path.join(ISO_FLAGS, low + ".svg")


def gen_cars(a, R):
    with open(os.path.join(a.source, "assets", "art", "car.svg"), encoding="utf-8") as f:
        template = f.read()
    for car_id in pictures.CARS:
        R.add(pictures.car(template, car_id), os.path.join(a.resources, "Sprites", car_id + ".png"))
    for name, s in pictures.traffic(template).items():
        R.add(s, os.path.join(a.resources, "Sprites", name + ".png"))


def gen_items(a, R):
    with open(os.path.join(a.source, "assets", "art", "car.svg"), encoding="utf-8") as f:
        template = f.read()
    for page in range(1, 5):
        R.add(pictures.intro_card(page, template), os.path.join(a.resources, "Sprites", f"Intro{page}.png"))
    for name, s in pictures.items().items():
        R.add(s, os.path.join(a.resources, "Sprites", name + ".png"))
    for kind in pictures.HEADERS:
        for lang in pictures.LANGUAGES:
            R.add(pictures.header(kind, lang), os.path.join(a.resources, "Sprites", kind + lang + ".png"))
    for side in ("Left", "Right"):
        R.add(pictures.curve_edge(side), os.path.join(a.resources, "Sprites", "CurveEdge" + side + ".png"))


def gen_road(a, R, data):
    mat = os.path.join(a.resources, "Sprites", "Panorami", "Materials")
    for code in data.codes:
        R.add(landscape.material(code), os.path.join(mat, f"PanoramaRoad{code}.png"))
    for code in sorted(data.ends):
        R.add(landscape.end_material(code), os.path.join(mat, f"PanoramaRoad{code}{code}END.png"))
    for x, y in sorted(data.pairs):
        R.add(landscape.transition(x, y), os.path.join(mat, f"PanoramaRoad{x}{y}.png"))
    R.add(landscape.transition("RIVER", "LAKE"), os.path.join(mat, "PanoramaRoadRiverLake.png"))
    for name in sorted(data.bridges):
        kind = name[len("Bridge"):]
        R.add(pictures.bridge(kind, False, False), os.path.join(a.resources, "Sprites", name + ".png"))
        R.add(pictures.bridge(kind, False, True), os.path.join(a.resources, "Sprites", "Cover" + name + ".png"))
    for name in sorted(data.narrow):
        kind = name[len("Narrow"):]
        R.add(pictures.bridge(kind, True, False), os.path.join(a.resources, "Sprites", name + ".png"))
        R.add(pictures.bridge(kind, True, True), os.path.join(a.resources, "Sprites", "Cover" + name + ".png"))
    for level, town in sorted(data.finish_towns):
        d = os.path.join(a.resources, "Sprites", "Skyline", f"L{level}")
        R.add(pictures.skyline(level, town, False), os.path.join(d, town + ".png"))
        R.add(pictures.skyline(level, town, True), os.path.join(d, town + "START.png"))


def gen_flags(a, R):
    size = ["-w", str(FLAG_W), "-h", str(FLAG_H)]
    for code in country_codes(a.source):
        with open(os.path.join(ISO_FLAGS, code.lower() + ".svg"), encoding="utf-8") as f:
            R.add(f.read(), os.path.join(a.resources, code.lower() + ".png"), args=size)
    for name in OWN_FLAGS:
        with open(os.path.join(a.source, "assets", "flags", name + ".svg"), encoding="utf-8") as f:
            R.add(f.read(), os.path.join(a.resources, name + ".png"), args=size)


def gen_storage(a, R, data):
    st = a.storage
    with open(os.path.join(a.source, "assets", "art", "car.svg"), encoding="utf-8") as f:
        import base64
        car_uri = "data:image/svg+xml;base64," + base64.b64encode(pictures.car(f.read(), "blue").encode()).decode()
    for L in data.levels:
        lv = L["id"]
        R.add(pictures.level_picture(lv, L["name"], data_uri_svg(level_flag_svg(a.source, L["flag"]))),
              os.path.join(st, "PresentationScene", "ContinentCountry", f"L{lv}.png"))
        for done in range(len(L["stages"]) + 1):
            R.add(pictures.level_map(lv, L["name"], L["stages"], done),
                  os.path.join(st, "PresentationScene", "LevelMap", f"L{lv}", f"L{lv}.{done}.png"))
    for level, town in sorted(data.finish_towns):
        R.add(pictures.end_stage(level, town), os.path.join(st, "EndStage", f"L{level}", town + ".jpg"))
    for name in sorted(data.curves):
        m = stagedb.CURVE_RE.match(name)
        R.add(landscape.curve_picture(m.group(1), m.group(2).upper()), os.path.join(st, "Curve", name + ".jpg"))
    for lang in pictures.LANGUAGES:
        for page in range(1, 5):
            R.add(pictures.tutorial_page(page, lang, car_uri), os.path.join(st, "Tutorial", f"Tutorial_{page}_{lang}.png"))


def gen_manifest(a, data):
    """manifest.json in the resources folder: every name the game may ask for, by kind."""
    sprites = sorted(list(pictures.CARS) + list(pictures.items()) + list(pictures.traffic_names()) + [f"CurveEdge{s}" for s in ("Left", "Right")]
                     + [f"Intro{p}" for p in range(1, 5)]
                     + [k + l for k in pictures.HEADERS for l in pictures.LANGUAGES]
                     + sorted(data.bridges) + ["Cover" + b for b in sorted(data.bridges)]
                     + sorted(data.narrow) + ["Cover" + b for b in sorted(data.narrow)])
    mats = sorted({f"PanoramaRoad{c}" for c in data.codes} | {f"PanoramaRoad{c}{c}END" for c in data.ends}
                  | {f"PanoramaRoad{x}{y}" for x, y in data.pairs} | {"PanoramaRoadRiverLake"})
    skylines = sorted(f"L{lv}/{t}{s}" for lv, t in data.finish_towns for s in ("", "START"))
    storage = (["KLOVdb.s3db", "KLOVdbTest.s3db"]
               + [f"PresentationScene/ContinentCountry/L{L['id']}.png" for L in data.levels]
               + [f"PresentationScene/LevelMap/L{L['id']}/L{L['id']}.{k}.png" for L in data.levels for k in range(len(L["stages"]) + 1)]
               + sorted(f"EndStage/L{lv}/{t}.jpg" for lv, t in data.finish_towns)
               + sorted(f"Curve/{c}.jpg" for c in data.curves)
               + [f"Tutorial/Tutorial_{p}_{l}.png" for l in pictures.LANGUAGES for p in range(1, 5)])
    manifest = {
        "sprites": ["Sprites/" + s for s in sprites],
        "cars": {"starting": list(pictures.STARTING_CARS), "shop": {str(k): list(v) for k, v in pictures.SHOP_CARS.items()}},
        "difficulties": [d for d, _ in pictures.DIFFICULTIES],
        "languages": list(pictures.LANGUAGES),
        "materials": ["Sprites/Panorami/Materials/" + m for m in mats],
        "skylines": ["Sprites/Skyline/" + s for s in skylines],
        "flags": [c.lower() for c in country_codes(a.source)] + list(OWN_FLAGS),
        "levelFlags": {str(L["id"]): L["flag"] for L in data.levels},
        "sounds": ["Sounds/" + s for s in SOUNDS],
        "music": ["Music/" + m for m in MUSIC],
        "landscapes": data.codes,
        "storage": storage,
    }
    path = os.path.join(a.resources, "manifest.json")
    text = json.dumps(manifest, indent=1, ensure_ascii=False) + "\n"
    if not os.path.exists(path) or open(path, encoding="utf-8").read() != text:
        with open(path + ".tmp", "w", encoding="utf-8") as f:
            f.write(text)
        os.replace(path + ".tmp", path)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("category", choices=["cars", "items", "road", "flags", "storage", "manifest"])
    p.add_argument("--source", required=True)
    p.add_argument("--resources", required=True)
    p.add_argument("--storage", required=True)
    p.add_argument("--cache", required=True)
    p.add_argument("--png2jpg")
    p.add_argument("--stamp")
    a = p.parse_args()
    t0 = time.time()
    R = Renderer(os.path.join(a.cache, a.category), a.png2jpg)
    data = Data(a.source) if a.category in ("road", "storage", "manifest") else None
    if a.category == "cars":
        gen_cars(a, R)
    elif a.category == "items":
        gen_items(a, R)
    elif a.category == "road":
        gen_road(a, R, data)
    elif a.category == "flags":
        gen_flags(a, R)
    elif a.category == "storage":
        gen_storage(a, R, data)
    elif a.category == "manifest":
        gen_manifest(a, data)
    n = R.run()
    print(f"klov assets: {a.category}: {n} of {len(R.jobs)} pictures rendered in {time.time() - t0:.1f} s")
    if a.stamp:
        os.makedirs(os.path.dirname(os.path.abspath(a.stamp)), exist_ok=True)
        with open(a.stamp, "w") as f:
            f.write("\n".join(R.outputs) + "\n")


if __name__ == "__main__":
    main()
