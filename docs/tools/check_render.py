"""Renders pages of the built site with headless Chromium and checks that each came out whole:
the screenshot is not blank, and the theme's own colours cover part of it (its sidebar and code
backgrounds), which an unstyled page lacks; the rendered DOM holds the page's text. The first page is also
rendered from a copy of the site without the theme's stylesheets, which the check must refuse.
Usage: check_render.py HTML_DIR OUT_DIR PAGE..."""
import os
import shutil
import subprocess
import sys
import tempfile

from PIL import Image

CHROMIUM = "/usr/bin/chromium"
# furo's light-mode sidebar and code-block background, and its brand blue (links, current page).
THEME_BACKGROUND = (0xF8, 0xF9, 0xFB)
THEME_BRAND = (0x29, 0x62, 0xFF)


def chromium(profile, *arguments):
    command = [CHROMIUM, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               f"--user-data-dir={profile}", "--hide-scrollbars", "--window-size=1280,1000",
               "--virtual-time-budget=5000"]
    if os.geteuid() == 0:
        command.append("--no-sandbox")
    return subprocess.run(command + list(arguments), capture_output=True, text=True, timeout=120)


def near(pixel, colour, tolerance=6):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel, colour))


def check(site, out, page):
    url = "file://" + os.path.join(site, page)
    shot = os.path.join(out, page.replace("/", "_").replace(".html", ".png"))
    profile = tempfile.mkdtemp(prefix="quorl-docs-chromium-")
    try:
        chromium(profile, f"--screenshot={shot}", url)
        dom = chromium(profile, "--dump-dom", url).stdout
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    problems = []
    if not os.path.exists(shot):
        return [f"{page}: Chromium wrote no screenshot"]
    image = Image.open(shot).convert("RGB")
    pixels = list(image.getdata())
    colours = len(set(pixels))
    background = sum(near(p, THEME_BACKGROUND, 2) for p in pixels) / len(pixels)
    brand = sum(near(p, THEME_BRAND, 40) for p in pixels)
    inked = sum(sum(p) < 384 for p in pixels) / len(pixels)
    if colours < 16 or inked < 0.005:
        problems.append(f"{page}: the screenshot is blank ({colours} colours, {inked:.1%} dark pixels)")
    if background < 0.05 or brand == 0:
        problems.append(f"{page}: the page looks unstyled (theme background on {background:.1%} of it, "
                        f"{brand} pixels of the theme's blue)")
    if 'class="sidebar-drawer"' not in dom or "Quorl Python" not in dom:
        problems.append(f"{page}: the rendered DOM lacks the theme's sidebar or the site's title")
    print(f"render: {page}: {image.size[0]}x{image.size[1]}, {colours} colours, theme background "
          f"{background:.0%}, {inked:.1%} dark pixels -> {shot}")
    return problems


def unstyled_is_refused(site, out, page):
    """The check itself: the same page without the theme's stylesheets must fail it."""
    copy = tempfile.mkdtemp(prefix="quorl-docs-unstyled-")
    try:
        shutil.copytree(site, copy, dirs_exist_ok=True)
        shutil.rmtree(os.path.join(copy, "_static", "styles"))
        print("render: the same page without the theme's stylesheets, which must be refused:")
        return bool(check(copy, os.path.join(out, "unstyled"), page))
    finally:
        shutil.rmtree(copy, ignore_errors=True)


def main():
    site, out, pages = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3:]
    os.makedirs(os.path.join(out, "unstyled"), exist_ok=True)
    problems = [p for page in pages for p in check(site, out, page)]
    if not unstyled_is_refused(site, out, pages[0]):
        problems.append("the check accepted a page rendered without the theme's stylesheets")
    for problem in problems:
        print(problem)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
