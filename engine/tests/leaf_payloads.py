"""Writes the decoded payload of every leaf part of an RFC 5322 message into a folder,
one file per part, read with Python's own email package (an oracle independent of the
engine's MIME reader)."""
import email
import email.policy
import pathlib
import sys

message = email.message_from_bytes(pathlib.Path(sys.argv[1]).read_bytes(), policy=email.policy.compat32)
out = pathlib.Path(sys.argv[2])
out.mkdir(parents=True, exist_ok=True)
for index, part in enumerate(message.walk()):
    if not part.is_multipart():
        (out / f"leaf-{index}").write_bytes(part.get_payload(decode=True) or b"")
