"""Pictures other than the road: cars, items, medals, cups, podiums, badges, headers, HUD pieces,
bridges, skylines, finish banners, level pictures, level maps and tutorial pages."""
import json
import math
import os
import string

from artkit import FONT, esc, fit_size, rng, svg, text
from landscape import ASPHALT, LANES, ROAD_L, ROAD_R

# --- cars -------------------------------------------------------------------------------------

def _car_table():
    """The car table of assets/cars.json: the one list of cars the game and the tools share."""
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "cars.json"),
              encoding="utf-8") as f:
        return json.load(f)["cars"]


# id: (body, dark outline, accent stripe, roof, paint job), in carousel order
CARS = {c["id"]: tuple(c["paint"]) for c in _car_table()}
FLEET = [c for c in _car_table() if not c.get("special")]
STARTING_CARS = tuple(c["id"] for c in FLEET if c["level"] == 1)
SHOP_CARS = {lv: tuple(c["id"] for c in FLEET if c["level"] == lv)
             for lv in sorted({c["level"] for c in FLEET if c["level"] > 1})}


def car(template, car_id):
    body, dark, accent, roof, job = CARS[car_id]
    defs, pattern = "", ""
    if job == "rainbow":
        cols = ["#ff3b30", "#ff9500", "#ffcc00", "#34c759", "#007aff", "#af52de"]
        pattern = "".join(f'<rect x="0" y="{i * 34}" width="100" height="34" fill="{c}"/>' for i, c in enumerate(cols))
    elif job == "metal":
        defs = (f'<linearGradient id="metal" x1="0" y1="0" x2="1" y2="0.3"><stop offset="0" stop-color="{dark}"/>'
                f'<stop offset="0.45" stop-color="#ffffff"/><stop offset="0.6" stop-color="{body}"/>'
                f'<stop offset="1" stop-color="{dark}"/></linearGradient>')
        pattern = '<rect width="100" height="200" fill="url(#metal)" opacity="0.85"/>'
    elif job == "camo":
        r = rng("camo")
        pattern = "".join(
            f'<ellipse cx="{r.uniform(10, 90):.0f}" cy="{r.uniform(5, 195):.0f}" rx="{r.uniform(8, 16):.0f}" '
            f'ry="{r.uniform(6, 12):.0f}" fill="{r.choice(["#3b5129", "#a3b57a", "#4e3b24"])}"/>' for _ in range(26))
    elif job == "police":
        pattern = ('<rect x="20" y="100" width="60" height="8" fill="#d62828"/>'
                   '<rect x="20" y="112" width="60" height="3" fill="#ffffff"/>')
    elif job == "flame":
        pattern = ('<path d="M15 0 L85 0 L85 70 Q76 52 70 78 Q62 44 55 84 Q50 50 44 82 Q38 46 30 78 Q24 52 15 70 Z" fill="#ff6b00"/>'
                   '<path d="M20 0 L80 0 L80 50 Q72 38 66 58 Q58 30 50 62 Q42 30 34 58 Q28 38 20 50 Z" fill="#ffd23f"/>')
    return string.Template(template).substitute(body=body, dark=dark, accent=accent, roof=roof,
                                                glass="#2b3a55", defs=defs, pattern=pattern)


# --- small pictures ---------------------------------------------------------------------------

def badge_circle(fill, ring, inner):
    return svg(128, 128, f'<circle cx="64" cy="66" r="58" fill="#00000030"/>'
                         f'<circle cx="64" cy="62" r="58" fill="{fill}" stroke="{ring}" stroke-width="6"/>{inner}')


def star(cx, cy, r, fill, stroke="#00000055"):
    pts = []
    for i in range(10):
        a = -math.pi / 2 + i * math.pi / 5
        rr = r if i % 2 == 0 else r * 0.45
        pts.append(f"{cx + rr * math.cos(a):.1f},{cy + rr * math.sin(a):.1f}")
    return f'<polygon points="{" ".join(pts)}" fill="{fill}" stroke="{stroke}" stroke-width="2"/>'


DIFFICULTIES = [("novice", "#2ecc71"), ("beginner", "#8bc34a"), ("intermediate", "#ffc107"),
                ("expert", "#ff7f27"), ("extreme", "#e53935")]


def difficulty_picture(i):
    """Dropdown picture of difficulty i (1..5): a coloured bar with i stars out of five."""
    name, col = DIFFICULTIES[i - 1]
    stars = "".join(star(48 + k * 56, 48, 22, "#ffffff" if k < i else "#ffffff40", "#00000030") for k in range(5))
    return svg(320, 96, f'<rect x="4" y="8" width="312" height="84" rx="42" fill="#00000030"/>'
                        f'<rect x="4" y="4" width="312" height="84" rx="42" fill="{col}" stroke="#ffffff" stroke-width="4"/>{stars}')


def difficulty_badge(i):
    _, col = DIFFICULTIES[i - 1]
    stars = "".join(star(64 + (k - (i - 1) / 2) * 18, 98, 8, "#ffffff") for k in range(i))
    return badge_circle(col, "#ffffff", text(64, 80, str(i), 60, stroke="#00000040", sw=4) + stars)


def medal(place):
    col, dark = {1: ("#ffd23f", "#b8930f"), 2: ("#d5dbe3", "#8a939e"), 3: ("#e0915a", "#9c5a2c")}[place]
    ribbon = ('<path d="M84 0 L128 100 L172 0 Z" fill="#e63946"/><path d="M108 0 L128 60 L148 0 Z" fill="#2f80ed"/>')
    return svg(256, 256, ribbon + f'<circle cx="128" cy="160" r="86" fill="#00000030"/>'
               f'<circle cx="128" cy="154" r="86" fill="{col}" stroke="{dark}" stroke-width="10"/>'
               f'<circle cx="128" cy="154" r="62" fill="none" stroke="#ffffff80" stroke-width="5"/>'
               + text(128, 186, str(place), 96, "#ffffff", stroke=dark, sw=8))


def cup(place):
    col, dark = {1: ("#ffd23f", "#b8930f"), 2: ("#d5dbe3", "#8a939e"), 3: ("#e0915a", "#9c5a2c")}[place]
    return svg(256, 256,
               f'<path d="M70 40 L186 40 L180 120 Q128 170 76 120 Z" fill="{col}" stroke="{dark}" stroke-width="8"/>'
               f'<path d="M70 56 Q26 56 36 96 Q46 124 80 124" fill="none" stroke="{dark}" stroke-width="10"/>'
               f'<path d="M186 56 Q230 56 220 96 Q210 124 176 124" fill="none" stroke="{dark}" stroke-width="10"/>'
               f'<rect x="114" y="150" width="28" height="40" fill="{col}" stroke="{dark}" stroke-width="6"/>'
               f'<rect x="76" y="188" width="104" height="34" rx="6" fill="#5b3a1e" stroke="#3a2412" stroke-width="6"/>'
               + text(128, 114, str(place), 60, "#ffffff", stroke=dark, sw=6))


def podium(stages):
    steps = [(2, 40, 120, "#d5dbe3"), (1, 176, 170, "#ffd23f"), (3, 312, 90, "#e0915a")]
    body = []
    for n, x, h, c in steps:
        body.append(f'<rect x="{x}" y="{300 - h}" width="160" height="{h}" rx="6" fill="{c}" stroke="#00000040" stroke-width="4"/>'
                    + text(x + 80, 300 - h + 70, str(n), 64, "#ffffff", stroke="#00000055", sw=5))
    if stages:
        # A chequered finish flag on a pole above the winner's step.
        cells = "".join(f'<rect x="{262 + (k % 6) * 14}" y="{30 + (k // 6) * 14}" width="14" height="14" fill="{"#222" if (k + k // 6) % 2 == 0 else "#fff"}"/>'
                        for k in range(24))
        body.append(f'<rect x="256" y="28" width="6" height="104" fill="#555"/>{cells}')
    else:
        body.append(star(256, 70, 44, "#ffd23f", "#b8930f"))
    return svg(512, 320, "".join(body))


def gas_can(scale=1.0):
    return (f'<g transform="scale({scale})"><rect x="30" y="28" width="68" height="84" rx="10" fill="#e63946" stroke="#9d1c27" stroke-width="6"/>'
            '<path d="M72 28 L72 14 L94 14 L94 30" fill="none" stroke="#9d1c27" stroke-width="6"/>'
            '<rect x="42" y="16" width="22" height="12" rx="3" fill="#ffd23f" stroke="#9d1c27" stroke-width="4"/>'
            '<path d="M42 44 L86 96 M86 44 L42 96" stroke="#ffffffc0" stroke-width="7" stroke-linecap="round"/></g>')


def wrench(col="#5f6b7a"):
    return (f'<g transform="rotate(-45 64 64)"><rect x="56" y="30" width="16" height="74" rx="6" fill="{col}"/>'
            f'<circle cx="64" cy="28" r="20" fill="{col}"/><rect x="57" y="4" width="14" height="22" fill="#ffffff00"/>'
            f'<path d="M56 6 L56 24 L72 24 L72 6 Z" fill="#f5a623"/><circle cx="64" cy="104" r="12" fill="{col}"/></g>')


def bolt(col="#ffffff"):
    return f'<path d="M72 12 L36 72 L62 72 L52 116 L92 52 L66 52 Z" fill="{col}" stroke="#00000040" stroke-width="4" stroke-linejoin="round"/>'


def heart(col="#e63946", s=1.0, x=0, y=0):
    return (f'<path transform="translate({x} {y}) scale({s})" d="M64 112 C20 80 8 56 20 34 C32 14 56 18 64 38 C72 18 96 14 108 34 C120 56 108 80 64 112 Z" '
            f'fill="{col}" stroke="#00000040" stroke-width="5"/>')


def cone(down):
    if down:
        return svg(128, 128, '<g transform="rotate(70 64 64)">'
                   '<path d="M64 14 L92 100 L36 100 Z" fill="#ff7f27" stroke="#b35c00" stroke-width="4"/>'
                   '<path d="M52 52 L76 52 L82 70 L46 70 Z" fill="#ffffff"/>'
                   '<rect x="26" y="98" width="76" height="14" rx="4" fill="#ff7f27" stroke="#b35c00" stroke-width="4"/></g>')
    return svg(128, 128, '<ellipse cx="66" cy="112" rx="40" ry="8" fill="#00000030"/>'
               '<path d="M64 10 L94 104 L34 104 Z" fill="#ff7f27" stroke="#b35c00" stroke-width="4" stroke-linejoin="round"/>'
               '<path d="M51 50 L77 50 L84 72 L44 72 Z" fill="#ffffff"/>'
               '<rect x="24" y="100" width="80" height="14" rx="4" fill="#ff7f27" stroke="#b35c00" stroke-width="4"/>')


def man_at_work(down):
    sign = ('<path d="M64 8 L120 108 L8 108 Z" fill="#ffd23f" stroke="#e63946" stroke-width="9" stroke-linejoin="round"/>'
            '<circle cx="56" cy="46" r="8" fill="#222"/>'
            '<path d="M54 56 L44 84 M54 56 L70 70 L78 84 M44 84 L38 98 M54 72 L60 98" stroke="#222" stroke-width="7" stroke-linecap="round" fill="none"/>'
            '<path d="M70 70 L92 58 M86 96 L98 84 L106 96 Z" stroke="#222" stroke-width="6" fill="#222" stroke-linecap="round"/>')
    if down:
        return svg(128, 128, f'<g transform="translate(0 40) scale(1 0.55)">{sign}</g>'
                   '<path d="M16 112 L112 112" stroke="#00000040" stroke-width="6"/>')
    return svg(128, 128, '<ellipse cx="64" cy="114" rx="50" ry="8" fill="#00000030"/>' + sign)


def oil():
    return svg(128, 128, '<path d="M24 64 Q20 30 52 26 Q70 10 92 28 Q120 40 108 70 Q116 100 84 104 Q60 120 40 102 Q14 94 24 64 Z" fill="#1b1b22" opacity="0.92"/>'
               '<ellipse cx="54" cy="52" rx="18" ry="8" fill="#6a5acd" opacity="0.5"/><ellipse cx="80" cy="74" rx="12" ry="5" fill="#2ec4b6" opacity="0.45"/>')


def coin(label="K", size=128):
    s = size / 128
    return svg(size, size, f'<g transform="scale({s})"><circle cx="64" cy="68" r="56" fill="#00000030"/>'
               '<circle cx="64" cy="64" r="56" fill="#ffd23f" stroke="#b8930f" stroke-width="8"/>'
               '<circle cx="64" cy="64" r="40" fill="none" stroke="#fff3b0" stroke-width="5"/>'
               + text(64, 64 + 22 if len(label) == 1 else 82, label, 60 if len(label) == 1 else 48, "#b8930f") + "</g>")


def items():
    """name -> svg of the race items, HUD pieces and small notices."""
    out = {
        "GasCan": svg(128, 128, gas_can()),
        "Fix": badge_circle("#f5a623", "#ffffff", wrench()),
        "Turbo": badge_circle("#2f80ed", "#ffffff", bolt("#ffd23f")),
        "Oil": oil(),
        "trafficcone": cone(False),
        "trafficconedown": cone(True),
        "ManAtWork": man_at_work(False),
        "ManAtWorkDown": man_at_work(True),
        "Coin": coin(),
        "InsertCoin5": coin("5"),
        "GaugeGas": badge_circle("#e63946", "#ffffff", f'<g transform="translate(14 14) scale(0.78)">{gas_can()}</g>'),
        "GaugeHealth": badge_circle("#2ecc71", "#ffffff", heart("#ffffff", 0.8, 13, 14)),
        "GaugeTurbo": badge_circle("#2f80ed", "#ffffff", bolt("#ffffff")),
        "BarSegment": svg(64, 24, '<rect x="2" y="2" width="60" height="20" rx="6" fill="#ffffff"/>'),
        # Menu bar segments in their full colour: the menus tint an empty one black.
        **{f"BarSegment{k}": svg(64, 24, f'<rect x="2" y="2" width="60" height="20" rx="6" fill="{c}"/>'
                                        f'<rect x="6" y="4" width="52" height="6" rx="3" fill="#ffffff" opacity="0.35"/>')
           for k, c in (("Gas", "#ff9f1c"), ("Health", "#2ecc71"), ("Turbo", "#2f80ed"))},
        "Life": svg(64, 64, heart("#e63946", 0.5, 0, 2)),
        "Lock": svg(128, 128, '<path d="M40 60 L40 40 Q40 14 64 14 Q88 14 88 40 L88 60" fill="none" stroke="#8a939e" stroke-width="12"/>'
                    '<rect x="26" y="56" width="76" height="60" rx="10" fill="#ffd23f" stroke="#b8930f" stroke-width="6"/>'
                    '<circle cx="64" cy="82" r="9" fill="#5b3a1e"/><rect x="60" y="84" width="8" height="18" fill="#5b3a1e"/>'),
        "SteerLeft": svg(192, 192, '<circle cx="96" cy="96" r="88" fill="#ffffff" opacity="0.85" stroke="#2b2d33" stroke-width="6"/>'
                         '<path d="M118 44 L62 96 L118 148" fill="none" stroke="#2b2d33" stroke-width="20" stroke-linecap="round" stroke-linejoin="round"/>'),
        "SteerRight": svg(192, 192, '<circle cx="96" cy="96" r="88" fill="#ffffff" opacity="0.85" stroke="#2b2d33" stroke-width="6"/>'
                          '<path d="M74 44 L130 96 L74 148" fill="none" stroke="#2b2d33" stroke-width="20" stroke-linecap="round" stroke-linejoin="round"/>'),
        "Fingerprint": svg(160, 160, "".join(f'<ellipse cx="80" cy="84" rx="{12 + 10 * k}" ry="{16 + 13 * k}" fill="none" stroke="#ffffff" stroke-width="5" opacity="0.9" stroke-dasharray="{40 + 20 * k} 14"/>' for k in range(5))),
        "TurboButton": svg(192, 192, '<circle cx="96" cy="100" r="86" fill="#00000030"/><circle cx="96" cy="96" r="86" fill="#2f80ed" stroke="#ffffff" stroke-width="8"/>'
                           f'<g transform="translate(32 32)">{bolt("#ffd23f")}</g>'),
        "GearUp": svg(160, 160, '<rect x="8" y="8" width="144" height="144" rx="28" fill="#2ecc71" stroke="#ffffff" stroke-width="6"/>'
                      '<path d="M80 34 L122 84 L96 84 L96 124 L64 124 L64 84 L38 84 Z" fill="#ffffff"/>'),
        "GearDown": svg(160, 160, '<rect x="8" y="8" width="144" height="144" rx="28" fill="#e63946" stroke="#ffffff" stroke-width="6"/>'
                        '<path d="M80 126 L122 76 L96 76 L96 36 L64 36 L64 76 L38 76 Z" fill="#ffffff"/>'),
        "Explosion": svg(256, 256, star(128, 128, 120, "#ff7f27", "#e63946") + star(128, 128, 80, "#ffd23f", "#ff7f27")
                         + '<circle cx="128" cy="128" r="30" fill="#ffffff"/>'),
        "Smoke": svg(128, 128, '<circle cx="50" cy="70" r="34" fill="#9aa0a8" opacity="0.8"/><circle cx="80" cy="56" r="30" fill="#b6bbc2" opacity="0.8"/>'
                     '<circle cx="76" cy="86" r="26" fill="#858b93" opacity="0.8"/>'),
        "Spark": svg(32, 32, '<defs><radialGradient id="g"><stop offset="0" stop-color="#ffffff"/><stop offset="1" stop-color="#ffffff" stop-opacity="0"/></radialGradient></defs>'
                     '<circle cx="16" cy="16" r="16" fill="url(#g)"/>'),
        "Confetti": svg(32, 32, '<rect x="6" y="10" width="20" height="12" rx="2" fill="#ffffff"/>'),
        "ProgressTrack": svg(64, 512, '<rect x="22" y="8" width="20" height="496" rx="10" fill="#2b2d33" opacity="0.6" stroke="#ffffff" stroke-width="4"/>'),
        "TurboFlame": svg(64, 128, '<path d="M32 4 Q56 50 44 90 Q40 120 32 124 Q24 120 20 90 Q8 50 32 4 Z" fill="#2f80ed" opacity="0.9"/>'
                          '<path d="M32 30 Q44 64 38 92 Q34 110 32 112 Q30 110 26 92 Q20 64 32 30 Z" fill="#bfe3ff"/>'),
        "EmptyGas": svg(512, 512, '<rect x="16" y="16" width="480" height="480" rx="60" fill="#ffffff" stroke="#e63946" stroke-width="16"/>'
                        f'<g transform="translate(120 100) scale(2.2)">{gas_can()}</g>'
                        '<circle cx="256" cy="256" r="200" fill="none" stroke="#e63946" stroke-width="26"/><path d="M114 398 L398 114" stroke="#e63946" stroke-width="26"/>'),
        "EmptyHealth": svg(512, 512, '<rect x="16" y="16" width="480" height="480" rx="60" fill="#ffffff" stroke="#e63946" stroke-width="16"/>'
                           + heart("#e63946", 2.6, 90, 80)
                           + '<path d="M256 150 L226 240 L276 280 L236 380" fill="none" stroke="#ffffff" stroke-width="18" stroke-linejoin="round"/>'),
    }
    for kind in ("BridgeAlert", "BridgeNarrowAlert"):
        out[kind] = bridge_alert(kind == "BridgeNarrowAlert")
    for i in range(1, 6):
        out[f"d{i}"] = difficulty_badge(i)
        out[DIFFICULTIES[i - 1][0]] = difficulty_picture(i)
    for p, suffix in ((1, "1st"), (2, "2nd"), (3, "3rd")):
        out[f"Medal{suffix}"] = medal(p)
        out[f"Cup{suffix}"] = cup(p)
    for kind in ("Truck", "Bus"):
        out["Traffic" + kind] = long_vehicle(kind)
    for name in ICONS:
        out[name] = icon(name)
    for name, col in (("Button", "#2f80ed"), ("ButtonGreen", "#2ecc71"), ("ButtonRed", "#e63946"), ("ButtonYellow", "#ffb703")):
        out[name] = button(col)
    out["Logo"] = logo()
    out["MenuBackground"] = menu_background()
    out["Podium"] = podium(False)
    out["podiumstages"] = podium(True)
    return out


# --- traffic and menu pieces -------------------------------------------------------------------

def long_vehicle(kind):
    """Opponent traffic longer than a car, seen from above, nose up (128 x 320)."""
    if kind == "Truck":
        body = ('<rect x="14" y="96" width="100" height="216" rx="6" fill="#e9ecef" stroke="#6c757d" stroke-width="5"/>'
                '<line x1="14" y1="150" x2="114" y2="150" stroke="#adb5bd" stroke-width="3"/><line x1="14" y1="204" x2="114" y2="204" stroke="#adb5bd" stroke-width="3"/>'
                '<line x1="14" y1="258" x2="114" y2="258" stroke="#adb5bd" stroke-width="3"/>'
                '<rect x="20" y="10" width="88" height="80" rx="14" fill="#e63946" stroke="#9d1c27" stroke-width="5"/>'
                '<rect x="28" y="22" width="72" height="22" rx="5" fill="#2b3a55"/>')
    else:  # Bus
        body = ('<rect x="14" y="8" width="100" height="304" rx="18" fill="#ffb703" stroke="#b37d00" stroke-width="5"/>'
                '<rect x="24" y="18" width="80" height="28" rx="8" fill="#2b3a55"/>'
                + "".join(f'<rect x="30" y="{y}" width="68" height="26" rx="5" fill="#ffffff" opacity="0.45"/>' for y in range(70, 290, 44)))
    wheels = "".join(f'<rect x="{x}" y="{y}" width="12" height="34" rx="4" fill="#222831"/>' for x in (4, 112) for y in (40, 250))
    return svg(128, 320, '<rect x="16" y="14" width="104" height="304" rx="14" fill="#000" opacity="0.18"/>' + wheels + body)


# Opponents: cars and special cars on the car template (with a few additions drawn over it), and
# trucks of their own, all seen from above with the nose up like the player's car.
TRAFFIC_CARS = {
    "TrafficCar1": ("#c0392b", "#7b241c", "#ffffff00", "#e6766a"),
    "TrafficCar2": ("#16a085", "#0e6655", "#ffffff00", "#48c9b0"),
    "TrafficCar3": ("#7f8c8d", "#4d5656", "#ffffff00", "#aab7b8"),
    "TrafficCar4": ("#d68910", "#9c640c", "#ffffff00", "#f5b041"),
}
TRAFFIC_SPECIAL = ("police", "ambulance", "taxi", "van", "roadster")
TRAFFIC_TRUCKS = ("container", "tanker", "box", "logs", "dumper")


def traffic_car(template, name):
    body, dark, accent, roof = TRAFFIC_CARS[name]
    return string.Template(template).substitute(body=body, dark=dark, accent=accent, roof=roof,
                                                glass="#2b3a55", defs="", pattern="")


def special_car(template, kind):
    """A special car: the car template in its livery plus what makes it special (lights, signs)."""
    extra = ""
    if kind == "police":
        base = string.Template(template).substitute(body="#1f3a93", dark="#0d1b4c", accent="#ffffff", roof="#ffffff",
                                                    glass="#2b3a55", defs="",
                                                    pattern='<rect x="0" y="96" width="100" height="44" fill="#ffffff"/>')
        extra = ('<rect x="30" y="104" width="20" height="10" rx="3" fill="#e63946"/>'
                 '<rect x="50" y="104" width="20" height="10" rx="3" fill="#2f80ed"/>')
    elif kind == "ambulance":
        base = string.Template(template).substitute(body="#f4f6f8", dark="#8a939e", accent="#e63946", roof="#ffffff",
                                                    glass="#2b3a55", defs="", pattern="")
        extra = ('<rect x="42" y="104" width="16" height="36" fill="#e63946"/><rect x="32" y="114" width="36" height="16" fill="#e63946"/>'
                 '<rect x="34" y="90" width="32" height="8" rx="3" fill="#2f80ed"/>')
    elif kind == "taxi":
        base = string.Template(template).substitute(body="#ffd23f", dark="#b8930f", accent="#ffffff00", roof="#ffe37a",
                                                    glass="#2b3a55", defs="",
                                                    pattern="".join(f'<rect x="{x}" y="150" width="10" height="10" fill="#222"/>'
                                                                    for x in range(0, 100, 20)))
        extra = ('<rect x="38" y="108" width="24" height="14" rx="3" fill="#ffffff" stroke="#222" stroke-width="2"/>'
                 + text(50, 119, "TAXI", 8, "#222"))
    elif kind == "van":
        base = string.Template(template).substitute(body="#6c5ce7", dark="#3d2f9c", accent="#ffffff00", roof="#a29bfe",
                                                    glass="#2b3a55", defs="", pattern="")
        extra = '<rect x="26" y="90" width="48" height="92" rx="6" fill="#a29bfe" stroke="#3d2f9c" stroke-width="2"/>'
    else:  # roadster
        base = string.Template(template).substitute(body="#e84393", dark="#a3186a", accent="#ffffff", roof="#2b2d33",
                                                    glass="#2b3a55", defs="", pattern="")
        extra = '<path d="M34 150 Q50 140 66 150 L66 176 L34 176 Z" fill="#2b2d33"/>'
    return base.replace("</svg>", extra + "</svg>")


def truck(kind):
    """A truck seen from above, nose up (128 x 448): the cab, then the load."""
    cab_col, cab_dark = {"container": ("#e63946", "#9d1c27"), "tanker": ("#2f80ed", "#1b4f9c"),
                         "box": ("#2ecc71", "#1d8a4b"), "logs": ("#ff8c1a", "#b35c00"),
                         "dumper": ("#ffd23f", "#b8930f")}[kind]
    wheels = "".join(f'<rect x="{x}" y="{y}" width="12" height="36" rx="4" fill="#222831"/>'
                     for x in (4, 112) for y in (40, 190, 330, 380))
    cab = (f'<rect x="18" y="8" width="92" height="92" rx="16" fill="{cab_col}" stroke="{cab_dark}" stroke-width="5"/>'
           '<rect x="26" y="20" width="76" height="24" rx="6" fill="#2b3a55"/>'
           '<rect x="24" y="10" width="14" height="6" rx="2" fill="#fff6b0"/><rect x="90" y="10" width="14" height="6" rx="2" fill="#fff6b0"/>'
           '<rect x="56" y="100" width="16" height="12" fill="#555"/>')
    y0, y1 = 112, 440
    if kind == "container":
        load = (f'<rect x="12" y="{y0}" width="104" height="{y1 - y0}" rx="4" fill="#c0392b" stroke="#7b241c" stroke-width="5"/>'
                + "".join(f'<line x1="12" y1="{y}" x2="116" y2="{y}" stroke="#7b241c" stroke-width="3"/>' for y in range(y0 + 24, y1, 24)))
    elif kind == "tanker":
        load = (f'<rect x="16" y="{y0}" width="96" height="{y1 - y0}" rx="46" fill="#d5dbe3" stroke="#6e7681" stroke-width="5"/>'
                f'<rect x="56" y="{y0 + 10}" width="16" height="{y1 - y0 - 20}" rx="6" fill="#aab4bf"/>'
                + "".join(f'<circle cx="64" cy="{y}" r="9" fill="#8a939e"/>' for y in (y0 + 70, y0 + 160, y0 + 250)))
    elif kind == "box":
        load = (f'<rect x="12" y="{y0}" width="104" height="{y1 - y0}" rx="6" fill="#f4f6f8" stroke="#8a939e" stroke-width="5"/>'
                f'<rect x="30" y="{y0 + 120}" width="68" height="88" rx="10" fill="#2ecc71"/>'
                + text(64, y0 + 178, "K", 54, "#ffffff"))
    elif kind == "logs":
        load = (f'<rect x="12" y="{y0}" width="104" height="{y1 - y0}" rx="4" fill="#5b3a1e" stroke="#3a2412" stroke-width="5"/>'
                + "".join(f'<rect x="{x}" y="{y0 + 6}" width="18" height="{y1 - y0 - 12}" rx="9" fill="#a0703f" stroke="#6e4622" stroke-width="3"/>'
                          for x in range(18, 106, 20))
                + "".join(f'<rect x="12" y="{y}" width="104" height="8" fill="#333"/>' for y in (y0 + 60, y0 + 260)))
    else:  # dumper
        load = (f'<path d="M12 {y0} L116 {y0} L110 {y1} L18 {y1} Z" fill="#f2c14e" stroke="#9c7418" stroke-width="5"/>'
                f'<ellipse cx="64" cy="{(y0 + y1) // 2}" rx="40" ry="130" fill="#8d6e63"/>'
                + "".join(f'<circle cx="{40 + (k * 37) % 50}" cy="{y0 + 40 + k * 29}" r="7" fill="#6d4c41"/>' for k in range(9)))
    return svg(128, 448, '<rect x="16" y="14" width="104" height="430" rx="14" fill="#000" opacity="0.18"/>' + wheels + load + cab)


def traffic(template):
    """name -> svg of every opponent picture."""
    out = {name: traffic_car(template, name) for name in TRAFFIC_CARS}
    out.update({f"TrafficSpecial{i + 1}": special_car(template, k) for i, k in enumerate(TRAFFIC_SPECIAL)})
    out.update({f"TrafficTruck{i + 1}": truck(k) for i, k in enumerate(TRAFFIC_TRUCKS)})
    return out


ICONS = {
    "IconPlay": '<path d="M48 32 L100 64 L48 96 Z" fill="#fff"/>',
    "IconReplay": '<path d="M92 44 A34 34 0 1 0 98 72" fill="none" stroke="#fff" stroke-width="12" stroke-linecap="round"/><path d="M80 24 L104 44 L76 56 Z" fill="#fff"/>',
    "IconShop": '<path d="M24 74 L24 58 Q26 50 36 48 L52 32 L82 32 L96 48 Q104 50 104 58 L104 74 Z" fill="#fff"/><circle cx="42" cy="78" r="10" fill="#fff"/><circle cx="88" cy="78" r="10" fill="#fff"/>',
    "IconMarket": '<path d="M30 44 L98 44 L90 96 L38 96 Z" fill="#fff"/><path d="M46 44 Q46 22 64 22 Q82 22 82 44" fill="none" stroke="#fff" stroke-width="8"/>',
    "IconOptions": '<circle cx="64" cy="64" r="26" fill="none" stroke="#fff" stroke-width="14"/>' + "".join(
        f'<rect x="58" y="20" width="12" height="20" rx="3" fill="#fff" transform="rotate({a} 64 64)"/>' for a in range(0, 360, 45)),
    "IconLeaderboard": '<rect x="26" y="60" width="22" height="40" fill="#fff"/><rect x="53" y="36" width="22" height="64" fill="#fff"/><rect x="80" y="72" width="22" height="28" fill="#fff"/>',
    "IconFriends": '<circle cx="48" cy="48" r="14" fill="#fff"/><path d="M24 96 Q24 68 48 68 Q72 68 72 96 Z" fill="#fff"/><circle cx="84" cy="52" r="12" fill="#fff" opacity="0.8"/><path d="M72 96 Q72 72 86 72 Q106 72 106 96 Z" fill="#fff" opacity="0.8"/>',
    "IconHome": '<path d="M64 26 L104 62 L92 62 L92 100 L72 100 L72 76 L56 76 L56 100 L36 100 L36 62 L24 62 Z" fill="#fff"/>',
    "IconClose": '<path d="M40 40 L88 88 M88 40 L40 88" stroke="#fff" stroke-width="14" stroke-linecap="round"/>',
    "IconBack": '<path d="M76 30 L42 64 L76 98" fill="none" stroke="#fff" stroke-width="14" stroke-linecap="round" stroke-linejoin="round"/>',
    "IconMusic": '<path d="M52 88 L52 34 L96 26 L96 80" fill="none" stroke="#fff" stroke-width="9"/><circle cx="42" cy="90" r="13" fill="#fff"/><circle cx="86" cy="82" r="13" fill="#fff"/>',
    "IconSound": '<path d="M28 52 L46 52 L70 30 L70 98 L46 76 L28 76 Z" fill="#fff"/><path d="M84 46 Q96 64 84 82 M94 36 Q112 64 94 92" fill="none" stroke="#fff" stroke-width="7" stroke-linecap="round"/>',
    "IconShare": '<circle cx="88" cy="36" r="13" fill="#fff"/><circle cx="40" cy="64" r="13" fill="#fff"/><circle cx="88" cy="92" r="13" fill="#fff"/><path d="M88 36 L40 64 L88 92" fill="none" stroke="#fff" stroke-width="7"/>',
    "IconTutorial": '<text x="64" y="92" font-family="DejaVu Sans" font-size="80" font-weight="bold" text-anchor="middle" fill="#fff">?</text>',
    "IconVideo": '<rect x="22" y="38" width="62" height="52" rx="8" fill="#fff"/><path d="M88 56 L108 42 L108 86 L88 72 Z" fill="#fff"/>',
}


def icon(name, col="#2f80ed"):
    return svg(128, 128, f'<circle cx="64" cy="68" r="60" fill="#00000030"/><circle cx="64" cy="64" r="60" fill="{col}" stroke="#ffffff" stroke-width="6"/>{ICONS[name]}')


def button(col):
    """A plain button face (stretch it; the corners are 32 px)."""
    return svg(256, 96, f'<rect x="4" y="10" width="248" height="82" rx="32" fill="#00000030"/>'
                        f'<rect x="4" y="4" width="248" height="82" rx="32" fill="{col}" stroke="#ffffff" stroke-width="6"/>')


def logo():
    letters = "".join(text(96 + i * 110, 150, ch, 130, c, stroke="#1b1b22", sw=14)
                      for i, (ch, c) in enumerate(zip("KLOV", ("#e63946", "#ffd23f", "#2ecc71", "#2f80ed"))))
    cells = "".join(f'<rect x="{40 + k * 20}" y="{176 + (k % 2) * 14}" width="20" height="14" fill="#1b1b22"/>' for k in range(22))
    return svg(520, 220, f'<rect x="40" y="176" width="440" height="28" fill="#ffffff"/>{cells}{letters}')


def menu_background():
    """A portrait backdrop: a road running up through green hills under a bright sky."""
    r = rng("menu-background")
    hills = "".join(f'<circle cx="{r.uniform(0, 1080):.0f}" cy="{r.uniform(900, 1300):.0f}" r="{r.uniform(200, 360):.0f}" fill="{c}"/>'
                    for c in ("#8fd694", "#7cc86a", "#95d77f", "#6fbf63", "#8fd694", "#7cc86a"))
    clouds = "".join(f'<ellipse cx="{r.uniform(80, 1000):.0f}" cy="{r.uniform(120, 700):.0f}" rx="{r.uniform(90, 160):.0f}" ry="{r.uniform(36, 60):.0f}" fill="#ffffff" opacity="0.85"/>'
                     for _ in range(7))
    trees = []
    for _ in range(26):
        y = r.uniform(1040, 1880)
        half = 40 + (y - 1000) * 0.17 + 60  # keep clear of the road, which widens towards the bottom
        x = r.choice([r.uniform(20, 540 - half), r.uniform(540 + half, 1060)])
        rad = 14 + (y - 1000) * 0.05
        trees.append(f'<circle cx="{x + 6:.0f}" cy="{y + 8:.0f}" r="{rad:.0f}" fill="#000" opacity="0.15"/>'
                     f'<circle cx="{x:.0f}" cy="{y:.0f}" r="{rad:.0f}" fill="#3f9b47" stroke="#2c7436" stroke-width="4"/>')
    trees = "".join(trees)
    road_ = ('<path d="M380 1920 L500 1000 L580 1000 L700 1920 Z" fill="#4b515a"/>'
             + "".join(f'<rect x="{536 - (1920 - y) * 0.004:.0f}" y="{y}" width="{8 + (y - 1000) * 0.012:.0f}" height="{30 + (y - 1000) * 0.05:.0f}" fill="#ffffff"/>'
                       for y in range(1030, 1920, 120)))
    return svg(1080, 1920, '<defs><linearGradient id="sky" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#4fb3ff"/>'
                           '<stop offset="1" stop-color="#bfe6ff"/></linearGradient></defs>'
                           f'<rect width="1080" height="1920" fill="url(#sky)"/>{clouds}{hills}'
                           '<rect y="1000" width="1080" height="920" fill="#7cc86a"/>' + road_ + trees)


def intro_card(page, car_template):
    """Intro pager cards (600 x 900), without words: the road, the world, the podium, the garage."""
    cols = ("#2f80ed", "#2ecc71", "#ffb703", "#8e44ad")
    def car_at(car_id, x, y, scale=1.0):
        inner = car(car_template, car_id).split(">", 1)[1].rsplit("</svg>", 1)[0]
        return f'<g transform="translate({x} {y}) scale({scale * 1.28})">{inner}</g>'
    body = [f'<rect width="600" height="900" rx="40" fill="{cols[page - 1]}"/>',
            '<rect x="24" y="24" width="552" height="852" rx="30" fill="#ffffff" opacity="0.15"/>']
    if page == 1:
        body += [f'<rect x="170" y="60" width="260" height="780" rx="20" fill="{ASPHALT}"/>',
                 '<rect x="296" y="60" width="8" height="780" fill="#ffffff" opacity="0.7"/>',
                 car_at("blue", 236, 520), car_at("red", 180, 180, 0.8)]
    elif page == 2:
        r = rng("intro-flags")
        body += ['<circle cx="300" cy="450" r="210" fill="#ffffff" opacity="0.25"/>']
        body += [star(r.uniform(80, 520), r.uniform(120, 780), r.uniform(14, 26), "#ffffff") for _ in range(12)]
        body += [f'<g transform="translate(150 300)">{medal(1).split(">", 1)[1].rsplit("</svg>", 1)[0]}</g>']
    elif page == 3:
        body += [f'<g transform="translate(44 420)">{podium(True).split(">", 1)[1].rsplit("</svg>", 1)[0]}</g>',
                 f'<g transform="translate(172 120)">{cup(1).split(">", 1)[1].rsplit("</svg>", 1)[0]}</g>']
    else:
        for i, cid in enumerate(("gold", "flame", "rainbow")):
            body.append(car_at(cid, 90 + i * 150, 300, 0.9))
        body.append(f'<g transform="translate(236 640)">{coin().split(">", 1)[1].rsplit("</svg>", 1)[0]}</g>')
    body += [f'<circle cx="{240 + k * 40}" cy="860" r="10" fill="#ffffff" opacity="{1.0 if k == page - 1 else 0.45}"/>' for k in range(4)]
    return svg(600, 900, "".join(body))


# --- headers by language -------------------------------------------------------------------------

LANGUAGES = ("ENG", "ITA", "CZE", "DEU", "ESP", "POR", "FRA", "RUS")
HEADERS = {
    "CarShopHeader": ("#2f80ed", {"ENG": "CAR SHOP", "ITA": "AUTOSALONE", "CZE": "AUTOSALON", "DEU": "AUTOHAUS",
                                  "ESP": "CONCESIONARIO", "POR": "CONCESSIONÁRIA", "FRA": "GARAGE", "RUS": "АВТОСАЛОН"}),
    "MarketHeader": ("#2ecc71", {"ENG": "MARKET", "ITA": "MERCATO", "CZE": "OBCHOD", "DEU": "MARKT",
                                 "ESP": "MERCADO", "POR": "MERCADO", "FRA": "MARCHÉ", "RUS": "МАГАЗИН"}),
}


def header(kind, lang):
    col, texts = HEADERS[kind]
    s = texts[lang]
    size = fit_size(s, 700, 96, 0.7)
    if kind == "MarketHeader":
        deco = f'<g transform="translate(50 30)">{gas_can()}</g>'
    else:  # a car seen from the side
        deco = ('<g transform="translate(36 52)"><path d="M8 70 L8 48 Q10 36 30 34 L58 10 Q66 4 80 4 L132 4 Q146 4 154 14 L176 34 '
                'Q196 36 198 50 L198 70 Z" fill="#ffffff"/><path d="M64 16 L82 16 L82 34 L46 34 Z M92 16 L130 16 L150 34 L92 34 Z" fill="#2b3a55"/>'
                '<circle cx="48" cy="72" r="18" fill="#2b2d33" stroke="#ffffff" stroke-width="5"/>'
                '<circle cx="160" cy="72" r="18" fill="#2b2d33" stroke="#ffffff" stroke-width="5"/></g>')
    return svg(1024, 192, f'<rect x="8" y="16" width="1008" height="168" rx="40" fill="#00000030"/>'
                          f'<rect x="8" y="8" width="1008" height="168" rx="40" fill="{col}" stroke="#ffffff" stroke-width="8"/>'
                          + deco + text(615, 92 + size * 0.36, s, size, "#ffffff", stroke="#00000040", sw=6))


# --- bridges ------------------------------------------------------------------------------------

BRIDGE_H = 384
BRIDGE_STYLE = {"Stone": ("#d8c3a0", "#9c8663"), "Steel": ("#6c8fb0", "#3d5a75"), "Wood": ("#b07a45", "#6e4622")}


def bridge_alert(narrow):
    """The warning before a bridge, across the road: the word painted on the asphalt between two
    yellow signs standing beside the road (512 x 256, the road from x 120 to 392)."""
    word = "NARROW" if narrow else "BRIDGE"
    body = []
    for x in (58, 454):
        body.append(f'<rect x="{x - 4}" y="150" width="8" height="90" fill="#6e7681"/>'
                    f'<g transform="translate({x} 110) rotate(45)"><rect x="-40" y="-40" width="80" height="80" rx="8" '
                    f'fill="#ffd23f" stroke="#222" stroke-width="6"/></g>'
                    f'<path d="M{x - 30} 124 Q{x} 92 {x + 30} 124" fill="none" stroke="#222" stroke-width="7"/>'
                    f'<path d="M{x - 30} 124 L{x + 30} 124" stroke="#222" stroke-width="5"/>')
        if narrow:
            body.append(f'<path d="M{x - 12} 84 L{x - 4} 100 L{x - 4} 136 M{x + 12} 84 L{x + 4} 100 L{x + 4} 136" '
                        f'fill="none" stroke="#222" stroke-width="5"/>')
    body.append(text(256, 150, word, fit_size(word, 250, 72), "#ffffff", extra='opacity="0.85"'))
    body.append('<path d="M236 190 L256 226 L276 190 Z" fill="#ffffff" opacity="0.85"/>')
    return svg(512, 256, "".join(body))


def _water(w, h):
    r = rng("bridge-water")
    body = [f'<rect width="{w}" height="{h}" fill="#3fa9e0"/>']
    for _ in range(24):
        x, y = r.uniform(0, w - 20), r.uniform(6, h - 6)
        body.append(f'<path d="M{x:.0f} {y:.0f} q5 -6 10 0 q5 6 10 0" fill="none" stroke="#ffffff" stroke-width="2.5" opacity="0.7"/>')
    return "".join(body)


def bridge(kind, narrow, cover):
    """A bridge over water, as wide as the road (or one lane for a narrow bridge). The cover picture
    holds only the parapets, drawn above the cars."""
    light, dark = BRIDGE_STYLE[kind]
    x0, x1 = (190, 322) if narrow else (ROAD_L, ROAD_R)
    h = BRIDGE_H
    rails = []
    for x in (x0 - 16, x1):
        rails.append(f'<rect x="{x}" y="0" width="16" height="{h}" fill="{light}" stroke="{dark}" stroke-width="4"/>')
        if kind == "Stone":
            rails += [f'<line x1="{x}" y1="{y}" x2="{x + 16}" y2="{y}" stroke="{dark}" stroke-width="3"/>' for y in range(24, h, 48)]
        elif kind == "Steel":
            rails += [f'<line x1="{x}" y1="{y}" x2="{x + 16}" y2="{y + 32}" stroke="{dark}" stroke-width="3"/>' for y in range(0, h, 32)]
        else:
            rails += [f'<rect x="{x + 4}" y="{y}" width="8" height="8" fill="{dark}"/>' for y in range(12, h, 40)]
    if cover:
        return svg(512, h, "".join(rails))
    body = [_water(512, h)]
    # Shadow of the deck on the water and the piers.
    body.append(f'<rect x="{x0 - 10}" y="0" width="{x1 - x0 + 40}" height="{h}" fill="#000" opacity="0.18"/>')
    if kind == "Steel":
        for x in (x0 - 40, x1 + 16):
            body.append(f'<rect x="{x}" y="0" width="24" height="{h}" fill="none" stroke="{dark}" stroke-width="5"/>'
                        + "".join(f'<line x1="{x}" y1="{y}" x2="{x + 24}" y2="{y + 48}" stroke="{dark}" stroke-width="4"/>' for y in range(0, h, 48)))
    deck = "#a0703f" if kind == "Wood" else ASPHALT
    body.append(f'<rect x="{x0}" y="0" width="{x1 - x0}" height="{h}" fill="{deck}"/>')
    if kind == "Wood":
        body += [f'<line x1="{x0}" y1="{y}" x2="{x1}" y2="{y}" stroke="#6e4622" stroke-width="3"/>' for y in range(0, h, 24)]
    if narrow:
        body.append(f'<rect x="{x0 + 6}" y="0" width="5" height="{h}" fill="#f5f5f5"/><rect x="{x1 - 11}" y="0" width="5" height="{h}" fill="#f5f5f5"/>')
        for y in (0, h - 24):
            body += [f'<rect x="{x}" y="{y}" width="16" height="24" fill="{"#e63946" if (x // 16) % 2 else "#ffffff"}"/>' for x in range(x0, x1, 16)]
    else:
        body.append(f'<rect x="{ROAD_L + 6}" y="0" width="6" height="{h}" fill="#f5f5f5"/><rect x="{ROAD_R - 12}" y="0" width="6" height="{h}" fill="#f5f5f5"/>')
        for lx in LANES:
            body += [f'<rect x="{lx - 3}" y="{y}" width="6" height="64" fill="#f5f5f5"/>' for y in range(32, h, 128)]
    return svg(512, h, "".join(body + rails))


def curve_edge(side):
    """The soft shoulder of a curve: a striped kerb (for the edge triggers' objects)."""
    cells = "".join(f'<rect x="0" y="{y}" width="48" height="32" fill="{"#e63946" if (y // 32) % 2 else "#ffffff"}"/>' for y in range(0, 512, 32))
    return svg(48, 512, cells + f'<rect x="{0 if side == "Left" else 40}" y="0" width="8" height="512" fill="#00000040"/>')


# --- skylines -----------------------------------------------------------------------------------

LEVEL_PALETTE = {1: ("#f4a261", "#e76f51"), 2: ("#2a9d8f", "#264653"), 3: ("#e9c46a", "#b08968"),
                 4: ("#e63946", "#457b9d"), 5: ("#d4a373", "#bc6c25"), 6: ("#8d99ae", "#2b2d42"),
                 7: ("#f28482", "#84a59d"), 8: ("#48cae4", "#0077b6"), 9: ("#90be6d", "#277da1"),
                 10: ("#74c0fc", "#4263eb")}


def landmark(level, x, base):
    """A building typical of the level's region, standing on `base`."""
    l, d = LEVEL_PALETTE[level]
    if level in (1, 7):   # dome and bell tower
        return (f'<rect x="{x}" y="{base - 110}" width="26" height="110" fill="{d}"/><path d="M{x} {base - 110} L{x + 13} {base - 140} L{x + 26} {base - 110} Z" fill="{d}"/>'
                f'<rect x="{x + 34}" y="{base - 60}" width="80" height="60" fill="{l}"/><path d="M{x + 40} {base - 60} A34 34 0 0 1 {x + 108} {base - 60} Z" fill="{d}"/>')
    if level in (3, 5):   # minaret and dome
        return (f'<rect x="{x}" y="{base - 150}" width="16" height="150" fill="{d}"/><circle cx="{x + 8}" cy="{base - 152}" r="9" fill="{d}"/>'
                f'<rect x="{x + 24}" y="{base - 56}" width="74" height="56" fill="{l}"/><path d="M{x + 26} {base - 56} Q{x + 61} {base - 120} {x + 96} {base - 56} Z" fill="{d}"/>')
    if level == 4:        # pagoda
        tiers = "".join(f'<path d="M{x - 10 + k * 8} {base - 30 - k * 34} L{x + 110 - k * 8} {base - 30 - k * 34} L{x + 90 - k * 8} {base - 46 - k * 34} L{x + 10 + k * 8} {base - 46 - k * 34} Z" fill="{d}"/>'
                        f'<rect x="{x + 14 + k * 8}" y="{base - 30 - k * 34}" width="{72 - k * 16}" height="30" fill="{l}"/>' for k in range(4))
        return tiers
    if level in (6, 8, 10):  # spire / tower / obelisk
        return (f'<rect x="{x + 40}" y="{base - 180}" width="14" height="180" fill="{d}"/><ellipse cx="{x + 47}" cy="{base - 130}" rx="20" ry="10" fill="{d}"/>'
                f'<path d="M{x + 40} {base - 180} L{x + 47} {base - 210} L{x + 54} {base - 180} Z" fill="{d}"/>')
    # twin towers
    return "".join(f'<rect x="{x + o}" y="{base - 170}" width="30" height="170" rx="6" fill="{d}"/><path d="M{x + o} {base - 170} L{x + o + 15} {base - 200} L{x + o + 30} {base - 170} Z" fill="{d}"/>'
                   for o in (0, 54)) + f'<rect x="{x + 30}" y="{base - 110}" width="24" height="8" fill="{d}"/>'


def skyline(level, town, start):
    l, d = LEVEL_PALETTE[level]
    r = rng("skyline", level, town)
    w, h, base = 512, 256, 200
    body = []
    x = 0
    while x < w:
        bw = r.randint(34, 64)
        bh = r.randint(50, 150) if not start else r.randint(30, 90)
        col = r.choice([l, d, "#8d99ae"])
        body.append(f'<rect x="{x}" y="{base - bh}" width="{bw - 4}" height="{bh}" fill="{col}" opacity="0.92"/>')
        for wy in range(base - bh + 10, base - 10, 18):
            for wx in range(x + 6, x + bw - 12, 12):
                if r.random() < 0.6:
                    body.append(f'<rect x="{wx}" y="{wy}" width="6" height="8" fill="#fff8dc" opacity="0.8"/>')
        x += bw
    body.append(landmark(level, r.randint(40, 320), base))
    body.append(f'<rect x="0" y="{base}" width="{w}" height="8" fill="{d}"/>')
    if start:
        cells = "".join(f'<rect x="{96 + k * 20}" y="{60 + (k % 2) * 20}" width="20" height="20" fill="#222"/>' for k in range(16))
        body.append(f'<rect x="86" y="50" width="340" height="50" fill="#ffffff" stroke="#222" stroke-width="4"/>{cells}'
                    f'<rect x="80" y="50" width="12" height="160" fill="#555"/><rect x="420" y="50" width="12" height="160" fill="#555"/>'
                    + text(256, 140, "START", 40, "#ffffff", stroke="#222", sw=6))
    size = fit_size(town, 300, 30)
    body.append(f'<rect x="{256 - 170}" y="{base + 12}" width="340" height="42" rx="21" fill="{d}" stroke="#ffffff" stroke-width="4"/>'
                + text(256, base + 33 + size * 0.36, town, size, "#ffffff"))
    return svg(w, h, "".join(body))


# --- storage pictures ------------------------------------------------------------------------------

def end_stage(level, town):
    """The finish banner of a town (a JPEG, opaque)."""
    l, d = LEVEL_PALETTE[level]
    cells = "".join(f'<rect x="{k * 32}" y="{y + (k % 2) * 16}" width="32" height="16" fill="#222"/>'
                    for y in (0, 224) for k in range(16))
    size = fit_size(town.upper(), 460, 64)
    return svg(512, 256, f'<rect width="512" height="256" fill="#ffffff"/>{cells}'
                         f'<rect x="0" y="32" width="512" height="192" fill="{d}"/>'
                         + text(256, 112, "FINISH", 44, "#ffd23f", stroke="#00000060", sw=5)
                         + text(256, 176 + size * 0.2, town.upper(), size, "#ffffff", stroke="#00000060", sw=5))


def level_picture(level, region, flag_uri):
    l, d = LEVEL_PALETTE[level]
    size = fit_size(region, 540, 64, 0.72)
    return svg(640, 640, f'<rect width="640" height="640" fill="{l}"/>'
                         f'<circle cx="320" cy="300" r="260" fill="{d}" opacity="0.25"/>'
                         f'<rect x="150" y="150" width="340" height="255" rx="18" fill="#00000030"/>'
                         f'<image x="140" y="140" width="340" height="255" href="{flag_uri}" preserveAspectRatio="none"/>'
                         f'<rect x="140" y="140" width="340" height="255" rx="4" fill="none" stroke="#ffffff" stroke-width="8"/>'
                         + text(320, 90, f"LEVEL {level}", 60, "#ffffff", stroke=d, sw=8)
                         + text(320, 500, region, size, "#ffffff", stroke=d, sw=8))


def level_map(level, region, stages, done):
    """The route of a level: towns joined by the road, the first `done` stages driven (green), the next
    one highlighted; with done == number of stages the whole level is complete."""
    l, d = LEVEL_PALETTE[level]
    towns = [stages[0]["from"]] + [s["to"] for s in stages]
    n = len(towns)
    r = rng("map", level)
    pts = []
    for i in range(n):
        y = 560 - i * (440 / (n - 1))
        x = 320 + (110 if i % 2 else -110) * (0.75 + 0.25 * r.random())
        pts.append((x, y))
    body = [f'<rect width="640" height="640" fill="#e9f5db"/>',
            f'<path d="M0 0 L640 0 L640 40 Q320 90 0 40 Z" fill="{l}"/>',
            text(320, 36, f"{level}) {region}", fit_size(f"{level}) {region}", 600, 30), "#ffffff", stroke=d, sw=5)]
    for i in range(n - 1):
        (x0, y0), (x1, y1) = pts[i], pts[i + 1]
        col = "#2ecc71" if i < done else ("#ff7f27" if i == done else "#9aa0a8")
        dash = "" if i <= done else ' stroke-dasharray="14 10"'
        body.append(f'<line x1="{x0:.0f}" y1="{y0:.0f}" x2="{x1:.0f}" y2="{y1:.0f}" stroke="{col}" stroke-width="12" stroke-linecap="round"{dash}/>')
    for i, ((x, y), t) in enumerate(zip(pts, towns)):
        reached = i <= done
        body.append(f'<circle cx="{x:.0f}" cy="{y:.0f}" r="16" fill="{"#2ecc71" if reached else "#ffffff"}" stroke="{d}" stroke-width="5"/>')
        anchor = "end" if x < 320 else "start"   # labels outside the route
        tx = x + (26 if anchor == "start" else -26)
        room = (tx - 8) if anchor == "end" else (632 - tx)
        body.append(text(round(tx), round(y + 8), t, fit_size(t, room, 26), "#2b2d33", anchor=anchor))
    if done < len(stages):
        (x0, y0), (x1, y1) = pts[done], pts[done + 1]
        body.append(f'<g transform="translate({(x0 + x1) / 2:.0f} {(y0 + y1) / 2:.0f})"><circle r="26" fill="#ff7f27" stroke="#ffffff" stroke-width="5"/>'
                    + text(0, 12, str(done + 1), 32, "#ffffff") + "</g>")
    else:
        body.append('<g transform="rotate(-12 320 330)"><rect x="120" y="290" width="400" height="80" rx="16" fill="#ffd23f" stroke="#b8930f" stroke-width="6"/>'
                    + star(170, 330, 26, "#ffffff") + star(470, 330, 26, "#ffffff") + text(320, 345, "100%", 48, "#b8930f") + "</g>")
    return svg(640, 640, "".join(body))


TUTORIAL = {
    "ENG": [("STEER", "Touch the left or right side to change lane."),
            ("GEARS AND TURBO", "Shift up for speed, press turbo for a burst."),
            ("PICK UP", "Fuel cans, wrenches and turbo keep you going."),
            ("WATCH OUT", "Oil, cones, men at work, bridges and curves!")],
    "ITA": [("STERZA", "Tocca a sinistra o a destra per cambiare corsia."),
            ("MARCE E TURBO", "Sali di marcia per correre, premi turbo per lo scatto."),
            ("RACCOGLI", "Taniche, chiavi inglesi e turbo ti fanno andare avanti."),
            ("ATTENZIONE", "Olio, coni, lavori in corso, ponti e curve!")],
    "CZE": [("ŘÍZENÍ", "Dotkni se vlevo nebo vpravo a změň pruh."),
            ("RYCHLOSTI A TURBO", "Přeřaď nahoru, turbo dá krátký zátah."),
            ("SBÍREJ", "Kanystry, klíče a turbo tě drží v závodě."),
            ("POZOR", "Olej, kužely, práce na silnici, mosty a zatáčky!")],
    "DEU": [("LENKEN", "Links oder rechts tippen, um die Spur zu wechseln."),
            ("GÄNGE UND TURBO", "Hochschalten für Tempo, Turbo für einen Schub."),
            ("EINSAMMELN", "Kanister, Schraubenschlüssel und Turbo helfen dir."),
            ("ACHTUNG", "Öl, Hütchen, Bauarbeiter, Brücken und Kurven!")],
    "ESP": [("DIRIGE", "Toca a la izquierda o derecha para cambiar de carril."),
            ("MARCHAS Y TURBO", "Sube de marcha para correr, pulsa turbo para acelerar."),
            ("RECOGE", "Bidones, llaves y turbo te mantienen en carrera."),
            ("CUIDADO", "¡Aceite, conos, obras, puentes y curvas!")],
    "POR": [("DIRIJA", "Toque à esquerda ou à direita para mudar de faixa."),
            ("MARCHAS E TURBO", "Suba a marcha para correr, toque no turbo para acelerar."),
            ("APANHE", "Galões, chaves e turbo mantêm você na corrida."),
            ("CUIDADO", "Óleo, cones, obras, pontes e curvas!")],
    "FRA": [("DIRIGE", "Touche à gauche ou à droite pour changer de voie."),
            ("VITESSES ET TURBO", "Monte les rapports, appuie sur turbo pour un coup de boost."),
            ("RAMASSE", "Bidons, clés et turbo te gardent dans la course."),
            ("ATTENTION", "Huile, cônes, travaux, ponts et virages !")],
    "RUS": [("РУЛЬ", "Коснись слева или справа, чтобы сменить полосу."),
            ("ПЕРЕДАЧИ И ТУРБО", "Повышай передачу, турбо даёт рывок."),
            ("СОБИРАЙ", "Канистры, ключи и турбо помогают ехать дальше."),
            ("ОСТОРОЖНО", "Масло, конусы, дорожные работы, мосты и повороты!")],
}


def _wrap_words(s, width_chars):
    lines, cur = [], ""
    for w in s.split():
        if cur and len(cur) + 1 + len(w) > width_chars:
            lines.append(cur)
            cur = w
        else:
            cur = f"{cur} {w}".strip()
    return lines + ([cur] if cur else [])


def tutorial_page(page, lang, car_svg):
    """Tutorial page `page` (1..4) in a language: a picture of the idea and two short lines."""
    title, line = TUTORIAL[lang][page - 1]
    cols = ["#2f80ed", "#8e44ad", "#2ecc71", "#e63946"]
    col = cols[page - 1]
    scene = [f'<rect x="160" y="200" width="400" height="640" rx="30" fill="{ASPHALT}"/>',
             '<rect x="292" y="200" width="8" height="640" fill="#ffffff" opacity="0.7"/><rect x="420" y="200" width="8" height="640" fill="#ffffff" opacity="0.7"/>',
             f'<image x="296" y="560" width="128" height="256" href="{car_svg}"/>']
    if page == 1:
        scene += ['<circle cx="110" cy="700" r="70" fill="#ffffff" opacity="0.9"/><path d="M130 650 L80 700 L130 750" fill="none" stroke="#2b2d33" stroke-width="18" stroke-linecap="round"/>',
                  '<circle cx="610" cy="700" r="70" fill="#ffffff" opacity="0.9"/><path d="M590 650 L640 700 L590 750" fill="none" stroke="#2b2d33" stroke-width="18" stroke-linecap="round"/>']
    elif page == 2:
        scene += ['<rect x="40" y="380" width="110" height="110" rx="22" fill="#2ecc71" stroke="#fff" stroke-width="5"/><path d="M95 400 L130 450 L60 450 Z" fill="#fff"/>',
                  '<rect x="40" y="510" width="110" height="110" rx="22" fill="#e63946" stroke="#fff" stroke-width="5"/><path d="M95 600 L130 550 L60 550 Z" fill="#fff"/>',
                  '<circle cx="620" cy="500" r="70" fill="#2f80ed" stroke="#fff" stroke-width="6"/>'
                  '<path d="M632 446 L596 506 L622 506 L612 550 L652 486 L626 486 Z" fill="#ffd23f"/>']
    elif page == 3:
        scene += [f'<g transform="translate(200 260)">{gas_can()}</g>',
                  f'<g transform="translate(330 380)"><circle cx="64" cy="62" r="58" fill="#f5a623" stroke="#fff" stroke-width="6"/>{wrench()}</g>',
                  f'<g transform="translate(420 250)"><circle cx="64" cy="62" r="58" fill="#2f80ed" stroke="#fff" stroke-width="6"/>{bolt("#ffd23f")}</g>']
    else:
        scene += ['<path d="M190 300 Q220 270 260 290 Q300 280 300 320 Q290 350 250 345 Q200 350 190 300 Z" fill="#1b1b22"/>',
                  '<path d="M400 260 L430 350 L370 350 Z" fill="#ff7f27" stroke="#b35c00" stroke-width="4"/>',
                  '<path d="M470 380 L540 500 L400 500 Z" fill="#ffd23f" stroke="#e63946" stroke-width="9" stroke-linejoin="round"/>',
                  '<circle cx="110" cy="420" r="60" fill="#e63946" stroke="#fff" stroke-width="6"/>' + text(110, 446, "!", 80, "#ffffff")]
    lines = _wrap_words(line, 26)
    body = [f'<rect width="720" height="1280" fill="{col}"/>',
            '<rect x="30" y="30" width="660" height="1220" rx="40" fill="#ffffff" opacity="0.15"/>',
            f'<circle cx="600" cy="110" r="50" fill="#ffffff"/>' + text(600, 130, str(page), 56, col),
            text(310, 140, title, fit_size(title, 440, 64, 0.72), "#ffffff", stroke="#00000040", sw=6)]
    body += scene
    body += [text(360, 960 + i * 64, ln, 44, "#ffffff", weight="bold") for i, ln in enumerate(lines)]
    return svg(720, 1280, "".join(body))


def traffic_names():
    return list(TRAFFIC_CARS) + [f"TrafficSpecial{i + 1}" for i in range(len(TRAFFIC_SPECIAL))] + \
        [f"TrafficTruck{i + 1}" for i in range(len(TRAFFIC_TRUCKS))]
