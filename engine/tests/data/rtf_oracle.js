// Reads a PidTagRtfCompressed stream with two independent npm modules and prints two
// lines of hex: the decompressed RTF (@kenjiuno/decompressrtf) and the HTML that
// rtf-stream-parser de-encapsulates from it.
const fs = require('fs');
const { decompressRTF } = require('@kenjiuno/decompressrtf');
const { deEncapsulateSync } = require('rtf-stream-parser');

const rtf = Buffer.from(decompressRTF(fs.readFileSync(process.argv[2])));
console.log(rtf.toString('hex'));
const html = deEncapsulateSync(rtf, { mode: 'html', decode: (buffer) => buffer.toString('latin1') });
console.log(Buffer.from(String(html.text), 'utf8').toString('hex'));
