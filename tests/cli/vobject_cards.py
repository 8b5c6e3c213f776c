# Reads a vCard file with python3-vobject and prints each card's fields on one line, so
# that a test can compare what vobject makes of an export with what was stored:
# UID|FN|family|given|spouse|street|city|region|code|tel|bday|note (line feeds as \n).
import sys

import vobject


def first(card, name, default=""):
    lines = card.contents.get(name.lower(), [])
    return lines[0].value if lines else default


with open(sys.argv[1], encoding="utf-8", newline="") as source:
    for card in vobject.readComponents(source.read()):
        n = first(card, "N", None)
        adr = first(card, "ADR", None)
        spouse = first(card, "RELATED") or first(card, "X-ABRELATEDNAMES")
        fields = [
            first(card, "UID"), first(card, "FN"), n.family if n else "", n.given if n else "", spouse,
            adr.street if adr else "", adr.city if adr else "", adr.region if adr else "", adr.code if adr else "",
            first(card, "TEL"), first(card, "BDAY"), first(card, "NOTE"),
        ]
        print("|".join(str(f).replace("\n", "\\n") for f in fields))
