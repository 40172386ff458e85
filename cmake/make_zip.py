"""Packs the Windows zip from what `cmake --install` puts into a folder: the same bytes from
every build of the same commit. The entries are the files alone, in sorted order, each with one
time stamp (SOURCE_DATE_EPOCH when it is set, else the time of the last commit, else the first
release's) and a mode of 644 or 755, and no extra fields: no build's time, time zone, umask or
owner reaches the zip.

    make_zip.py --cmake CMAKE --build-dir DIR --source-dir DIR --folder NAME"""

import argparse
import os
import shutil
import subprocess
import time
import zipfile

FIRST_RELEASE = 1797968700  # 2026-12-22 19:45:00 UTC


def source_date(source_dir):
    if os.environ.get("SOURCE_DATE_EPOCH", "").isdigit():
        return int(os.environ["SOURCE_DATE_EPOCH"])
    try:
        done = subprocess.run(["git", "log", "-1", "--format=%ct"], cwd=source_dir,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True)
        return int(done.stdout)
    except (OSError, subprocess.CalledProcessError, ValueError):
        return FIRST_RELEASE


def main():
    parser = argparse.ArgumentParser()
    for option in ["--cmake", "--build-dir", "--source-dir", "--folder"]:
        parser.add_argument(option, required=True)
    args = parser.parse_args()

    staging = os.path.join(args.build_dir, "zip-staging")
    shutil.rmtree(staging, ignore_errors=True)
    subprocess.run([args.cmake, "--install", args.build_dir, "--prefix",
                    os.path.join(staging, args.folder)], check=True, stdout=subprocess.DEVNULL)

    # A zip's times are local times without a zone; these are UTC. The format starts in 1980.
    stamp = max(time.gmtime(source_date(args.source_dir))[:6], (1980, 1, 1, 0, 0, 0))
    names = sorted(os.path.relpath(os.path.join(folder, name), staging)
                   for folder, _, files in os.walk(staging) for name in files)
    zip_path = os.path.join(args.build_dir, args.folder + ".zip")
    with zipfile.ZipFile(zip_path, "w") as archive:
        for name in names:
            path = os.path.join(staging, name)
            entry = zipfile.ZipInfo(name.replace(os.sep, "/"), stamp)
            entry.create_system = 3  # the mode bits below are Unix ones
            mode = 0o755 if os.access(path, os.X_OK) else 0o644
            entry.external_attr = (0o100000 | mode) << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as content:
                archive.writestr(entry, content.read(), compresslevel=9)
    print(f"Packed {zip_path}")


if __name__ == "__main__":
    main()
