#!/usr/bin/env python3
"""Every relative link between the project's documents leads somewhere: the
file it names exists, and the anchor it names is a heading of that file
(as the renderers make anchors of headings: lower case, punctuation
dropped, spaces as hyphens, a repeated heading numbered).

    check_links.py SOURCE_DIR

Prints each broken link and exits 1 when there is one."""
import glob
import os
import re
import sys

LINK = re.compile(r"\[(?:[^\]\[]|\[[^\]]*\])*\]\(([^)\s]+)\)")


def documents(root):
    found = [os.path.join(root, "README.md")]
    found += sorted(glob.glob(os.path.join(root, "docs", "*.md")))
    found += sorted(glob.glob(os.path.join(root, "*", "README.md")))
    return [f for f in found if os.path.isfile(f)]


def prose_lines(path):
    """The lines outside fenced and indented code blocks, with their numbers
    and inline code taken out."""
    fenced = False
    previous_blank = True
    in_indented = False
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if line.startswith("```"):
                fenced = not fenced
                continue
            if fenced:
                continue
            if line.startswith("    ") and (previous_blank or in_indented) and not line.lstrip().startswith(("-", "|")):
                in_indented = True
                continue
            in_indented = False
            previous_blank = line.strip() == ""
            yield number, re.sub(r"`[^`]*`", lambda m: "`" + m.group(0)[1:-1].replace("](", "]_(") + "`", line)


def anchors(path):
    slugs = set()
    seen = {}
    for _, line in prose_lines(path):
        m = re.match(r"^(#{1,6})\s+(.*?)\s*#*\s*$", line)
        if not m:
            continue
        text = m.group(2).replace("`", "")
        slug = re.sub(r"[^\w\- ]", "", text.lower()).replace(" ", "-")
        if slug in seen:
            seen[slug] += 1
            slugs.add("%s-%d" % (slug, seen[slug]))
        else:
            seen[slug] = 0
            slugs.add(slug)
    return slugs


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else ".")
    broken = 0
    checked = 0
    cache = {}
    for doc in documents(root):
        for number, line in prose_lines(doc):
            for target in LINK.findall(line):
                if re.match(r"^[a-z][a-z0-9+.-]*:", target):
                    continue  # a URL, not a file of the tree
                checked += 1
                name, _, anchor = target.partition("#")
                path = os.path.normpath(os.path.join(os.path.dirname(doc), name)) if name else doc
                where = "%s:%d: %s" % (os.path.relpath(doc, root), number, target)
                if not os.path.exists(path):
                    print("%s: no such file" % where)
                    broken += 1
                    continue
                if anchor:
                    if not path.endswith(".md"):
                        print("%s: an anchor in a file that is not a document" % where)
                        broken += 1
                        continue
                    if path not in cache:
                        cache[path] = anchors(path)
                    if anchor not in cache[path]:
                        print("%s: %s has no heading #%s" % (where, os.path.relpath(path, root), anchor))
                        broken += 1
    print("check_links: %d links checked, %d broken" % (checked, broken))
    return 1 if broken or not checked else 0


if __name__ == "__main__":
    sys.exit(main())
