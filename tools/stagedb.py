#!/usr/bin/env python3
"""Stage database: checks the readable stage source and builds the two SQLite files.

    stagedb.py check SOURCE.json            check the source; exit 1 with one line per fault
    stagedb.py check-db FILE.s3db [--test]  check a built database file the same way
    stagedb.py build SOURCE.json OUT.s3db OUT_TEST.s3db

Source format (assets/stages/stages.json): {"codes": [...landscape codes...], "levels": [{"id", "name",
"flag", "stages": [{"from", "to", "km", "panoramas": [CODE, [KM, CODE], ...], "bridges": [[KM, NAME]...],
"narrow": [[KM, NAME]...], "curves": [[KM, NAME]...], "cones": N, "men": N}]}]}.
Stage numbers are the order of the stages in their level, from 1.

The race reads the Stages table by column position, so the column order below is the file's contract:
0 id, 1 Level, 2 Stage, 3 start town, 4 finish town, 5 length, 6 first landscape, 7..12 (km, landscape)
x3, 13..22 (km, picture) x5 bridges, 23..32 narrow bridges, 33 cones, 34 men at work, 35..44 curves.
"""
import json
import os
import re
import sqlite3
import sys

NAME_RE = re.compile(r"^[A-Za-z0-9_ -]+$")
BRIDGES = ("BridgeStone", "BridgeSteel", "BridgeWood")
NARROW_BRIDGES = ("NarrowStone", "NarrowSteel", "NarrowWood")
CURVE_RE = re.compile(r"^Curve(Left|Right)([A-Z][a-z]+)$")
MIN_GAP_KM = 6       # two features of one kind closer than this overlap on the road
END_CLEAR_KM = 3     # the finish material owns the last 3 km
MIN_MIXED_GAP_KM = 2  # a bridge, a narrow bridge and a curve never share the road
MAX_PER_KIND = 5
LEVEL_COUNT = 10
STAGES_PER_LEVEL = (5, 8)
LENGTH_KM = {"race": (40, 160), "test": (5, 15)}

COLUMNS = (["id", "Level", "Stage", "Partenza", "Arrivo", "Lunghezza", "StartPanorama"]
           + [c for i in (1, 2, 3) for c in (f"KmLink{i}", f"Panorama{i + 1}")]
           + [c for i in range(1, 6) for c in (f"KmBridge{i}", f"SpriteBridge{i}")]
           + [c for i in range(1, 6) for c in (f"KmBridgeNarrow{i}", f"SpriteBridgeNarrow{i}")]
           + ["NCones", "NManAtWork"]
           + [c for i in range(1, 6) for c in (f"KmCurve{i}", f"SpriteCurve{i}")])
assert len(COLUMNS) == 45 and COLUMNS[2] == "Stage"


def curve_name(direction, code):
    """Picture name of a curve turning `direction` ("Left"/"Right") through landscape `code`."""
    return f"Curve{direction}{code[0]}{code[1:].lower()}"


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def town_ok(name):
    return isinstance(name, str) and bool(NAME_RE.match(name)) and name == name.strip()


def check_stage(where, st, codes, kind):
    """Faults of one stage (a dict in source form) as a list of texts."""
    faults = []
    def bad(msg):
        faults.append(f"{where}: {msg}")

    for key in ("from", "to"):
        if not town_ok(st.get(key)):
            bad(f"town '{st.get(key)}' must be a non-empty name of letters, digits, '_', '-' and spaces")
    km = st.get("km")
    lo, hi = LENGTH_KM[kind]
    if not isinstance(km, int) or not lo <= km <= hi:
        bad(f"length {km!r} km outside {lo}..{hi}")
        return faults
    last_ok = km - END_CLEAR_KM  # features must come before the finish stretch

    pans = st.get("panoramas")
    if not isinstance(pans, list) or not pans or not isinstance(pans[0], str):
        bad("panoramas must start with the first landscape code")
        return faults
    if len(pans) > 4:
        bad("at most three landscape changes")
    seq = [pans[0]]
    prev_km = 0
    for p in pans[1:]:
        if not (isinstance(p, list) and len(p) == 2):
            bad(f"landscape change {p!r} must be [km, code]")
            continue
        k, code = p
        if not isinstance(k, int) or k is None:
            bad(f"landscape change to {code!r} without its km")
            continue
        if not isinstance(code, str):
            bad(f"landscape change at km {k} without its code")
            continue
        if k <= prev_km:
            bad(f"landscape change at km {k} is not after the previous one")
        if k > last_ok:
            bad(f"landscape change at km {k} lies in the last {END_CLEAR_KM} km")
        if code == seq[-1]:
            bad(f"landscape change at km {k} keeps the same landscape {code}")
        prev_km = k
        seq.append(code)
    for code in seq:
        if code not in codes:
            bad(f"unknown landscape code {code!r}")

    for key, label, allowed in (("bridges", "bridge", BRIDGES), ("narrow", "narrow bridge", NARROW_BRIDGES),
                                ("curves", "curve", None)):
        items = st.get(key, [])
        if not isinstance(items, list):
            bad(f"{key} must be a list")
            continue
        if len(items) > MAX_PER_KIND:
            bad(f"more than {MAX_PER_KIND} {label}s")
        marks = []
        for it in items:
            if not (isinstance(it, list) and len(it) == 2):
                bad(f"{label} {it!r} must be [km, picture name]")
                continue
            k, name = it
            if not isinstance(k, int):
                bad(f"{label} '{name}' without its km")
                continue
            if not isinstance(name, str) or not name:
                bad(f"{label} at km {k} without its picture name")
                continue
            if not NAME_RE.match(name):
                bad(f"{label} picture name '{name}' has characters outside [A-Za-z0-9_ -]")
                continue
            if k < 1:
                bad(f"{label} at km {k} before the start")
            if k > last_ok:
                bad(f"{label} at km {k} lies in the last {END_CLEAR_KM} km")
            if allowed is not None and name not in allowed:
                bad(f"{label} picture '{name}' is not one of {', '.join(allowed)}")
            if allowed is None:
                m = CURVE_RE.match(name)
                if not m or m.group(2).upper() not in codes:
                    bad(f"curve picture '{name}' must be CurveLeft<Code> or CurveRight<Code> of a landscape code")
            marks.append(k)
        marks.sort()
        for a, b in zip(marks, marks[1:]):
            if b - a < MIN_GAP_KM:
                bad(f"two {label}s at km {a} and {b}, less than {MIN_GAP_KM} km apart")
    placed = sorted((it[0], key) for key in ("bridges", "narrow", "curves") for it in st.get(key, []) or []
                    if isinstance(it, list) and len(it) == 2 and isinstance(it[0], int))
    for (a, ka), (b, kb) in zip(placed, placed[1:]):
        if ka != kb and b - a < MIN_MIXED_GAP_KM:
            bad(f"{ka} at km {a} and {kb} at km {b} are less than {MIN_MIXED_GAP_KM} km apart")
    for key in ("cones", "men"):
        v = st.get(key, 0)
        if not isinstance(v, int) or v < 0 or v > 50:
            bad(f"{key} {v!r} must be a count from 0 to 50")
    return faults


def check_source(src, kind="race"):
    faults = []
    codes = src.get("codes")
    if not isinstance(codes, list) or not codes or not all(isinstance(c, str) and re.match(r"^[A-Z]+$", c) for c in codes):
        return ["codes: a list of upper-case landscape codes is required"]
    if "RIVER" not in codes:
        faults.append("codes: the river landscape RIVER is required")
    levels = src.get("levels", [])
    ids = [L.get("id") for L in levels]
    if ids != list(range(1, LEVEL_COUNT + 1)):
        faults.append(f"levels: ids must be 1..{LEVEL_COUNT} in order, got {ids}")
    for L in levels:
        lid = L.get("id")
        if not isinstance(L.get("name"), str) or not L["name"].strip():
            faults.append(f"level {lid}: region name missing")
        stages = L.get("stages", [])
        lo, hi = STAGES_PER_LEVEL
        if not lo <= len(stages) <= hi:
            faults.append(f"level {lid}: {len(stages)} stages, expected {lo} to {hi}")
        for n, st in enumerate(stages, start=1):
            faults += check_stage(f"level {lid} stage {n}", st, codes, kind)
    return faults


def test_stage(st):
    """A short stage (5 to 15 km) for quick test runs, derived from a race stage: the same towns and
    landscapes, every feature scaled into the short length and kept only where the rules allow."""
    km = 5 + st["km"] % 11
    scale = km / st["km"]
    last_ok = km - END_CLEAR_KM
    def scaled(k):
        return max(1, min(last_ok, round(k * scale)))
    out = {"from": st["from"], "to": st["to"], "km": km, "cones": min(st.get("cones", 0), 2),
           "men": min(st.get("men", 0), 1)}
    pans = [st["panoramas"][0]]
    prev = 0
    for k, code in st["panoramas"][1:]:
        k2 = scaled(k)
        if k2 > prev and code != (pans[-1] if isinstance(pans[-1], str) else pans[-1][1]):
            pans.append([k2, code])
            prev = k2
    out["panoramas"] = pans
    taken = []  # (km, kind) of every kept feature
    for key in ("curves", "bridges", "narrow"):
        kept = []
        for k, name in st.get(key, []):
            k2 = scaled(k)
            if all(abs(k2 - q) >= MIN_GAP_KM for q, _ in kept) and \
                    all(abs(k2 - q) >= MIN_MIXED_GAP_KM for q, kind in taken if kind != key):
                kept.append([k2, name])
        taken += [(k, key) for k, _ in kept]
        out[key] = sorted(kept)
    return out


def test_source(src):
    return {"codes": src["codes"],
            "levels": [dict(L, stages=[test_stage(s) for s in L["stages"]]) for L in src["levels"]]}


def stage_row(level, n, st):
    row = [None] * len(COLUMNS)
    row[1], row[2] = level, n
    row[3], row[4], row[5] = st["from"], st["to"], st["km"]
    row[6] = st["panoramas"][0]
    for i, (k, code) in enumerate(st["panoramas"][1:]):
        row[7 + 2 * i], row[8 + 2 * i] = k, code
    for base, key in ((13, "bridges"), (23, "narrow"), (35, "curves")):
        for i, (k, name) in enumerate(st.get(key, [])):
            row[base + 2 * i], row[base + 1 + 2 * i] = k, name
    row[33], row[34] = st.get("cones", 0), st.get("men", 0)
    return row


def write_db(src, path):
    tmp = path + ".tmp"
    if os.path.exists(tmp):
        os.remove(tmp)
    con = sqlite3.connect(tmp)
    types = {"id": "INTEGER PRIMARY KEY", "Level": "INTEGER NOT NULL", "Stage": "INTEGER NOT NULL",
             "Partenza": "TEXT NOT NULL", "Arrivo": "TEXT NOT NULL", "Lunghezza": "INTEGER NOT NULL",
             "StartPanorama": "TEXT NOT NULL"}
    cols = ", ".join(f"{c} {types.get(c, 'INTEGER' if c.startswith(('Km', 'N')) else 'TEXT')}" for c in COLUMNS)
    con.execute("CREATE TABLE Levels (id INTEGER PRIMARY KEY, Name TEXT NOT NULL, Flag TEXT NOT NULL)")
    con.execute(f"CREATE TABLE Stages ({cols})")
    con.execute("CREATE UNIQUE INDEX StagesByLevel ON Stages (Level, Stage)")
    for L in src["levels"]:
        con.execute("INSERT INTO Levels VALUES (?, ?, ?)", (L["id"], L["name"], L["flag"]))
        for n, st in enumerate(L["stages"], start=1):
            con.execute(f"INSERT INTO Stages VALUES ({', '.join('?' * len(COLUMNS))})", stage_row(L["id"], n, st))
    con.commit()
    con.close()
    os.replace(tmp, path)


def read_db(path):
    """Reads a built file back into source form (by column position, as the game does) and checks the
    table layout. Returns (source, layout faults)."""
    faults = []
    con = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
    try:
        scols = [r[1] for r in con.execute("PRAGMA table_info(Stages)")]
        lcols = [r[1] for r in con.execute("PRAGMA table_info(Levels)")]
        if len(scols) < 45:
            faults.append(f"Stages has {len(scols)} columns, 45 are read")
        if "Level" not in scols:
            faults.append("Stages has no column Level")
        if len(scols) < 3 or scols[2] != "Stage":
            faults.append(f"Stages column at position 2 is {scols[2] if len(scols) > 2 else None!r}, must be Stage")
        if not lcols or "id" not in lcols or len(lcols) < 2:
            faults.append("Levels must have an id column and the region name at position 1")
        if faults:
            return None, faults
        src = {"levels": []}
        levels = {}
        for r in con.execute("SELECT * FROM Levels ORDER BY id"):
            levels[r[lcols.index("id")]] = {"id": r[lcols.index("id")], "name": r[1], "stages": []}
        rows = con.execute("SELECT * FROM Stages ORDER BY Level, Stage").fetchall()
        for r in rows:
            lv = r[scols.index("Level")]
            L = levels.setdefault(lv, {"id": lv, "name": None, "stages": []})
            if r[2] != len(L["stages"]) + 1:
                faults.append(f"level {lv}: stage numbers must run 1, 2, ... (found {r[2]})")
            st = {"from": r[3], "to": r[4], "km": r[5], "panoramas": [r[6]],
                  "cones": r[33] if r[33] is not None else 0, "men": r[34] if r[34] is not None else 0}
            for i in range(3):
                k, code = r[7 + 2 * i], r[8 + 2 * i]
                if k is not None or code is not None:
                    st["panoramas"].append([k, code])
            for base, key in ((13, "bridges"), (23, "narrow"), (35, "curves")):
                st[key] = [[r[base + 2 * i], r[base + 1 + 2 * i]] for i in range(5)
                           if r[base + 2 * i] is not None or r[base + 1 + 2 * i] is not None]
            L["stages"].append(st)
        src["levels"] = [levels[k] for k in sorted(levels)]
        return src, faults
    finally:
        con.close()


def main(argv):
    if len(argv) >= 2 and argv[0] == "check":
        src = load(argv[1])
        faults = check_source(src, "test" if "--test" in argv else "race")
    elif len(argv) >= 2 and argv[0] == "check-db":
        src, faults = read_db(argv[1])
        if src is not None:
            codes = argv[argv.index("--codes") + 1].split(",") if "--codes" in argv else \
                ["CITY", "COAST", "DESERT", "FIELDS", "FOREST", "HILLS", "JUNGLE", "LAKE", "RIVER", "SNOW"]
            src["codes"] = codes
            faults += check_source(src, "test" if "--test" in argv else "race")
    elif len(argv) == 4 and argv[0] == "build":
        src = load(argv[1])
        faults = check_source(src, "race")
        test = test_source(src) if not faults else None
        if test is not None:
            faults += [f"test database: {f}" for f in check_source(test, "test")]
        if not faults:
            write_db(src, argv[2])
            write_db(test, argv[3])
            for path, kind in ((argv[2], "race"), (argv[3], "test")):
                back, layout = read_db(path)
                faults += layout
                if back is not None:
                    back["codes"] = src["codes"]
                    faults += [f"{os.path.basename(path)}: {f}" for f in check_source(back, kind)]
    else:
        print(__doc__, file=sys.stderr)
        return 2
    for f in faults:
        print(f"stage data refused: {f}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
