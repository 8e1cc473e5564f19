#!/usr/bin/env python3
"""Adds one message to both catalogues: add-translation.py CONTEXT SOURCE CHINESE.

The English catalogue keeps the source text (an empty translation); the
Chinese one gets CHINESE. A message already present is left as it is.
"""
import sys
from pathlib import Path
from xml.sax.saxutils import escape

context, source, chinese = sys.argv[1:4]
folder = Path(__file__).resolve().parent.parent / "resources" / "language"
for name, translation in (("en.ts", ""), ("cn.ts", chinese)):
    path = folder / name
    text = path.read_text(encoding="utf-8")
    start = text.index(f"<name>{context}</name>")
    end = text.index("</context>", start)
    entry = f"<source>{escape(source)}</source>"
    if entry in text[start:end]:
        continue
    message = (f"    <message>\n        {entry}\n"
               f"        <translation>{escape(translation)}</translation>\n    </message>\n")
    path.write_text(text[:end] + message + text[end:], encoding="utf-8")
