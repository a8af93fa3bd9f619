"""Prints, for each code point Python assigns, its general category and full upper case."""
import sys
import unicodedata

for cp in range(0x110000):
    category = unicodedata.category(chr(cp))
    if category == "Cn":
        continue
    upper = " ".join(f"{ord(u):X}" for u in chr(cp).upper())
    sys.stdout.write(f"{cp:X} {category} {upper}\n")
