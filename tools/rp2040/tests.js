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
const devices = require('./devices.js');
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

  // board.I2C() on GP4 (SDA) and GP5 (SCL) with a register device at 0x48: scan() addresses
  // every address from 0x08 to 0x77 once, in order, and finds only it; a write sets registers, a
  // write-then-read reads them back through a repeated start, a plain read goes on from the
  // device's pointer, and an address nobody answers is OSError 5 with the bus usable after it.
  i2c_register_device(image) {
    const board = new Board(image());
    const con = Console.boot(board);
    busOrSkip(con, 'I2C');
    const dev = devices.i2cRegisterDevice(board, 0x48, 14);
    con.line('i2c = board.I2C(); i2c.try_lock()');
    assertEqual(con.line('print(i2c.scan())'), '[72]\r\n', 'scan()');
    pinFunctions(board, { 4: 3, 5: 3 }, 'I2C');
    const range = Array.from({ length: 0x78 - 8 }, (_, i) => i + 8);
    assertEqual(dev.addressed.join(), range.join(), 'the addresses scan() probed');
    const hz = dev.sclHz();
    if (Math.abs(hz - 100000) > 1000) throw new BoardError(`SCL at ${hz} Hz, not 100 kHz`);
    dev.take();
    const table = [
      ['i2c.writeto(0x48, bytes([3, 0xab, 0xcd]))', '', 'S 48W 03 ab cd P'],
      ['b = bytearray(3); i2c.writeto_then_readfrom(0x48, bytes([2]), b); print(b.hex())', '12abcd\r\n',
        'S 48W 02 Sr 48R <12 <ab <cd nack P'],
      ['i2c.readfrom_into(0x48, b); print(b.hex())', '151617\r\n', 'S 48R <15 <16 <17 nack P'],
      ['i2c.writeto(0x48, bytes([0xf, 1, 2]), start=1); print(dev_regs())', '', 'S 48W 01 02 P'],
      ['try:\r i2c.writeto(0x21, b"x")\rexcept OSError as e:\r print(e.errno)\r', '5\r\n', null],
      ['print(i2c.probe(0x48), i2c.probe(0x49))', 'True False\r\n', null],
      // A data byte the device refuses ends the write with OSError 5 and a stop.
      ['try:\r i2c.writeto(0x48, bytes([0xd, 0x77, 0x88, 0x99]))\rexcept OSError as e:\r print(e.errno)\r', '5\r\n',
        'S 48W 0d 77 88-nack P'],
      // Transfers longer than the controller's 16-entry FIFOs.
      ['i2c.writeto(0x48, bytes([0] + list(range(0x40, 0x4e))))', '', `S 48W 00 ${Array.from({ length: 14 }, (_, i) => (0x40 + i).toString(16)).join(' ')} P`],
      ['b = bytearray(20); i2c.writeto_then_readfrom(0x48, bytes([4]), b); print(b.hex())',
        '4445464748494a4b4c4d1e1f4041424344454647\r\n', null],
    ];
    for (const [code, printed, bus] of table) {
      const line = code.replace('; print(dev_regs())', '');
      const out = line.endsWith('\r') ? block(con, line) : con.line(line);
      assertEqual(out, printed, line);
      const seen = dev.take();
      if (bus !== null) assertEqual(seen, bus, `the bus during ${line}`);
    }
    assertEqual(Buffer.from(dev.regs).toString('hex'), '404142434445464748494a4b4c4d1e1f', 'the registers written');
  },

  // board.SPI0() on GP18 (SCK), GP19 (MOSI), GP16 (MISO): after configure() the controller runs
  // in the asked mode at the fastest clock not above the asked rate; write_readinto() sends every
  // byte in order and receives what the device answered, past the controller's 8-entry FIFO;
  // readinto() sends its write_value and write() keeps what it sent.
  spi_transfer(image) {
    const board = new Board(image());
    const con = Console.boot(board);
    busOrSkip(con, 'SPI0');
    const dev = devices.spiDevice(board, (value, n) => (value * 7 + n) ^ 0x5a);
    con.line('spi = board.SPI0(); spi.try_lock()');
    const spi = board.chip.spi[0];
    for (const [baud, polarity, phase] of [[1000000, 1, 1], [4000000, 0, 1], [250000, 0, 0]]) {
      con.line(`spi.configure(baudrate=${baud}, polarity=${polarity}, phase=${phase})`);
      const out = Array.from({ length: 20 }, (_, i) => (i * 37 + baud / 250000) & 0xff);
      const got = con.line(`b = bytearray(20); spi.write_readinto(bytes(${JSON.stringify(out)}), b); print(b.hex(), spi.frequency)`);
      const sent = dev.take();
      assertEqual(sent.join(), out.join(), `the bytes sent at ${baud} Hz`);
      pinFunctions(board, { 16: 1, 18: 1, 19: 1 }, 'SPI');
      const answer = Buffer.from(out.map((v, n) => ((v * 7 + n) ^ 0x5a) & 0xff)).toString('hex');
      assertEqual(got, `${answer} ${baud}\r\n`, `the bytes received at ${baud} Hz`);
      // SSPCR0's SPO (bit 6) and SPH (bit 7); the emulator's own spiMode numbers modes 2 and 3
      // the other way round.
      const cr0 = spi.readUint32(0);
      assertEqual(`${(cr0 >> 6) & 1},${(cr0 >> 7) & 1}`, `${polarity},${phase}`, 'SPO and SPH');
      assertEqual(spi.dataBits, 8, 'the word size');
      const hz = spi.clockFrequency;
      if (hz > baud || hz < baud * 0.95) throw new BoardError(`SCK at ${hz} Hz for ${baud} Hz asked`);
    }
    assertEqual(con.line('b = bytearray(10); spi.readinto(b, write_value=0xa5); print(b[0] == 0x5a ^ 0xa5 * 7 % 256)'), 'True\r\n', 'readinto');
    assertEqual(dev.take().join(), Array(10).fill(0xa5).join(), 'the bytes readinto() sent');
    con.line("spi.write(b'quillon')");
    assertEqual(Buffer.from(dev.take()).toString(), 'quillon', 'the bytes write() sent');
    // Nine-bit words are accepted by configure() and refused by the controller's driver: OSError 5,
    // nothing on the bus, and eight-bit words work again after it.
    con.line('spi.configure(bits=9)');
    assertEqual(block(con, "try:\r spi.write(b'ab')\rexcept OSError as e:\r print(e.errno)\r"), '5\r\n', 'a 9-bit write');
    con.line("spi.configure(bits=8); spi.write(b'ok')");
    assertEqual(Buffer.from(dev.take()).toString(), 'ok', 'the bytes sent after the 9-bit write');
  },

  // board.UART() on GP8 (TX) and GP9 (RX) at a baud rate set from Python: the divider the
  // firmware programs gives that rate; bytes written reach the far end in order at that rate, a
  // new rate waits for the bytes still being sent, and bytes the far end sends at that rate, more
  // than the 32-byte receive FIFO holds, all reach Python.
  uart_both_ways(image) {
    const board = new Board(image());
    const con = Console.boot(board);
    busOrSkip(con, 'UART');
    const peer = devices.uartPeer(board, 1);
    con.line('u = board.UART(); u.timeout = 1');
    pinFunctions(board, { 8: 2, 9: 2 }, 'UART');
    for (const baud of [9600, 115200, 1000000]) {
      con.line(`u.baudrate = ${baud}`);
      const rate = peer.baudRate();
      if (Math.abs(rate - baud) > baud * 0.01) throw new BoardError(`the UART runs at ${rate} baud, not ${baud}`);
      peer.take();
      assertEqual(con.line("print(u.write(b'ping\\x00\\xff\\r\\n'), u.baudrate)"), `8 ${baud}\r\n`, `write() at ${baud}`);
      board.run(() => false, 10);
      const sent = peer.take();
      assertEqual(sent.text, 'ping\x00\xff\r\n', `the bytes the far end received at ${baud}`);
      assertEqual(nominal(sent.bauds, [baud]), `${baud}`, `the rate of the bytes sent at ${baud}`);
      const bytes = Array.from({ length: 48 }, (_, i) => (i * 11 + baud) & 0xff);
      peer.send(bytes);
      const got = con.line('print(u.read(48).hex(), u.in_waiting)', 3000);
      assertEqual(got, `${Buffer.from(bytes).toString('hex')} 0\r\n`, `the bytes received at ${baud}`);
    }
    // A write longer than the transmit FIFO, then a new rate at once: every byte leaves at the
    // old rate, the change waiting for the transmitter to finish.
    con.line('u.baudrate = 57600');
    const long = 'the quick brown fox jumps over the lazy dog, twice: the quick brown fox';
    con.line(`u.write(b'${long}'); u.baudrate = 230400; u.write(b'!')`);
    board.run(() => false, 5);
    const sent = peer.take();
    assertEqual(sent.text, long + '!', 'the bytes of a long write and the one after the change');
    assertEqual(nominal(sent.bauds, [57600, 230400]), '57600,230400', 'the rates of a long write and the one after the change');
    // Fewer bytes than asked: read() returns them once the timeout passes without another.
    con.line('u.timeout = 0.05');
    peer.send([0x71, 0x75, 0x69]);
    assertEqual(con.line('print(u.read(10))'), "b'qui'\r\n", 'a read that times out');
    // Without a time limit a read waits for its bytes, and Ctrl-C on the console ends the wait.
    con.line('u.timeout = None');
    con.send('print(u.read(2))\r');
    con.expect('print(u.read(2))\r\n');
    board.run(() => false, 20);
    peer.send([0x6c, 0x6c]);
    assertEqual(con.expect('>>> '), "b'll'\r\n", 'a read without a time limit');
    con.send('u.read(1)\r');
    con.expect('u.read(1)\r\n');
    board.run(() => false, 50);
    con.send('\x03');
    const out = con.expect('>>> ');
    if (!out.includes('KeyboardInterrupt')) throw new BoardError(`Ctrl-C did not end a UART read without a time limit:\n${out}`);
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

// The board's bus (board.I2C, board.SPI, board.UART) exists, or the case is skipped.
function busOrSkip(con, name) {
  con.line("exec('try:\\n import board, busio\\n have = True\\nexcept ImportError:\\n have = False')");
  if (con.line(`print(have and hasattr(board, '${name}'))`) !== 'True\r\n') throw new Skip(`the image has no board.${name}`);
}

// Baud rates as the nominal ones they are within 1 % of (the divider's rounding), else as they are.
function nominal(rates, wanted) {
  return rates.map((r) => wanted.find((w) => Math.abs(r - w) <= w * 0.01) || r).join();
}

// The pins are handed to the bus's peripheral: pin -> IO_BANK0 function number.
function pinFunctions(board, functions, what) {
  for (const [pin, fn] of Object.entries(functions)) {
    assertEqual(board.chip.gpio[pin].functionSelect, fn, `the function of GP${pin} for ${what}`);
  }
}

// Types a compound statement (its lines ending in "\r") and an empty line; returns what it
// printed before the next prompt.
function block(con, code) {
  con.send(code + '\r');
  con.expect(code.split('\r').slice(-2)[0].replace(/^ +/, '') + '\r\n');
  con.expect('\r\n'); // the empty line ending the block
  return con.expect('>>> ');
}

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
