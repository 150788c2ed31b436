"""Checks the internal links of the built site: every relative href and src of every page names a
file of the site, and every #fragment an id on that page; meta refreshes count as links. Also
checks that the pickling refusal's address (a path under the site's base address) leads to the
pickling page. Usage: check_links.py HTML_DIR"""
import html.parser
import os
import re
import sys
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "_ext"))
ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BASE = "https://quorl.example/python/"


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.links, self.ids, self.title, self.refresh = [], set(), "", None
        self._in_title = False

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if "id" in attrs:
            self.ids.add(attrs["id"])
        if tag == "a" and "name" in attrs:
            self.ids.add(attrs["name"])
        for key in ("href", "src"):
            if attrs.get(key):
                self.links.append(attrs[key])
        if tag == "meta" and (attrs.get("http-equiv") or "").lower() == "refresh":
            match = re.search(r"url=(.*)", attrs.get("content", ""), re.I)
            if match:
                self.refresh = match.group(1).strip()
                self.links.append(self.refresh)
        self._in_title = tag == "title"

    def handle_data(self, data):
        if self._in_title:
            self.title += data

    def handle_endtag(self, tag):
        self._in_title = False


def parse(path, cache={}):
    if path not in cache:
        page = Page()
        with open(path, encoding="utf-8") as f:
            page.feed(f.read())
        cache[path] = page
    return cache[path]


def resolve(page_path, link):
    """The file and fragment a relative link names, or None for external and special links."""
    parts = urllib.parse.urlsplit(link)
    if parts.scheme or parts.netloc or link.startswith(("mailto:", "javascript:", "data:")):
        return None
    path = urllib.parse.unquote(parts.path)
    target = os.path.normpath(os.path.join(os.path.dirname(page_path), path)) if path else page_path
    if os.path.isdir(target):
        target = os.path.join(target, "index.html")
    return target, urllib.parse.unquote(parts.fragment)


def pickling_address():
    import quorl_docs
    return quorl_docs.pickling_address()


def main():
    site = os.path.abspath(sys.argv[1])
    problems, links, pages = [], 0, 0
    for folder, _, files in os.walk(site):
        for name in files:
            if not name.endswith(".html"):
                continue
            path = os.path.join(folder, name)
            pages += 1
            for link in parse(path).links:
                resolved = resolve(path, link)
                if resolved is None:
                    continue
                links += 1
                target, fragment = resolved
                where = os.path.relpath(path, site)
                if not target.startswith(site) or not os.path.exists(target):
                    problems.append(f"{where}: {link}: no such file in the site")
                elif fragment and target.endswith(".html") and fragment not in parse(target).ids:
                    problems.append(f"{where}: {link}: no id '{fragment}' on that page")
    address = pickling_address()
    if not address.startswith(BASE):
        problems.append(f"the pickling refusal names {address}, outside {BASE}")
    else:
        page = os.path.join(site, address[len(BASE):].strip("/"), "index.html")
        for _ in range(3):  # follow redirects
            if not os.path.exists(page) or parse(page).refresh is None:
                break
            page = resolve(page, parse(page).refresh)[0]
        if not os.path.exists(page) or parse(page).refresh or not parse(page).title.startswith("Pickling"):
            problems.append(f"the pickling refusal's address {address} does not lead to the pickling page")
    for problem in problems:
        print(problem)
    print(f"links: {links} internal links on {pages} pages; "
          + (f"{len(problems)} broken" if problems else f"all resolve; {address} is the pickling page"))
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
