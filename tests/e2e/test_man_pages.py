"""The manual pages: both render without a warning from mandoc or groff, pelicove.cfg(5) names every
keyword the configuration reader knows (made from docs/configuration.md, whose keyword table must
list them), and the Markdown-to-roff step keeps texts that roff would otherwise take as requests or
escapes."""

import os
import re
import subprocess
import sys
import tempfile

import harness

BUILD = os.environ.get("PELICOVE_BUILD", "build")
MAN_DIR = os.path.join(BUILD, "man")
PAGES = [os.path.join(MAN_DIR, "pelicove.8"), os.path.join(MAN_DIR, "pelicove.cfg.5")]
MD2MAN = os.path.join(harness.SOURCE, "packaging", "md2man.py")


def run(args, **kwargs):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60,
                          env={**os.environ, "MANWIDTH": "80", "LC_ALL": "C.UTF-8"}, **kwargs)


def lint(page):
    """Every complaint mandoc and groff have about a page, and the page as man shows it."""
    complaints = []
    done = run(["mandoc", "-T", "lint", "-W", "style", page])
    if done.returncode != 0 or done.stdout or done.stderr:
        complaints.append(f"mandoc: {done.stdout.decode()}{done.stderr.decode()}")
    done = run(["groff", "-w", "all", "-man", "-t", "-Tutf8", "-z", page])
    if done.returncode != 0 or done.stderr:
        complaints.append(f"groff: {done.stderr.decode()}")
    done = run(["man", "-l", "-P", "cat", page])
    if done.returncode != 0 or done.stderr:
        complaints.append(f"man: {done.stderr.decode()}")
    return complaints, done.stdout.decode()


def test_pages_lint_clean():
    for page in PAGES:
        assert os.path.exists(page), f"{page} was not built"
        assert os.path.exists(page + ".gz"), f"{page}.gz was not built"
        complaints, shown = lint(page)
        assert not complaints, f"{page}: {complaints}"
        assert shown.startswith(os.path.basename(page).rsplit(".", 1)[0].upper() + "("), shown[:200]
        for section in ("NAME", "SEE ALSO"):
            assert re.search(rf"^{section}$", shown, re.M), f"{page}: no {section}"


def test_every_keyword_is_in_the_page():
    with open(os.path.join(harness.SOURCE, "src", "config", "config_reader.cpp")) as f:
        known = set(re.findall(r'keyword\(line, "([A-Z_]+:?)"\)', f.read()))
    assert len(known) > 20, f"found only {sorted(known)}: has the reader changed its form?"
    with open(os.path.join(harness.SOURCE, "docs", "configuration.md")) as f:
        documented = set(re.findall(r"^\| `([A-Z_]+:?)` \|", f.read(), re.M))
    assert known == documented, \
        f"reader only: {sorted(known - documented)}; docs only: {sorted(documented - known)}"
    shown = run(["man", "-l", "-P", "cat", os.path.join(MAN_DIR, "pelicove.cfg.5")]).stdout.decode()
    missing = [k for k in known if not re.search(rf"^ +{re.escape(k)}(\s|$)", shown, re.M)]
    assert not missing, f"not a tag in pelicove.cfg(5): {missing}"


TRICKY = r"""# tricky(1)

Text that names the start directory C:\FILES and `START:C:\FILES`, the option `--check`.
...a line that begins with dots, and
'one with a quote.

## Lists and tables

- An item that goes on
  over two lines, with *italics* and **bold**.
  - a nested item: `\fB` is not a font change
- 1. is text here.

| key | form | meaning |
|---|---|---|
| `.DOT:` | *number* | starts with a dot |
| `BACK:` | `C:\` | a backslash at the end |

```
.TH NOT A MACRO
C:\> dir
```
"""


def test_roff_control_texts_survive():
    work = tempfile.mkdtemp(prefix="pelicove-man-")
    source = os.path.join(work, "tricky.md")
    page = os.path.join(work, "tricky.1")
    with open(source, "w") as f:
        f.write(TRICKY)
    done = subprocess.run([sys.executable, MD2MAN, "--name", "tricky", "--section", "1",
                           "--summary", "a page of texts roff would misread", source, page], timeout=60)
    assert done.returncode == 0
    complaints, shown = lint(page)
    assert not complaints, complaints
    flat = " ".join(shown.split())
    for text in ["C:\\FILES and START:C:\\FILES, the option --check.", "...a line that begins with dots",
                 "'one with a quote.", "An item that goes on over two lines, with italics and bold.",
                 "a nested item: \\fB is not a font change", ".DOT: form: number. starts with a dot",
                 "BACK: form: C:\\. a backslash at the end", ".TH NOT A MACRO C:\\> dir"]:
        assert text in flat, f"{text!r} not in {flat!r}"


if __name__ == "__main__":
    harness.run([test_pages_lint_clean, test_every_keyword_is_in_the_page, test_roff_control_texts_survive])
