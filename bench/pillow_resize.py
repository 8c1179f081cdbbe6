"""Pillow's take on Imbrix's job: full decode, nearest neighbour, progressive save at quality 90.
Usage: python3 pillow_resize.py JOB OUTPUT_FOLDER FILE...   (JOB: mp1, p50 or p100)"""
import math
import os
import sys

from PIL import Image

job, out, files = sys.argv[1], sys.argv[2], sys.argv[3:]
for path in files:
    with Image.open(path) as image:
        image.draft(None, None)  # no shrink-on-load: decode at full size like the others
        w, h = image.size
        if job == "mp1":
            f = math.sqrt(w * h / 1e6)
            size = (round(w / f), round(h / f))
        else:
            p = int(job[1:])
            size = (round(w * p / 100), round(h * p / 100))
        image.convert("RGB").resize(size, Image.NEAREST).save(
            os.path.join(out, os.path.basename(path)), quality=90, progressive=True)
