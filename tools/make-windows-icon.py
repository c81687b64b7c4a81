#!/usr/bin/env python3
"""Makes the Windows program's icon: the packaging's icon squares (the
crescent moon over the spruce in frame 520 of seed 3, packaging/CMakeLists.txt)
drawn by the capture tool, in one .ico file of PNG pictures.

    make-windows-icon.py OUTPUT.ico ASSET_FILE CAPTURE [EMULATOR...]

CAPTURE is the capture tool; EMULATOR, when given, the command that runs it
(wine, for a cross build).
"""
import pathlib
import struct
import subprocess
import sys
import tempfile

#        size  crop (x,y,width,height)  scale
ICONS = [(16, "187,57,16,16", 1),
         (32, "179,49,32,32", 1),
         (48, "171,41,48,48", 1),
         (256, "163,33,64,64", 4)]


def picture(command, assets, crop, scale, folder):
    subprocess.run(command + ["--assets", assets, "--seed", "3", "--frames", "520", "--crop", crop,
                              "--scale", str(scale), "--png", str(folder)],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    return (folder / "frame_520.png").read_bytes()


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    output, assets, capture, emulator = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    with tempfile.TemporaryDirectory() as work:
        pictures = [(size, picture(emulator + [capture], assets, crop, scale, pathlib.Path(work) / str(size)))
                    for size, crop, scale in ICONS]
    # The icon directory, an entry for each picture, then the pictures.
    data = struct.pack("<HHH", 0, 1, len(pictures))
    offset = len(data) + 16 * len(pictures)
    for size, png in pictures:
        side = 0 if size == 256 else size  # 0 stands for 256
        data += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(png), offset)
        offset += len(png)
    for _, png in pictures:
        data += png
    pathlib.Path(output).write_bytes(data)


if __name__ == "__main__":
    main()
