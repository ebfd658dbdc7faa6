// The emulated board: an RP2040 chip (rp2040js) with the board image in its flash and a stand-in for
// the boot ROM, run at 125 MHz.
//
// The boot ROM is not part of the chip emulator, so a small one stands in for it. It has the real
// ROM's header (the magic, and the halfword pointers at 0x14, 0x16 and 0x18 to the function table,
// the data table and the table lookup routine) and each routine is a BKPT with its own number
// followed by `bx lr`: the breakpoint hands the call to JavaScript, which does the routine's work on
// the emulated flash. The reset vector's breakpoint does what the ROM does at power-up: it checks the
// second-stage boot loader's CRC, copies it to the top of SRAM and runs it with lr 0.
//
// The flash routines check the rules the real chip imposes: execute-in-place must have been switched
// off ("EX") before an erase or program and the caller must run from RAM with interrupts masked;
// while execute-in-place is off, an instruction fetched from flash is an error. Such errors stop the
// run (BoardError).
'use strict';

const fs = require('fs');
const { Simulator, USBCDC } = require('rp2040js');

const FLASH_BASE = 0x10000000;
const FLASH_SIZE = 2 * 1024 * 1024;
const SRAM_BASE = 0x20000000;
const BOOT2_RAM = 0x20041f00;
const SRAM_END = 0x20042000;
const CPU_HZ = 125e6;
const UNIQUE_ID = [0x51, 0x55, 0x49, 0x4c, 0x4c, 0x4f, 0x4e, 0x21]; // the emulated flash chip's: "QUILLON!"

class BoardError extends Error {}

// CRC-32 as the boot ROM checks it: polynomial 0x04C11DB7, all ones to start, most significant bit
// first, no final inversion.
function bootRomCrc(bytes) {
  let crc = 0xffffffff;
  for (const b of bytes) {
    crc ^= b << 24;
    for (let i = 0; i < 8; i++) crc = crc & 0x80000000 ? (crc << 1) ^ 0x04c11db7 : crc << 1;
    crc >>>= 0;
  }
  return crc >>> 0;
}

// ---- the boot ROM stand-in -----------------------------------------------------------------------
const BKPT = (n) => 0xbe00 | n;
const BX_LR = 0x4770;
const ROM_RESET = 0x100; // bkpt: the power-up sequence
const ROM_FAULT = 0x104; // bkpt: an exception before the image set its vector table
const ROM_ROUTINES = 0x110; // routine n at ROM_ROUTINES + 4 n
const ROM_FUNC_TABLE = 0x200;
const ROM_DATA_TABLE = 0x280;

// Routine numbers (their breakpoint codes) and the two-letter codes the ROM's table gives them.
const routines = [
  { name: 'rom_table_lookup' },
  { code: 'IF', name: 'connect_internal_flash' },
  { code: 'EX', name: 'flash_exit_xip' },
  { code: 'RE', name: 'flash_range_erase' },
  { code: 'RP', name: 'flash_range_program' },
  { code: 'FC', name: 'flash_flush_cache' },
  { code: 'CX', name: 'flash_enter_cmd_xip' },
];
const BKPT_RESET = 0x40;
const BKPT_FAULT = 0x41;

function romCode(two) {
  return two.charCodeAt(0) | (two.charCodeAt(1) << 8);
}

function buildBootRom() {
  const rom = new Uint8Array(16 * 1024);
  const view = new DataView(rom.buffer);
  view.setUint32(0x00, SRAM_END, true);
  view.setUint32(0x04, ROM_RESET | 1, true);
  view.setUint32(0x08, ROM_FAULT | 1, true);
  view.setUint32(0x0c, ROM_FAULT | 1, true);
  rom.set([0x4d, 0x75, 0x01, 0x02], 0x10); // 'M', 'u', 1, version 2
  view.setUint16(0x14, ROM_FUNC_TABLE, true);
  view.setUint16(0x16, ROM_DATA_TABLE, true);
  view.setUint16(0x18, ROM_ROUTINES | 1, true);
  view.setUint16(ROM_RESET, BKPT(BKPT_RESET), true);
  view.setUint16(ROM_FAULT, BKPT(BKPT_FAULT), true);
  let entry = ROM_FUNC_TABLE;
  routines.forEach((r, n) => {
    view.setUint16(ROM_ROUTINES + 4 * n, BKPT(n), true);
    view.setUint16(ROM_ROUTINES + 4 * n + 2, BX_LR, true);
    if (r.code) {
      view.setUint16(entry, romCode(r.code), true);
      view.setUint16(entry + 2, (ROM_ROUTINES + 4 * n) | 1, true);
      entry += 4;
    }
  });
  view.setUint32(entry, 0, true);
  return new Uint32Array(rom.buffer);
}

// ---- images --------------------------------------------------------------------------------------
// The flash contents of a UF2 file (RP2040 family blocks only) or of an ELF file's loadable segments.
function loadImage(path) {
  const data = fs.readFileSync(path);
  const flash = new Uint8Array(FLASH_SIZE).fill(0xff);
  const place = (address, bytes) => {
    if (address < FLASH_BASE || address + bytes.length > FLASH_BASE + FLASH_SIZE) {
      throw new BoardError(`${path}: data at 0x${address.toString(16)} lies outside the flash`);
    }
    flash.set(bytes, address - FLASH_BASE);
  };
  if (data.readUInt32LE(0) === 0x464c457f) {
    const phoff = data.readUInt32LE(28);
    const phentsize = data.readUInt16LE(42);
    const phnum = data.readUInt16LE(44);
    for (let i = 0; i < phnum; i++) {
      const p = phoff + i * phentsize;
      const [type, offset, , paddr, filesz] = [0, 4, 8, 12, 16].map((o) => data.readUInt32LE(p + o));
      if (type === 1 && filesz > 0) place(paddr, data.subarray(offset, offset + filesz));
    }
  } else {
    for (let at = 0; at + 512 <= data.length; at += 512) {
      const word = (o) => data.readUInt32LE(at + o);
      if (word(0) !== 0x0a324655 || word(4) !== 0x9e5d5157 || word(508) !== 0x0ab16f30) {
        throw new BoardError(`${path}: block ${at / 512} is not a UF2 block`);
      }
      if (word(8) & 0x2000 && word(28) !== 0xe48bff56) continue; // another chip family
      place(word(12), data.subarray(at + 32, at + 32 + word(16)));
    }
  }
  return flash;
}

// The functions and data objects of an ELF image: name -> { start, end } (functions' addresses
// without the Thumb bit).
function loadSymbols(path) {
  const data = fs.readFileSync(path);
  const shoff = data.readUInt32LE(32);
  const shentsize = data.readUInt16LE(46);
  const shnum = data.readUInt16LE(48);
  const section = (i) => [0, 4, 8, 12, 16, 20, 24, 28, 32, 36].map((o) => data.readUInt32LE(shoff + i * shentsize + o));
  const functions = new Map();
  for (let i = 0; i < shnum; i++) {
    const [, type, , , offset, size, link] = section(i);
    if (type !== 2) continue; // SHT_SYMTAB
    const strings = section(link)[4];
    for (let at = offset; at < offset + size; at += 16) {
      const nameAt = strings + data.readUInt32LE(at);
      const name = data.toString('latin1', nameAt, data.indexOf(0, nameAt));
      const value = data.readUInt32LE(at + 4) & ~1;
      const type = data[at + 12] & 0xf; // 1 object, 2 function
      if (type === 1 || type === 2) functions.set(name, { start: value, end: value + data.readUInt32LE(at + 8) });
    }
  }
  return functions;
}

// The bulk endpoints of the first CDC data interface (class 10) in a configuration descriptor.
function firstCdcData(d) {
  let current = null;
  for (let at = 0; at + 2 <= d.length && d[at] >= 2; at += d[at]) {
    if (d[at + 1] === 4) {
      if (current && current.in !== undefined && current.out !== undefined) return current;
      current = d[at + 5] === 0x0a ? {} : null;
    }
    if (d[at + 1] === 5 && current && (d[at + 3] & 3) === 2) {
      if (d[at + 2] & 0x80) current.in = d[at + 2] & 0x0f;
      else current.out = d[at + 2];
    }
  }
  return current && current.in !== undefined && current.out !== undefined ? current : null;
}

// ---- the board -----------------------------------------------------------------------------------
class Board {
  // flash: the chip's 2 MB (kept across resets by passing the same array again).
  constructor(flash, options = {}) {
    // The simulator object only pairs the chip with a simulation clock; it is run here instead.
    const sim = new Simulator();
    this.clock = sim.clock;
    this.chip = sim.rp2040;
    this.chip.loadBootrom(buildBootRom());
    this.flash = flash;
    this.chip.flash.set(flash); // loadBootrom resets the chip, which erases its flash
    this.uartOutput = '';
    this.uartInput = [];
    this.uartFedAt = 0;
    this.usbOutput = '';
    this.instructions = 0;
    this.probe = null; // called before every instruction while set (tests that step into the firmware)
    this.xipOff = false;
    this.log = options.log || (() => {});
    this.chip.uart[0].onByte = (b) => {
      this.uartOutput += String.fromCharCode(b);
    };
    this.chip.onBreak = (code) => this.breakpoint(code);
    this.chip.logger = { debug() {}, info() {}, warn() {}, error: (...a) => this.log(a.join(' ')) };
    this.watchSsi();
    this.cdc = null;
    if (options.usb !== false) this.attachUsbHost();
  }

  // Execute-in-place comes back when the SSI is enabled in its read mode (the boot loader's last
  // step); the ROM's "EX" switched it off. The flash chip answers its unique-id command (0x4B,
  // four dummy bytes, then the id) with UNIQUE_ID.
  watchSsi() {
    const ssi = this.chip.peripherals[0x18000];
    const write = ssi.writeUint32.bind(ssi);
    const read = ssi.readUint32.bind(ssi);
    let tmod = 0;
    let idAt = -1; // bytes sent since the unique-id command, -1 outside one
    let answer = 0;
    ssi.writeUint32 = (offset, value) => {
      if (offset === 0x00) tmod = (value >> 8) & 3;
      if (offset === 0x08 && value & 1 && tmod === 3) this.xipOff = false;
      if (offset === 0x60 && this.xipOff) {
        idAt = value === 0x4b && idAt < 0 ? 0 : idAt >= 0 && idAt < 12 ? idAt + 1 : -1;
        answer = idAt >= 5 ? UNIQUE_ID[idAt - 5] : 0;
      }
      write(offset, value);
    };
    ssi.readUint32 = (offset) => (offset === 0x60 && idAt >= 0 ? answer : read(offset));
  }

  attachUsbHost() {
    const usb = this.chip.usbCtrl;
    this.cdc = new USBCDC(usb);
    this.cdcConnected = false;
    this.usbEnabled = false;
    const enabled = usb.onUSBEnabled;
    usb.onUSBEnabled = () => {
      this.usbEnabled = true;
      enabled();
    };
    // The helper talks to the last CDC data interface it finds; the console is the first. The
    // configuration it reads is watched here, and the helper pointed at the first one.
    const config = [];
    this.cdc.onDeviceConnected = () => {
      const first = firstCdcData(config);
      if (first) Object.assign(this.cdc, { inEndpoint: first.in, outEndpoint: first.out });
      this.cdcConnected = true;
    };
    this.cdc.onSerialData = (buffer) => {
      this.usbOutput += Buffer.from(buffer).toString('latin1');
    };
    // The helper answers every armed OUT buffer at once, with nothing when it has nothing to
    // send; held back until there is data, the firmware's buffer stays armed as with a real host.
    // Buffers armed on endpoints nobody else takes are remembered by endpoint.
    const cdcRead = usb.onEndpointRead;
    this.armedOut = new Map();
    this.pumpCdc = () => {
      const endpoint = this.cdc.outEndpoint;
      if (this.armedOut.has(endpoint) && this.cdc.txFIFO.itemCount > 0) {
        const size = this.armedOut.get(endpoint);
        this.armedOut.delete(endpoint);
        cdcRead(endpoint, size);
      }
    };
    usb.onEndpointRead = (endpoint, size) => {
      if (this.onEndpointRead && this.onEndpointRead(endpoint, size)) return;
      this.armedOut.set(endpoint, size);
      this.pumpCdc();
    };
    const cdcWrite = usb.onEndpointWrite;
    usb.onEndpointWrite = (endpoint, buffer) => {
      if (this.onEndpointWrite && this.onEndpointWrite(endpoint, buffer)) return;
      if (endpoint === 0 && !this.cdcConnected) {
        if (buffer.length >= 4 && buffer[1] === 2) config.length = 0; // a configuration starts
        config.push(...buffer);
      }
      cdcWrite(endpoint, buffer);
    };
  }

  // Bytes typed on the USB serial console.
  sendUsb(text) {
    for (const b of Buffer.from(text, 'latin1')) this.cdc.sendSerialByte(b);
    this.pumpCdc();
  }

  send(port, text) {
    if (port === 'usb') this.sendUsb(text);
    else this.sendUart(text);
  }

  // Typed bytes reach the UART at the line's pace (115 200 baud: 87 µs a byte), so its 32-byte
  // receive FIFO does not overflow.
  sendUart(text) {
    this.uartInput.push(...Buffer.from(text, 'latin1'));
  }

  feedUart() {
    if (this.uartInput.length && this.clock.nanos - this.uartFedAt >= 87000) {
      this.chip.uart[0].feedByte(this.uartInput.shift());
      this.uartFedAt = this.clock.nanos;
    }
  }

  reg(n) {
    return this.chip.core.registers[n] >>> 0;
  }

  breakpoint(code) {
    const core = this.chip.core;
    if (code === BKPT_RESET) return this.powerUp();
    if (code === BKPT_FAULT) throw new BoardError(`exception ${core.IPSR} taken through the boot ROM's vectors`);
    const routine = routines[code];
    if (!routine) throw new BoardError(`breakpoint ${code} at 0x${(core.PC - 2).toString(16)}`);
    switch (routine.name) {
      case 'rom_table_lookup': {
        let at = this.reg(0);
        const want = this.reg(1);
        let found = 0;
        for (;;) {
          const entry = this.chip.readUint16(at);
          if (entry === 0) break;
          if (entry === want) {
            found = this.chip.readUint16(at + 2);
            break;
          }
          at += 4;
        }
        core.registers[0] = found;
        return;
      }
      case 'connect_internal_flash':
      case 'flash_flush_cache':
        return;
      case 'flash_exit_xip':
        this.checkFlashCaller(routine.name, false);
        this.xipOff = true;
        return;
      case 'flash_enter_cmd_xip':
        this.xipOff = false;
        return;
      case 'flash_range_erase': {
        this.checkFlashCaller(routine.name, true);
        const [addr, count, blockSize] = [this.reg(0), this.reg(1), this.reg(2)];
        if (addr % 4096 || count % 4096 || addr + count > FLASH_SIZE || blockSize % 4096) {
          throw new BoardError(`flash_range_erase(0x${addr.toString(16)}, ${count}): not whole 4 KB sectors of the chip`);
        }
        this.chip.flash.fill(0xff, addr, addr + count);
        return;
      }
      case 'flash_range_program': {
        this.checkFlashCaller(routine.name, true);
        const [addr, data, count] = [this.reg(0), this.reg(1), this.reg(2)];
        if (addr + count > FLASH_SIZE) throw new BoardError(`flash_range_program past the chip's end`);
        if (data < SRAM_BASE || data + count > SRAM_END) {
          throw new BoardError(`flash_range_program from 0x${data.toString(16)}, which is not RAM`);
        }
        for (let i = 0; i < count; i++) {
          this.chip.flash[addr + i] &= this.chip.sram[data - SRAM_BASE + i]; // NOR: only clears bits
        }
        return;
      }
    }
  }

  // Erase and program need execute-in-place off (except for "EX" itself), a caller in RAM and
  // interrupts masked.
  checkFlashCaller(name, needXipOff) {
    const lr = this.reg(14);
    if (lr < SRAM_BASE || lr >= SRAM_END) {
      throw new BoardError(`${name} called from 0x${lr.toString(16)}: flash routines must be called from RAM`);
    }
    if (!this.chip.core.PM) throw new BoardError(`${name} called with interrupts enabled`);
    if (needXipOff && !this.xipOff) throw new BoardError(`${name} called with execute-in-place on`);
  }

  powerUp() {
    const boot2 = this.chip.flash.subarray(0, 256);
    const stored = new DataView(boot2.buffer, boot2.byteOffset).getUint32(252, true);
    const crc = bootRomCrc(boot2.subarray(0, 252));
    if (crc !== stored) {
      throw new BoardError(`boot loader CRC 0x${stored.toString(16)} does not match 0x${crc.toString(16)}: the boot ROM would refuse the image`);
    }
    this.chip.sram.set(boot2.subarray(0, 252), BOOT2_RAM - SRAM_BASE);
    const core = this.chip.core;
    core.SP = SRAM_END;
    core.LR = 0;
    core.PC = BOOT2_RAM;
  }

  // Runs until `done()` is true (checked every few thousand instructions) or `maxMs` of emulated
  // time pass; returns whether done() became true.
  run(done, maxMs) {
    const { chip, clock } = this;
    const core = chip.core;
    const cycleNanos = 1e9 / CPU_HZ;
    const end = clock.nanos + maxMs * 1e6;
    while (clock.nanos < end) {
      if (done()) return true;
      this.feedUart();
      for (let i = 0; i < 4000; i++) {
        if (core.waiting) {
          // The core looks at a timer's exception only when it runs an instruction: a sleeping one
          // must be woken here.
          if (core.interruptsUpdated && core.checkForInterrupts()) {
            core.waiting = false;
            continue;
          }
          clock.tick(Math.max(clock.nanosToNextAlarm, cycleNanos));
          break;
        }
        if (this.probe) this.probe(core);
        if (this.xipOff && core.PC >= FLASH_BASE && core.PC < 0x14000000) {
          throw new BoardError(`instruction fetched from flash (0x${core.PC.toString(16)}) while execute-in-place is off`);
        }
        clock.tick(core.executeInstruction() * cycleNanos);
        this.instructions++;
      }
    }
    return done();
  }

  // Runs until `text` has appeared in the output (usb or uart) after position `from`; returns the
  // position after it. Throws with the output when it does not appear in time.
  expect(text, { from = 0, port = 'usb', maxMs = 2000 } = {}) {
    const out = () => (port === 'usb' ? this.usbOutput : this.uartOutput);
    let at = -1;
    this.run(() => (at = out().indexOf(text, from)) >= 0, maxMs);
    if (at < 0) {
      throw new BoardError(`"${JSON.stringify(text)}" did not appear on ${port} within ${maxMs} ms; output:\n${out().slice(from)}`);
    }
    return at + text.length;
  }

  get uptimeMs() {
    return this.clock.nanos / 1e6;
  }
}

module.exports = { Board, BoardError, loadImage, loadSymbols, bootRomCrc, FLASH_SIZE };
