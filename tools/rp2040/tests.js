// Tests of the board image on the emulated RP2040: each case boots the image from a blank flash (or
// the flash a previous boot left) and talks to it as a person would, through the console on the
// board's USB serial port.
//
// Usage: node tests.js IMAGE.uf2 CASE...   (no CASE: every case; prints "N passed, N failed")
//
// Emulated time is cheap while the chip sleeps and dear while it computes, so the programs typed
// here are small; every wait has a limit in emulated milliseconds.
'use strict';

const { Board, BoardError, loadImage, loadSymbols } = require('./board.js');
const massStorage = require('./mass_storage.js');
const { GPIOPinState } = require('rp2040js');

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

// A case that cannot run on this image (a part it needs is not built in).
class Skip extends Error {}

function assertEqual(actual, expected, what) {
  if (actual !== expected) {
    throw new BoardError(`${what}: expected ${JSON.stringify(expected)}, got ${JSON.stringify(actual)}`);
  }
}

// The background queue as the main thread leaves it between runs: every record that counts as
// queued (a previous record, or the head) must be in the list from the head, linked both ways,
// and the tail must be its last record. A record that counts as queued but is not in the list is
// never queued again.
function checkQueue(board, symbols) {
  const word = (address) => board.chip.readUint32(address) >>> 0;
  const head = symbols.get('background_callback_head');
  const tail = symbols.get('_ZL13callback_tail');
  if (!head || !tail) throw new BoardError('the queue is not in the image');
  const NEXT = 8;
  const PREV = 12;
  const listed = [];
  for (let r = word(head.start), prev = 0; r; prev = r, r = word(r + NEXT)) {
    if (listed.length > 64 || listed.includes(r)) throw new BoardError('the background queue loops');
    if (word(r + PREV) !== prev) throw new BoardError(`queue record 0x${r.toString(16)} links back to the wrong record`);
    listed.push(r);
  }
  const last = listed.length ? listed[listed.length - 1] : 0;
  if (word(tail.start) !== last) throw new BoardError('the queue tail is not its last record');
  for (const [name, range] of symbols) {
    if (!/_callback$|_background_cb$/.test(name) || range.end - range.start !== 16) continue;
    if (word(range.start + PREV) && !listed.includes(range.start)) {
      throw new BoardError(`${name} counts as queued but is not in the queue: it is lost for good`);
    }
  }
}

const cases = {
  // The prompt over USB, and Python typed there runs on the chip.
  prompt_runs_python(image) {
    const con = Console.boot(new Board(image()));
    assertEqual(con.line('print(6 * 7)'), '42\r\n', 'print at the prompt');
    assertEqual(con.line('[x * x for x in range(5)]'), '[0, 1, 4, 9, 16]\r\n', 'an expression at the prompt');
    assertEqual(con.line('1 / 0').split('\r\n').slice(-2)[0], 'ZeroDivisionError: division by zero', 'an error at the prompt');
    // The start-up report names the flash chip's unique id.
    const report = con.line("print(open('/boot_out.txt').read())");
    if (!report.includes('UID:5155494C4C4F4E21\r\n')) throw new BoardError(`boot_out.txt lacks the chip's id:\n${report}`);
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

  // A pin written from Python is driven on the chip, and a level the harness drives on a pin is
  // what Python reads.
  gpio_from_python(image) {
    const board = new Board(image());
    const con = Console.boot(board);
    con.line("exec('try:\\n import board, digitalio\\n have = True\\nexcept ImportError:\\n have = False')");
    if (con.line('print(have)') !== 'True\r\n') throw new Skip('the image has no digitalio');
    const pin = (n) => board.chip.gpio[n];
    con.line('out = digitalio.DigitalInOut(board.GP15); out.switch_to_output(value=True)');
    assertEqual(pin(15).value, GPIOPinState.High, 'GP15 after value=True');
    con.line('out.value = False');
    assertEqual(pin(15).value, GPIOPinState.Low, 'GP15 after value=False');
    con.line('inp = digitalio.DigitalInOut(board.GP14); inp.switch_to_input()');
    for (const level of [true, false, true]) {
      pin(14).setInputValue(level);
      assertEqual(con.line('print(inp.value)'), level ? 'True\r\n' : 'False\r\n', `GP14 driven ${level ? 'high' : 'low'}`);
    }
  },

  // The 1 ms tick queues background work from its interrupt while the main thread adds to the
  // queue and takes it apart: here the tick is forced into the main thread's queue code, at every
  // instruction in turn where interrupts are open. A record that such an interrupt corrupted would
  // never be queued again, and what a program wrote would stay in the RAM cache instead of
  // reaching the flash a second later.
  tick_queue_from_interrupt(image, paths) {
    const board = new Board(image());
    const con = Console.boot(board);
    con.line('import storage');
    con.line("storage.remount('/', readonly=False)");
    // Whole sectors leave the filesystem's buffer for the drive's cache; the open file keeps the
    // filesystem from syncing, so only the tick's write-back brings them to flash.
    con.line("f = open('/ticked.bin', 'wb'); f.write(b'TICK' * 1024)");
    const symbols = loadSymbols(paths.elf);
    const targets = ['_Z34background_callback_run_all_queuedv', '_Z28background_callback_add_coreP21background_callback_t']
      .map((name) => symbols.get(name))
      .filter(Boolean)
      .map((range) => ({ ...range, runs: 0, step: 0 }));
    if (targets.length !== 2) throw new BoardError('the queue functions are not in the image');
    let forced = 0;
    let seed = 1;
    let broken = null;
    board.probe = (core) => {
      for (const t of targets) {
        if (core.PC === t.start) {
          t.runs++;
          t.step = 0;
          // On entry the queue is between changes: it must be sound.
          if (!broken && core.IPSR === 0) {
            try {
              checkQueue(board, symbols);
            } catch (e) {
              broken = e;
            }
          }
        }
        if (core.PC < t.start || core.PC >= t.end) continue;
        // A tick at one instruction in six, chosen by a fixed pseudo-random sequence.
        seed = (seed * 1103515245 + 12345) >>> 0;
        if ((seed >>> 16) % 6 || core.PM || core.IPSR) return;
        board.clock.tick(1e6); // a millisecond later: the supervisor's tick timer is due
        core.pendingSystick = true;
        core.interruptsUpdated = true;
        forced++;
      }
    };
    // The main thread queues too: each change of the status bar's display setting asks for an
    // update (where the supervisor module is built in).
    con.line("exec('try:\\n import supervisor\\nexcept ImportError:\\n supervisor = None')");
    con.line("_ = [setattr(supervisor.status_bar, 'display', i % 2 == 0) for i in range(200 if supervisor else 0)]", 20000);
    board.run(() => false, 1200);
    board.probe = null;
    if (process.env.QLN_TEST_VERBOSE) console.log(`${forced} ticks forced`);
    if (broken) throw broken;
    checkQueue(board, symbols);
    if (forced < 100) throw new BoardError(`only ${forced} ticks were forced into the queue code`);
    const flash = Buffer.from(board.chip.flash.subarray(0x181000, 0x200000));
    if (!flash.includes(Buffer.from('TICK'.repeat(512)))) {
      throw new BoardError(`the data written is not in flash after ${forced} forced ticks: the write-back was lost`);
    }
  },

  // Sectors the host writes read back at once and are in flash after it synchronizes the cache.
  mass_storage_writes(image) {
    const board = new Board(image());
    const con = Console.boot(board);
    if (con.port !== 'usb') throw new Skip('the image has no USB device');
    const ms = new massStorage.MassStorage(board);
    const { sectors } = ms.readCapacity();
    const lba = sectors - 3; // two sectors at the end of the volume, past every file
    const data = Buffer.alloc(1024);
    for (let i = 0; i < data.length; i++) data[i] = (i * 7 + 3) & 0xff;
    const w = ms.write(lba, data);
    assertEqual(w.status, 0, 'WRITE(10) status');
    assertEqual(w.residue, 0, 'WRITE(10) residue');
    if (!Buffer.from(ms.read(lba, 2)).equals(data)) throw new BoardError('the sectors read back differ');
    assertEqual(ms.synchronize().status, 0, 'SYNCHRONIZE CACHE status');
    // Sector 0 of the unit is its boot record; sector n + 1 is the volume's sector n.
    const at = 0x181000 + (lba - 1) * 512;
    if (!Buffer.from(board.chip.flash.subarray(at, at + 1024)).equals(data)) {
      throw new BoardError('the written sectors are not in flash after the cache was synchronized');
    }
  },

  // The second serial port, enabled in boot.py: bytes the host sends are what Python reads, with
  // Ctrl-C an ordinary byte there, and what Python writes reaches the host.
  data_port(image) {
    const first = new Board(image());
    let con = Console.boot(first);
    if (con.port !== 'usb') throw new Skip('the image has no USB device');
    con.line('import storage');
    con.line("storage.remount('/', readonly=False)");
    con.line("f = open('/boot.py', 'w'); f.write('import usb_cdc\\nusb_cdc.enable(console=True, data=True)\\n'); f.close()");
    const board = new Board(first.chip.flash);
    con = Console.boot(board);
    const data = massStorage.bulkInterfaces(board).filter((i) => i.class === 0x0a)[1];
    if (!data) throw new BoardError('boot.py enabled the data port, but the device has one serial port');
    // The host opens the port: DTR on its communication interface (the one before the data one).
    massStorage.setup(board, [0x21, 0x22, 3, 0, data.interface - 1, 0, 0, 0]);
    let armed = false;
    let received = '';
    const toSend = [];
    const usb = board.chip.usbCtrl;
    const pump = () => {
      if (armed && toSend.length) {
        armed = false;
        usb.endpointReadDone(data.out, Uint8Array.from(toSend.splice(0, 64)));
      }
    };
    board.onEndpointRead = (endpoint) => {
      if (endpoint !== data.out) return false;
      armed = true;
      pump();
      return true;
    };
    board.onEndpointWrite = (endpoint, buffer) => {
      if (endpoint !== data.in) return false;
      received += Buffer.from(buffer).toString('latin1');
      return true;
    };
    armed = board.armedOut.delete(data.out); // armed when the host configured the device
    con.line('import usb_cdc');
    toSend.push(0x01, 0x03, 0x02);
    pump();
    board.run(() => false, 5);
    assertEqual(con.line('print(usb_cdc.data.read(3))'), "b'\\x01\\x03\\x02'\r\n", 'the bytes the host sent');
    con.line("usb_cdc.data.write(b'to the host')");
    board.run(() => received.includes('to the host'), 200);
    assertEqual(received, 'to the host', 'what the host received');
  },

  // A bounded fuzz run of what the host sends: control requests of every kind with random fields,
  // and random packets (some of them command blocks with random commands and lengths) to the
  // mass-storage endpoint. The device must stay up: after the host resets and configures it again,
  // the console answers and the unit reports its capacity.
  usb_fuzz_bounded(image) {
    const board = new Board(image());
    const con = Console.boot(board);
    if (con.port !== 'usb') throw new Skip('the image has no USB device');
    const usb = board.chip.usbCtrl;
    const ms = new massStorage.MassStorage(board);
    const rnd = randomSource(Number(process.env.QLN_FUZZ_SEED || 16));
    const requestTypes = [0x00, 0x80, 0x01, 0x81, 0x02, 0x82, 0x21, 0xa1, 0x20, 0xa0, 0x40, 0xc0];
    const requests = [0, 1, 3, 5, 6, 8, 9, 10, 11, 12, 0x20, 0x21, 0x22, 0xfe, 0xff];
    const opcodes = [0x00, 0x03, 0x12, 0x1a, 0x1b, 0x1e, 0x23, 0x25, 0x28, 0x2a, 0x2f, 0x35, 0x5a, 0x55, 0xa8, 0xff];
    for (let i = 0; i < 400; i++) {
      if (rnd.below(2)) {
        const setup = rnd.bytes(8);
        setup[0] = rnd.below(4) ? rnd.pick(requestTypes) : setup[0];
        setup[1] = rnd.below(4) ? rnd.pick(requests) : setup[1];
        if (setup[1] === 6 && rnd.below(2)) setup[3] = rnd.below(8); // a descriptor type
        if (setup[1] === 5) setup[2] &= 0x7f; // addresses do not matter to the emulated host
        usb.sendSetupPacket(setup);
      } else {
        const packet = rnd.bytes(rnd.below(2) ? 31 : 1 + rnd.below(64));
        if (packet.length === 31 && rnd.below(4)) {
          Buffer.from(packet.buffer).writeUInt32LE(0x43425355, 0);
          Buffer.from(packet.buffer).writeUInt32LE(rnd.below(4) ? rnd.below(4096) : packet[8], 8);
          packet[13] = rnd.below(8) ? 0 : packet[13];
          packet[14] = 1 + rnd.below(16);
          packet[15] = rnd.pick(opcodes);
        }
        ms.sendOut(packet);
      }
      board.run(() => false, 0.3); // the controller holds one setup packet at a time
      ms.inPackets = [];
    }
    board.run(() => false, 600); // any command still waiting for the host gives up
    if (board.uartOutput.includes('HardFault') || board.uartOutput.includes('unexpected exception')) {
      throw new BoardError(`the board faulted:\n${board.uartOutput}`);
    }
    // The host starts over: bus reset, configuration, the console's line state, the unit's reset.
    ms.outQueue = [];
    massStorage.setup(board, [0x00, 9, 1, 0, 0, 0, 0, 0]);
    massStorage.setup(board, [0x21, 0x22, 3, 0, 0, 0, 0, 0]);
    ms.reset();
    const fresh = new Console(board, 'usb');
    fresh.from = board.usbOutput.length;
    fresh.send('\r');
    fresh.expect('>>> ');
    assertEqual(fresh.line('print(6 * 7)'), '42\r\n', 'the console after the fuzz run');
    const { sectors } = ms.readCapacity();
    if (sectors < 1000) throw new BoardError(`READ CAPACITY after the fuzz run: ${sectors} sectors`);
  },

  // The mass-storage unit answers a bulk-only host: its capacity, and a boot sector that equals
  // what mtools reads from the flash image.
  mass_storage_reads(image) {
    const board = new Board(image());
    const con = Console.boot(board);
    if (con.port !== 'usb') throw new Skip('the image has no USB device');
    massStorage.checkAgainstFlash(board);
  },
};

// Pseudo-random numbers from a fixed seed, so that a failing run can be repeated.
function randomSource(seed) {
  let state = seed >>> 0;
  const next = () => {
    state = (Math.imul(state, 1103515245) + 12345) >>> 0;
    return state >>> 8;
  };
  return {
    below: (n) => next() % n,
    pick: (list) => list[next() % list.length],
    bytes: (n) => Uint8Array.from({ length: n }, () => next() & 0xff),
  };
}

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
  let skipped = 0;
  for (const name of selected) {
    const test = cases[name];
    const started = Date.now();
    try {
      if (!test) throw new BoardError(`no case named ${name}`);
      test(image, { uf2: imagePath, elf: imagePath.replace(/\.uf2$/, '.elf') });
      passed++;
      console.log(`ok ${name} (${Date.now() - started} ms)`);
    } catch (e) {
      if (e instanceof Skip) {
        skipped++;
        console.log(`skip ${name}: ${e.message}`);
        continue;
      }
      failed++;
      console.log(`FAIL ${name}: ${e instanceof BoardError ? e.message : e.stack}`);
    }
  }
  console.log(`${passed} passed, ${failed} failed, ${skipped} skipped`);
  // 77: every case was skipped (ctest's SKIP_RETURN_CODE).
  process.exit(failed ? 1 : skipped && !passed ? 77 : 0);
}

if (require.main === module) main();
module.exports = { cases, Console, Skip };
