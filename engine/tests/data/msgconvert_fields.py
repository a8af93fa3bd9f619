"""Reads a .msg file with msgconvert, an independent reader, and prints its fields as
"key<TAB>hex of the UTF-8 value" lines: subject, from, to, cc, text, html, rtf, and for
each attachment N the keys attachment.N.name, .type and .data, or attachment.N.message.*
for an attached message."""
import email
import email.policy
import email.utils
import os
import subprocess
import sys
import tempfile


def emit(key, value):
    if value is None:
        return
    if isinstance(value, str):
        value = value.encode("utf-8")
    print(f"{key}\t{value.hex()}")


def dump(message, prefix):
    emit(prefix + "subject", message["Subject"] and str(message["Subject"]))
    for field in ("from", "to", "cc"):
        header = message[field]
        if header is None:
            continue
        for n, (name, address) in enumerate(email.utils.getaddresses([str(header)])):
            emit(f"{prefix}{field}.{n}.name", name)
            emit(f"{prefix}{field}.{n}.address", address)
    parts = message.iter_parts() if message.is_multipart() else [message]
    bodies, attachments = [], []
    for part in parts:
        if part.get_content_type() == "multipart/alternative":
            bodies.extend(part.iter_parts())
        elif part.get_content_disposition() == "attachment":
            attachments.append(part)
        else:
            bodies.append(part)
    for part in bodies:
        kind = {"text/plain": "text", "text/html": "html", "application/rtf": "rtf"}.get(part.get_content_type())
        if kind == "rtf":
            emit(prefix + kind, part.get_payload(decode=True))
        elif kind:
            emit(prefix + kind, part.get_content())
    for n, part in enumerate(attachments):
        key = f"{prefix}attachment.{n}."
        if part.get_content_type() == "message/rfc822":
            dump(part.get_payload()[0] if part.is_multipart() else part.get_content(), key + "message.")
        else:
            emit(key + "name", part.get_filename())
            emit(key + "type", part.get_content_type())
            emit(key + "data", part.get_payload(decode=True))


def main():
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "out.eml")
        subprocess.run(["msgconvert", "--outfile", out, sys.argv[1]], check=True, cwd=folder,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(out, "rb") as f:
            dump(email.message_from_binary_file(f, policy=email.policy.default), "")


main()
