#!/usr/bin/env python3
"""Turns one of Pelicove's Markdown documents into a manual page (man(7) roff), so that the page and
the document are one text and cannot drift apart.

    md2man.py --name NAME --section N --summary TEXT [--see-also REF]... [--gzip] IN.md OUT

The document's first-level heading is replaced by the page's NAME section; the text before the
first second-level heading becomes DESCRIPTION (unless the document has a DESCRIPTION heading of its
own). It understands the Markdown these documents use: headings (## and ###), paragraphs, a trailing
backslash for a line break, bulleted and numbered lists (nested by indentation), fenced code blocks,
tables, and inline `code`, **bold**, *italic* and [links](...). A table becomes a tagged list: the
first column is the tag, the middle columns become "heading: value" notes and the last column the
description. The date of the page is taken from SOURCE_DATE_EPOCH when set, else from the document.
"""

import argparse
import datetime
import gzip
import os
import re
import sys


def escape(text):
    """Escapes text for roff: the backslash, and a leading dot or quote that would read as a macro."""
    return text.replace("\\", "\\e")


def escape_code(text):
    return escape(text).replace("-", "\\-")


def non_ascii(text):
    return "".join(c if ord(c) < 128 else f"\\[u{ord(c):04X}]" for c in text)


INLINE = re.compile(r"`([^`]+)`|\*\*([^*]+)\*\*|\*([^*]+)\*|\[([^\]]+)\]\(([^)]+)\)")


def inline(text):
    """Markdown inline markup to roff font changes."""
    out = []
    pos = 0
    for m in INLINE.finditer(text):
        out.append(escape(text[pos:m.start()]))
        code, bold, italic, link_text, _ = m.groups()
        if code is not None:
            out.append("\\fB" + escape_code(code) + "\\fR")
        elif bold is not None:
            # Bold is for commands and options: their hyphens are minus signs, as in code.
            out.append("\\fB" + inline(bold).replace("-", "\\-") + "\\fR")
        elif italic is not None:
            out.append("\\fI" + inline(italic) + "\\fR")
        else:
            out.append(inline(link_text))
        pos = m.end()
    out.append(escape(text[pos:]))
    return non_ascii("".join(out))


def text_lines(text, width=78):
    """Running text as roff input lines of at most width bytes where the words allow, none of them
    beginning with a dot or a quote (which would read as a macro)."""
    lines = []
    current = ""
    for word in text.split():
        if current and len(current) + 1 + len(word) > width:
            lines.append(current)
            current = word
        else:
            current = f"{current} {word}" if current else word
    if current:
        lines.append(current)
    return ["\\&" + line if line.startswith((".", "'")) else line for line in lines]


class Page:
    def __init__(self):
        self.lines = []

    def macro(self, *parts):
        # A paragraph right after a heading is implied by the heading.
        if parts[0] == ".PP" and self.lines and self.lines[-1].startswith((".SH", ".SS")):
            return
        self.lines.append(" ".join(parts))

    def running(self, roff_text):
        self.lines.extend(text_lines(roff_text))

    def text(self, markdown_text):
        for line in markdown_text.split("\n"):
            hard_break = line.endswith("\\")
            if hard_break:
                line = line[:-1]
            if line.strip():
                self.running(inline(line))
            if hard_break:
                self.macro(".br")


def split_row(line):
    cells = line.strip().strip("|").split("|")
    return [c.strip() for c in cells]


LIST_ITEM = re.compile(r"^( *)(?:[-*]|(\d+)\.) +(.*)$")


def convert(markdown, name, section, summary, see_also, date, source):
    page = Page()
    page.macro(".TH", name.upper(), section, f'"{date}"', f'"{source}"', '"Pelicove Manual"')
    page.macro(".SH", "NAME")
    page.lines.append(f"{escape(name)} \\- {inline(summary)}")
    lines = markdown.split("\n")
    has_description = any(re.match(r"^## +DESCRIPTION *$", line, re.I) for line in lines)
    described = False
    i = 0
    list_depth = 0  # open .RS levels of nested lists

    def close_lists():
        nonlocal list_depth
        while list_depth > 0:
            page.macro(".RE")
            list_depth -= 1

    def start_description():
        nonlocal described
        if not described and not has_description:
            page.macro(".SH", "DESCRIPTION")
        described = True

    while i < len(lines):
        line = lines[i]
        stripped = line.strip()
        if not stripped:
            i += 1
            continue
        if line.startswith("# "):
            i += 1
            continue
        heading = re.match(r"^(#{2,3}) +(.*)$", line)
        if heading:
            close_lists()
            described = True
            title = inline(heading.group(2))
            if heading.group(1) == "##":
                page.macro(".SH", f'"{title.upper()}"')
            else:
                page.macro(".SS", f'"{title}"')
            i += 1
            continue
        start_description()
        if stripped.startswith("```"):
            close_lists()
            i += 1
            page.macro(".PP")
            page.macro(".RS", "4")
            page.macro(".EX")
            while i < len(lines) and not lines[i].strip().startswith("```"):
                code = non_ascii(escape_code(lines[i].rstrip()))
                page.lines.append("\\&" + code if code.startswith((".", "'")) or not code else code)
                i += 1
            page.macro(".EE")
            page.macro(".RE")
            i += 1
            continue
        if stripped.startswith("|"):
            close_lists()
            header = split_row(lines[i])
            i += 2  # the header and the |---| line
            while i < len(lines) and lines[i].strip().startswith("|"):
                cells = split_row(lines[i])
                cells += [""] * (len(header) - len(cells))
                page.macro(".TP")
                page.running(inline(cells[0]))
                notes = [f"\\fI{inline(h)}:\\fR {inline(c)}" for h, c in zip(header[1:-1], cells[1:-1]) if c]
                if notes:
                    page.running("; ".join(notes) + ".")
                    if len(header) > 1 and cells[-1]:
                        page.macro(".br")
                if len(header) > 1 and cells[-1]:
                    page.running(inline(cells[-1]))
                i += 1
            continue
        item = LIST_ITEM.match(line)
        if item:
            depth = len(item.group(1)) // 2
            while list_depth < depth:
                page.macro(".RS")
                list_depth += 1
            while list_depth > depth:
                page.macro(".RE")
                list_depth -= 1
            mark = f"{item.group(2)}." if item.group(2) else "\\(bu"
            page.macro(".IP", mark, "4")
            body = [item.group(3)]
            i += 1
            # Continuation lines: indented further than the item's marker, not a new item.
            while i < len(lines) and lines[i].strip() and not LIST_ITEM.match(lines[i]) \
                    and lines[i].startswith(" " * (len(item.group(1)) + 2)):
                body.append(lines[i])
                i += 1
            page.text("\n".join(body))
            continue
        close_lists()
        paragraph = []
        while i < len(lines) and lines[i].strip() and not lines[i].startswith("#") \
                and not lines[i].strip().startswith(("```", "|")) and not LIST_ITEM.match(lines[i]):
            paragraph.append(lines[i])
            i += 1
        page.macro(".PP")
        page.text("\n".join(paragraph))
    close_lists()
    if see_also:
        page.macro(".SH", '"SEE ALSO"')
        refs = []
        for ref in see_also:
            m = re.match(r"^(.+)\((\w+)\)$", ref)
            refs.append(f"\\fB{escape(m.group(1))}\\fR({m.group(2)})" if m else escape(ref))
        page.running(", ".join(refs))
    return "\n".join(page.lines) + "\n"


def page_date(path):
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    stamp = int(epoch) if epoch else int(os.path.getmtime(path))
    return datetime.datetime.fromtimestamp(stamp, datetime.timezone.utc).strftime("%Y-%m-%d")


def main():
    parser = argparse.ArgumentParser(description="Markdown document to manual page")
    parser.add_argument("--name", required=True)
    parser.add_argument("--section", required=True)
    parser.add_argument("--summary", required=True, help="the one line after the name in NAME")
    parser.add_argument("--source", default="Pelicove")
    parser.add_argument("--see-also", action="append", default=[])
    parser.add_argument("--gzip", action="store_true", help="also write OUT.gz, as installed")
    parser.add_argument("input")
    parser.add_argument("output")
    args = parser.parse_args()
    with open(args.input, encoding="utf-8") as f:
        markdown = f.read()
    page = convert(markdown, args.name, args.section, args.summary, args.see_also,
                   page_date(args.input), args.source)
    with open(args.output, "w", encoding="ascii") as f:
        f.write(page)
    if args.gzip:
        # Compressed as gzip -9n would: no name and no time stamp, so that builds are repeatable.
        with open(args.output + ".gz", "wb") as raw:
            with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=raw, mtime=0) as f:
                f.write(page.encode("ascii"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
