// Checks the board image as the chip and a person's computer see it: the boot loader's CRC,
// recomputed here independently of the build's own tool, and the UF2 file, decoded with the `uf2`
// package, which must carry exactly the image's bytes for the RP2040 family.
//
// Usage: node check_image.js IMAGE.bin IMAGE.uf2 [FOLDER...]
// Each FOLDER (the source and build folders) must not be named in the image: paths in it are
// relative, so images built in different places are the same.
'use strict';

const fs = require('fs');
const uf2 = require('uf2');
const { bootRomCrc } = require('./board.js');

function check(binPath, uf2Path, folders = []) {
  const problems = [];
  const image = fs.readFileSync(binPath);
  for (const folder of folders) {
    if (image.includes(Buffer.from(folder))) problems.push(`the image names the folder ${folder}`);
  }
  const stored = image.readUInt32LE(252);
  const crc = bootRomCrc(image.subarray(0, 252));
  if (crc !== stored) problems.push(`boot loader CRC is 0x${stored.toString(16)}, the boot ROM computes 0x${crc.toString(16)}`);
  if (image.readUInt32LE(256) >>> 28 !== 2) problems.push('no stack pointer in RAM at the vector table (0x10000100)');

  const file = fs.readFileSync(uf2Path);
  if (file.length % uf2.blockSize) problems.push(`${uf2Path} is not whole UF2 blocks`);
  const rebuilt = Buffer.alloc(image.length);
  const total = file.length / uf2.blockSize;
  let covered = 0;
  for (let n = 0; n < total; n++) {
    const block = uf2.decodeBlock(file.subarray(n * uf2.blockSize, (n + 1) * uf2.blockSize));
    if (block.blockNumber !== n || block.totalBlocks !== total) problems.push(`block ${n} is numbered ${block.blockNumber} of ${block.totalBlocks}`);
    if (!(block.flags & uf2.UF2Flags.familyIDPresent) || block.boardFamily !== uf2.uf2Families.find((f) => f.shortName === 'RP2040').id) {
      problems.push(`block ${n} is not for the RP2040 family`);
    }
    const offset = block.flashAddress - 0x10000000;
    if (offset % 256 || block.payload.length !== 256) problems.push(`block ${n} does not carry one 256-byte flash page`);
    const piece = block.payload.subarray(0, Math.max(0, Math.min(256, image.length - offset)));
    Buffer.from(piece).copy(rebuilt, offset);
    covered += piece.length;
  }
  if (covered !== image.length || !rebuilt.equals(image)) problems.push(`${uf2Path} does not carry the image's bytes`);
  return problems;
}

if (require.main === module) {
  if (process.argv.length < 4) {
    console.error('usage: node check_image.js IMAGE.bin IMAGE.uf2 [FOLDER...]');
    process.exit(2);
  }
  const problems = check(process.argv[2], process.argv[3], process.argv.slice(4));
  for (const p of problems.slice(0, 10)) console.log(p);
  console.log(problems.length ? 'image check failed' : 'image check passed: boot loader CRC, UF2 and relative paths');
  process.exit(problems.length ? 1 : 0);
}
module.exports = { check };
