# Draws the app icon (the shapes of icon.svg) into icon-192.png and icon-512.png,
# 4x4 supersampled: python3 draw.py internal/templates/icons
import math, struct, sys, zlib

BLUE = (0x2f, 0x6f, 0xb0); WHITE = (255, 255, 255); PALE = (0xcf, 0xe0, 0xf1)

def in_rrect(x, y, x0, y0, w, h, r):
    if x < x0 or y < y0 or x > x0 + w or y > y0 + h: return False
    cx = min(max(x, x0 + r), x0 + w - r); cy = min(max(y, y0 + r), y0 + h - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r

def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0, min(1, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)

def colour(x, y):  # in 512 units
    c = None
    if in_rrect(x, y, 0, 0, 512, 512, 96): c = BLUE
    else: return None
    if in_rrect(x, y, 96, 120, 320, 296, 28): c = WHITE
    if in_rrect(x, y, 96, 120, 320, 72, 28) or (96 <= x <= 416 and 164 <= y <= 192): c = PALE
    if in_rrect(x, y, 160, 88, 32, 72, 16) or in_rrect(x, y, 320, 88, 32, 72, 16): c = WHITE
    if min(seg_dist(x, y, 176, 300, 228, 352), seg_dist(x, y, 228, 352, 336, 244)) <= 18: c = BLUE
    return c

def png(size, path):
    rows = []
    s = 4
    for j in range(size):
        row = bytearray([0])
        for i in range(size):
            acc = [0, 0, 0, 0]
            for a in range(s):
                for b in range(s):
                    x = (i + (a + 0.5) / s) * 512 / size; y = (j + (b + 0.5) / s) * 512 / size
                    c = colour(x, y)
                    if c:
                        acc[0] += c[0]; acc[1] += c[1]; acc[2] += c[2]; acc[3] += 255
            n = s * s
            alpha = acc[3] / n
            if alpha > 0:
                row += bytes([round(acc[0] * 255 / acc[3]), round(acc[1] * 255 / acc[3]),
                              round(acc[2] * 255 / acc[3]), round(alpha)])
            else:
                row += bytes([0, 0, 0, 0])
        rows.append(bytes(row))
    raw = b"".join(rows)
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    out += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    open(path, "wb").write(out)

for size in (192, 512):
    png(size, f"{sys.argv[1]}/icon-{size}.png")
