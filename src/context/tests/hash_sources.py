"""Recomputes the CSP hash sources of web/ without the generator: Python's html.parser
finds the page's inline module script, openssl takes the SHA-256 digests.

Usage: hash_sources.py <web-dir> <asset-path>...  Prints "<path> <hash source>" lines."""
import base64
import html.parser
import subprocess
import sys


class InlineModules(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=False)
        self.scripts = []
        self.current = None

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "script" and "src" not in attrs and (attrs.get("type") or "").strip().lower() == "module":
            self.current = []

    def handle_data(self, data):
        if self.current is not None:
            self.current.append(data)

    def handle_endtag(self, tag):
        if tag == "script" and self.current is not None:
            self.scripts.append("".join(self.current))
            self.current = None


def sha256_source(data):
    digest = subprocess.run(["openssl", "dgst", "-sha256", "-binary"], input=data,
                            capture_output=True, check=True).stdout
    return "'sha256-" + base64.b64encode(digest).decode() + "'"


def main():
    web = sys.argv[1]
    for path in sys.argv[2:]:
        data = open(web + path, "rb").read()
        if path.endswith(".html"):
            # Browsers hash the script after the parser's newline normalisation.
            text = data.decode("utf-8").replace("\r\n", "\n").replace("\r", "\n")
            parser = InlineModules()
            parser.feed(text)
            parser.close()
            assert len(parser.scripts) == 1, parser.scripts
            data = parser.scripts[0].encode("utf-8")
        else:
            data = data.replace(b"\r\n", b"\n")
        print(path, sha256_source(data))


main()
