"""Road pictures seen from above: landscapes beside a three-lane road, drawn so that every picture
tiles seamlessly from its top edge to its bottom edge (decorations that cross an edge are drawn again
one picture height away)."""
import math

from artkit import rng, svg

W, H = 512, 1024            # road material size
ROAD_L, ROAD_R = 120, 392   # road edges
LANES = (211, 301)          # lane dividers
ASPHALT = "#4b515a"

BASE = {"HILLS": "#7cc86a", "FIELDS": "#a9d46c", "FOREST": "#4f9e4f", "CITY": "#b8bdc6", "COAST": "#f1dc9c",
        "RIVER": "#86cf6f", "DESERT": "#efc677", "SNOW": "#f3f7fb", "JUNGLE": "#2f8f4e", "LAKE": "#4aa3df"}


def side_x(r, margin=8):
    """A random x beside the road, on either side."""
    if r.random() < 0.5:
        return r.uniform(margin, ROAD_L - margin - 6)
    return r.uniform(ROAD_R + margin + 6, W - margin)


def wrap(y, h, draw, height=H):
    """Draws `draw(dy)` at y and again one height away when it crosses an edge."""
    out = [draw(0)]
    if y - h < 0:
        out.append(draw(height))
    if y + h > height:
        out.append(draw(-height))
    return "".join(out)


def tree(x, y, rad, col, dark):
    return wrap(y, rad + 4, lambda d: (
        f'<circle cx="{x + 3:.1f}" cy="{y + d + 4:.1f}" r="{rad:.1f}" fill="#000" opacity="0.15"/>'
        f'<circle cx="{x:.1f}" cy="{y + d:.1f}" r="{rad:.1f}" fill="{col}" stroke="{dark}" stroke-width="2"/>'
        f'<circle cx="{x - rad * 0.3:.1f}" cy="{y + d - rad * 0.3:.1f}" r="{rad * 0.35:.1f}" fill="#ffffff" opacity="0.22"/>'))


def pine(x, y, s, col="#2e7d4f", snow=False):
    def one(d):
        yy = y + d
        tip = "#ffffff" if snow else col
        return (f'<ellipse cx="{x + 4:.1f}" cy="{yy + 5:.1f}" rx="{s:.1f}" ry="{s:.1f}" fill="#000" opacity="0.12"/>'
                f'<polygon points="{x:.1f},{yy - s:.1f} {x + s:.1f},{yy + s * 0.8:.1f} {x - s:.1f},{yy + s * 0.8:.1f}" fill="{col}"/>'
                f'<polygon points="{x:.1f},{yy - s:.1f} {x + s * 0.45:.1f},{yy - s * 0.1:.1f} {x - s * 0.45:.1f},{yy - s * 0.1:.1f}" fill="{tip}" opacity="0.9"/>')
    return wrap(y, s + 6, one)


def palm(x, y, s):
    def one(d):
        yy = y + d
        leaves = "".join(
            f'<ellipse cx="{x + math.cos(a) * s * 0.55:.1f}" cy="{yy + math.sin(a) * s * 0.55:.1f}" rx="{s * 0.55:.1f}" '
            f'ry="{s * 0.18:.1f}" transform="rotate({math.degrees(a):.0f} {x + math.cos(a) * s * 0.55:.1f} '
            f'{yy + math.sin(a) * s * 0.55:.1f})" fill="#3d9b3d" stroke="#2a6e2a" stroke-width="1.5"/>'
            for a in [i * math.pi / 3 + 0.3 for i in range(6)])
        return leaves + f'<circle cx="{x:.1f}" cy="{yy:.1f}" r="{s * 0.14:.1f}" fill="#8a5a2b"/>'
    return wrap(y, s + 4, one)


def rock(x, y, s, col):
    return wrap(y, s + 2, lambda d: f'<ellipse cx="{x:.1f}" cy="{y + d:.1f}" rx="{s:.1f}" ry="{s * 0.7:.1f}" fill="{col}" stroke="#00000033" stroke-width="2"/>')


def waves(x0, x1, r, n, col="#ffffff"):
    out = []
    for _ in range(n):
        x = r.uniform(x0 + 6, x1 - 16)
        y = r.uniform(0, H)
        out.append(wrap(y, 6, lambda d, x=x, y=y: f'<path d="M{x:.1f} {y + d:.1f} q5 -6 10 0 q5 6 10 0" fill="none" stroke="{col}" stroke-width="2.5" opacity="0.7" stroke-linecap="round"/>'))
    return "".join(out)


def water_band(x0, x1, col="#3fa9e0", bank="#e9d9a0", bank_w=6):
    return (f'<rect x="{x0}" y="0" width="{x1 - x0}" height="{H}" fill="{col}"/>'
            f'<rect x="{x0 - bank_w if x0 > 0 else x1}" y="0" width="{bank_w}" height="{H}" fill="{bank}"/>'
            + (f'<rect x="{x1}" y="0" width="{bank_w}" height="{H}" fill="{bank}"/>' if x0 > 0 and x1 < W else ""))


def land(code, key=""):
    """The landscape of a code over the whole picture (the road is drawn over it)."""
    r = rng("land", code, key)
    out = [f'<rect width="{W}" height="{H}" fill="{BASE[code]}"/>']
    if code == "HILLS":
        for _ in range(10):
            x, y, s = side_x(r), r.uniform(0, H), r.uniform(28, 48)
            out.append(wrap(y, s, lambda d, x=x, y=y, s=s: f'<ellipse cx="{x:.1f}" cy="{y + d:.1f}" rx="{s:.1f}" ry="{s * 1.4:.1f}" fill="#95d77f" opacity="0.8"/>'))
        for _ in range(16):
            out.append(tree(side_x(r), r.uniform(0, H), r.uniform(10, 16), "#3f9b47", "#2c7436"))
    elif code == "FIELDS":
        cols = ["#c9e07a", "#e8d46a", "#9fcf63", "#d9b45c"]
        for side in (0, 1):
            x0, x1 = (0, ROAD_L - 8) if side == 0 else (ROAD_R + 8, W)
            y = 0
            i = side
            while y < H:
                h = 256
                out.append(f'<rect x="{x0}" y="{y}" width="{x1 - x0}" height="{h}" fill="{cols[i % 4]}" stroke="#7aa84a" stroke-width="3"/>')
                for fx in range(int(x0) + 8, int(x1) - 4, 12):
                    out.append(f'<line x1="{fx}" y1="{y + 6}" x2="{fx}" y2="{y + h - 6}" stroke="#00000018" stroke-width="3"/>')
                y += h
                i += 1
        for _ in range(4):
            out.append(tree(side_x(r), r.uniform(0, H), 11, "#3f9b47", "#2c7436"))
    elif code == "FOREST":
        for _ in range(46):
            out.append(tree(side_x(r, 2), r.uniform(0, H), r.uniform(11, 19),
                            r.choice(["#3d8f43", "#2f7d3a", "#4ea851"]), "#245f2d"))
    elif code == "CITY":
        for side in (0, 1):
            sx = ROAD_L - 22 if side == 0 else ROAD_R
            out.append(f'<rect x="{sx}" y="0" width="22" height="{H}" fill="#dfe3e8"/>')
            y = 0
            while y < H:
                h = r.choice([96, 128, 160, 128])
                h = min(h, H - y)
                x0, x1 = (6, ROAD_L - 28) if side == 0 else (ROAD_R + 28, W - 6)
                roof = r.choice(["#e76f51", "#f4a261", "#2a9d8f", "#8d99ae", "#e9c46a", "#6d6875"])
                out.append(f'<rect x="{x0}" y="{y + 6}" width="{x1 - x0}" height="{h - 12}" rx="4" fill="{roof}" stroke="#00000040" stroke-width="3"/>'
                           f'<rect x="{x0 + 10}" y="{y + 16}" width="{(x1 - x0) / 3:.0f}" height="{(h - 32) / 2:.0f}" fill="#ffffff" opacity="0.25"/>')
                y += h
            for ly in range(64, H, 256):
                lx = ROAD_L - 12 if side == 0 else ROAD_R + 12
                out.append(f'<circle cx="{lx}" cy="{ly}" r="5" fill="#ffd166" stroke="#555" stroke-width="2"/>')
    elif code == "COAST":
        out.append(water_band(0, 62, "#3fa9e0", "#fff1c1", 8))
        out.append(waves(0, 62, r, 12))
        for _ in range(7):
            out.append(palm(r.uniform(ROAD_R + 20, W - 16), r.uniform(0, H), r.uniform(16, 22)))
        for _ in range(5):
            out.append(rock(r.uniform(70, ROAD_L - 12), r.uniform(0, H), 6, "#d8c68c"))
    elif code == "RIVER":
        out.append(water_band(10, 66, "#47a8e5", "#cbe8a0", 6))
        out.append(waves(10, 66, r, 10))
        for _ in range(14):
            out.append(tree(r.uniform(ROAD_R + 18, W - 12), r.uniform(0, H), r.uniform(10, 15), "#3f9b47", "#2c7436"))
        for _ in range(8):
            out.append(tree(r.uniform(76, ROAD_L - 10), r.uniform(0, H), 7, "#5cb85c", "#2c7436"))
    elif code == "DESERT":
        for _ in range(12):
            x, y, s = side_x(r), r.uniform(0, H), r.uniform(24, 40)
            out.append(wrap(y, s, lambda d, x=x, y=y, s=s: f'<path d="M{x - s:.1f} {y + d:.1f} Q{x:.1f} {y + d - s:.1f} {x + s:.1f} {y + d:.1f} Z" fill="#f6d896"/>'))
        for _ in range(8):
            out.append(rock(side_x(r), r.uniform(0, H), r.uniform(5, 9), "#c9955a"))
        for _ in range(6):
            x, y = side_x(r), r.uniform(0, H)
            out.append(wrap(y, 14, lambda d, x=x, y=y: f'<circle cx="{x:.1f}" cy="{y + d:.1f}" r="8" fill="#5a9e4b" stroke="#3c7a34" stroke-width="2"/>'
                            f'<circle cx="{x + 9:.1f}" cy="{y + d + 4:.1f}" r="4.5" fill="#5a9e4b"/>'))
    elif code == "SNOW":
        for _ in range(10):
            x, y, s = side_x(r), r.uniform(0, H), r.uniform(20, 36)
            out.append(wrap(y, s, lambda d, x=x, y=y, s=s: f'<ellipse cx="{x:.1f}" cy="{y + d:.1f}" rx="{s:.1f}" ry="{s * 0.6:.1f}" fill="#dce8f3"/>'))
        for _ in range(22):
            out.append(pine(side_x(r), r.uniform(0, H), r.uniform(12, 18), "#2e7d5b", snow=True))
    elif code == "JUNGLE":
        for _ in range(40):
            out.append(tree(side_x(r, 0), r.uniform(0, H), r.uniform(12, 22),
                            r.choice(["#23874a", "#34a853", "#1b6e3c"]), "#145530"))
        for _ in range(6):
            out.append(palm(side_x(r), r.uniform(0, H), 20))
    elif code == "LAKE":
        out.append(f'<rect x="{ROAD_L - 20}" y="0" width="20" height="{H}" fill="#cfe9a6"/>'
                   f'<rect x="{ROAD_R}" y="0" width="20" height="{H}" fill="#cfe9a6"/>')
        out.append(waves(0, ROAD_L - 20, r, 10) + waves(ROAD_R + 20, W, r, 10))
        for _ in range(3):
            x, y = side_x(r, 20), r.uniform(0, H)
            if ROAD_L - 28 < x < ROAD_R + 28:
                continue
            out.append(wrap(y, 14, lambda d, x=x, y=y: f'<path d="M{x - 7:.1f} {y + d + 12:.1f} L{x:.1f} {y + d - 14:.1f} L{x + 7:.1f} {y + d + 12:.1f} Z" fill="#ffffff" stroke="#8a5a2b" stroke-width="2"/>'))
    return "".join(out)


def road(kerbs=False, dash_offset=0):
    out = [f'<rect x="{ROAD_L}" y="0" width="{ROAD_R - ROAD_L}" height="{H}" fill="{ASPHALT}"/>']
    r = rng("asphalt")
    for _ in range(140):
        x, y = r.uniform(ROAD_L + 4, ROAD_R - 4), r.uniform(0, H)
        out.append(f'<rect x="{x:.0f}" y="{y:.0f}" width="3" height="3" fill="#ffffff" opacity="0.06"/>')
    out.append(f'<rect x="{ROAD_L + 6}" y="0" width="6" height="{H}" fill="#f5f5f5"/>'
               f'<rect x="{ROAD_R - 12}" y="0" width="6" height="{H}" fill="#f5f5f5"/>')
    for lx in LANES:
        for y in range(32 + dash_offset, H + 64, 128):
            out.append(f'<rect x="{lx - 3}" y="{y % H}" width="6" height="64" fill="#f5f5f5"/>')
            if y % H + 64 > H:
                out.append(f'<rect x="{lx - 3}" y="{y % H - H}" width="6" height="64" fill="#f5f5f5"/>')
    if kerbs:
        for y in range(0, H, 64):
            for x in (ROAD_L - 14, ROAD_R):
                out.append(f'<rect x="{x}" y="{y}" width="14" height="32" fill="#e63946"/>'
                           f'<rect x="{x}" y="{y + 32}" width="14" height="32" fill="#ffffff"/>')
    return "".join(out)


def crowd(key):
    r = rng("crowd", key)
    out = []
    for y in range(6, H, 14):
        for x in (ROAD_L - 26, ROAD_R + 22):
            c = r.choice(["#e63946", "#ffd166", "#118ab2", "#06d6a0", "#ffffff", "#8338ec"])
            out.append(f'<circle cx="{x + r.uniform(-3, 3):.1f}" cy="{y}" r="5" fill="{c}" stroke="#333" stroke-width="1.2"/>')
    return "".join(out)


def material(code):
    return svg(W, H, land(code) + road())


def end_material(code):
    return svg(W, H, land(code, "end") + crowd(code) + road(kerbs=True))


def transition(a, b):
    """Landscape `a` in the lower half turning into `b` in the upper half, along a wavy border."""
    pts = " ".join(f"L{x} {512 + 36 * math.sin(x / 512 * 4 * math.pi):.1f}" for x in range(0, W + 1, 32))
    defs = f'<clipPath id="upper"><path d="M0 0 L{W} 0 L{W} 512 {pts} L0 512 Z"/></clipPath>'
    body = land(a) + f'<g clip-path="url(#upper)">{land(b)}</g>' + road()
    return svg(W, H, body, defs)


def curve_picture(direction, code):
    """A bend of the road through landscape `code`: the road leaves the centre towards `direction`
    and comes back, with chevron boards pointing the way on the outer side of the bend."""
    sign = -1 if direction == "Left" else 1
    amp = 96
    def cx(y):
        return W / 2 + sign * amp * math.sin(math.pi * (H - y) / H) ** 2
    pts = [(cx(y), y) for y in range(H, -1, -16)]
    path = "M" + " L".join(f"{x:.1f} {y}" for x, y in pts)
    width = ROAD_R - ROAD_L
    body = [land(code, "curve"),
            f'<path d="{path}" fill="none" stroke="#f5f5f5" stroke-width="{width}"/>',
            f'<path d="{path}" fill="none" stroke="{ASPHALT}" stroke-width="{width - 24}"/>']
    for dx in (LANES[0] - W / 2, LANES[1] - W / 2):
        body.append(f'<path d="{path}" transform="translate({dx:.1f} 0)" fill="none" stroke="#f5f5f5" stroke-width="6" stroke-dasharray="64 64"/>')
    # Chevron boards on the outside of the bend.
    for y in range(300, 760, 70):
        x = cx(y) - sign * (width / 2 + 26)
        d = "M-6 -12 L10 0 L-6 12" if sign > 0 else "M6 -12 L-10 0 L6 12"
        body.append(f'<g transform="translate({x:.1f} {y})"><rect x="-16" y="-16" width="32" height="32" rx="4" fill="#e63946" stroke="#fff" stroke-width="3"/>'
                    f'<path d="{d}" fill="none" stroke="#fff" stroke-width="5" stroke-linejoin="round"/></g>')
    return svg(W, H, "".join(body))
