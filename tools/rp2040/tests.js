// Tests of the board image on the emulated RP2040: each case boots the image from a blank flash (or
// the flash a previous boot left) and talks to it as a person would, through the console on the
// board's USB serial port.
//
// Usage: node tests.js IMAGE.uf2 CASE...   (no CASE: every case; prints "N passed, N failed")
//
// Emulated time is cheap while the chip sleeps and dear while it computes, so the programs typed
// here are small; every wait has a limit in emulated milliseconds.
'use strict';

const { Board, BoardError, loadImage } = require('./board.js');
const massStorage = require('./mass_storage.js');

// The console: the USB serial port once the emulated host has configured the device. An image
// without the USB device keeps its console on the UART.
class Console {
  constructor(board, port) {
    this.board = board;
    this.port = port;
    this.from = 0;
  }

  // Boots to the wait loop after the main program and enters the prompt.
  static boot(board) {
    const waiting = 'Press any key to enter the REPL';
    board.run(() => board.cdcConnected || (!board.usbEnabled && board.uartOutput.includes(waiting)), 5000);
    if (board.usbEnabled && !board.cdcConnected) {
      throw new BoardError(`the USB host could not configure the device; UART:\n${board.uartOutput}`);
    }
    const con = new Console(board, board.cdcConnected ? 'usb' : 'uart');
    // Output before a terminal opened the port is dropped, as on a real board: a key brings the
    // prompt.
    board.run(() => false, 50);
    con.from = con.output.length;
    con.send('\r');
    con.expect('>>> ', 3000);
    return con;
  }

  get output() {
    return this.port === 'usb' ? this.board.usbOutput : this.board.uartOutput;
  }

  send(text) {
    this.board.send(this.port, text);
  }

  // Waits for `text` after what was already matched; returns the output in between.
  expect(text, maxMs = 2000) {
    const start = this.from;
    this.from = this.board.expect(text, { from: start, maxMs, port: this.port });
    return this.output.slice(start, this.from - text.length);
  }

  // Types one line at the prompt and returns what it printed before the next prompt.
  line(code, maxMs = 2000) {
    this.send(code + '\r');
    this.expect(code + '\r\n', maxMs);
    return this.expect('>>> ', maxMs);
  }
}

function assertEqual(actual, expected, what) {
  if (actual !== expected) {
    throw new BoardError(`${what}: expected ${JSON.stringify(expected)}, got ${JSON.stringify(actual)}`);
  }
}

const cases = {
  // The prompt over USB, and Python typed there runs on the chip.
  prompt_runs_python(image) {
    const con = Console.boot(new Board(image()));
    assertEqual(con.line('print(6 * 7)'), '42\r\n', 'print at the prompt');
    assertEqual(con.line('[x * x for x in range(5)]'), '[0, 1, 4, 9, 16]\r\n', 'an expression at the prompt');
    assertEqual(con.line('1 / 0').split('\r\n').slice(-2)[0], 'ZeroDivisionError: division by zero', 'an error at the prompt');
  },

  // A file a program writes is in flash: it is there after the chip is reset with its flash kept.
  file_survives_reset(image) {
    const first = new Board(image());
    let con = Console.boot(first);
    con.line('import os, storage');
    con.line("storage.remount('/', readonly=False)");
    con.line("f = open('/kept.txt', 'w'); f.write('written before the reset'); f.close(); os.sync()");
    const second = new Board(first.chip.flash);
    con = Console.boot(second);
    assertEqual(con.line("print(open('/kept.txt').read())"), 'written before the reset\r\n', 'the file after the reset');
  },

  // Ctrl-C stops a running loop and the prompt comes back.
  ctrl_c_stops_loop(image) {
    const board = new Board(image());
    const con = Console.boot(board);
    con.send('while True:\r    pass\r\r');
    board.run(() => false, 100);
    con.send('\x03');
    const out = con.expect('>>> ', 2000);
    if (!out.includes('KeyboardInterrupt')) throw new BoardError(`no KeyboardInterrupt after Ctrl-C:\n${out}`);
    assertEqual(con.line('print("still here")'), 'still here\r\n', 'the prompt after Ctrl-C');
  },

  // The mass-storage unit answers a bulk-only host: its capacity, and a boot sector that equals
  // what mtools reads from the flash image.
  mass_storage_reads(image) {
    const board = new Board(image());
    Console.boot(board);
    massStorage.checkAgainstFlash(board);
  },
};

function main() {
  const [imagePath, ...names] = process.argv.slice(2);
  if (!imagePath) {
    console.error('usage: node tests.js IMAGE.uf2 [CASE...]');
    process.exit(2);
  }
  const loaded = loadImage(imagePath);
  const image = () => Uint8Array.from(loaded);
  const selected = names.length ? names : Object.keys(cases);
  let passed = 0;
  let failed = 0;
  for (const name of selected) {
    const test = cases[name];
    const started = Date.now();
    try {
      if (!test) throw new BoardError(`no case named ${name}`);
      test(image);
      passed++;
      console.log(`ok ${name} (${Date.now() - started} ms)`);
    } catch (e) {
      failed++;
      console.log(`FAIL ${name}: ${e instanceof BoardError ? e.message : e.stack}`);
    }
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}

if (require.main === module) main();
module.exports = { cases, Console };
