// Runs the board image on the emulated RP2040 with this terminal as the USB serial console, as a
// person would use the board plugged in. Emulated time is held to the wall clock.
//
// Usage: node run.js IMAGE.uf2|IMAGE.elf [--flash FILE] [--uart]
//   --flash FILE  keep the flash chip in FILE (read at start when it exists, written at the end),
//                 so the drive lasts from one run to the next; the image is written over its start
//   --uart        the console on UART0 (GPIO 0 and 1) instead of USB; the debug log is there too
// Ctrl-] ends the run. The UART's output (the debug log) goes to standard error.
'use strict';

const fs = require('fs');
const { Board, BoardError, loadImage, FLASH_SIZE } = require('./board.js');

function parse(argv) {
  const opts = { image: null, flash: null, uart: false };
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--flash') opts.flash = argv[++i];
    else if (argv[i] === '--uart') opts.uart = true;
    else if (!opts.image) opts.image = argv[i];
    else throw new BoardError(`unexpected argument ${argv[i]}`);
  }
  if (!opts.image) throw new BoardError('usage: node run.js IMAGE.uf2|IMAGE.elf [--flash FILE] [--uart]');
  return opts;
}

function flashContents(opts) {
  const image = loadImage(opts.image);
  if (!opts.flash || !fs.existsSync(opts.flash)) return image;
  const kept = new Uint8Array(FLASH_SIZE).fill(0xff);
  kept.set(fs.readFileSync(opts.flash).subarray(0, FLASH_SIZE));
  // The image's own bytes (up to its last programmed page) replace what the file held there.
  let end = image.length;
  while (end > 0 && image[end - 1] === 0xff) end--;
  kept.set(image.subarray(0, end));
  return kept;
}

function main() {
  const opts = parse(process.argv.slice(2));
  const board = new Board(flashContents(opts));
  const port = opts.uart ? 'uart' : 'usb';
  let usbSeen = 0;
  let uartSeen = 0;
  const started = process.hrtime.bigint();
  let stopping = false;

  const stop = () => {
    if (stopping) return;
    stopping = true;
    if (process.stdin.isTTY) process.stdin.setRawMode(false);
    if (opts.flash) fs.writeFileSync(opts.flash, board.chip.flash.subarray(0, FLASH_SIZE));
    process.stdout.write('\r\n');
    process.exit(0);
  };

  if (process.stdin.isTTY) process.stdin.setRawMode(true);
  process.stdin.on('data', (data) => {
    if (data.includes(0x1d)) return stop(); // Ctrl-]
    board.send(port, data.toString('latin1'));
  });
  process.stdin.on('end', stop);

  const slice = () => {
    if (stopping) return;
    const wallMs = Number(process.hrtime.bigint() - started) / 1e6;
    try {
      if (board.uptimeMs < wallMs) board.run(() => board.uptimeMs >= wallMs, 20);
    } catch (e) {
      process.stderr.write(`\r\nemulated board stopped: ${e.message}\r\n`);
      return stop();
    }
    const usb = board.usbOutput;
    const uart = board.uartOutput;
    const console = port === 'usb' ? usb.slice(usbSeen) : uart.slice(uartSeen);
    if (console) process.stdout.write(Buffer.from(console, 'latin1'));
    if (port === 'usb' && uart.length > uartSeen) process.stderr.write(Buffer.from(uart.slice(uartSeen), 'latin1'));
    usbSeen = usb.length;
    uartSeen = uart.length;
    setTimeout(slice, board.uptimeMs > wallMs + 5 ? 5 : 0);
  };
  slice();
}

try {
  main();
} catch (e) {
  if (!(e instanceof BoardError)) throw e;
  console.error(e.message);
  process.exit(2);
}
