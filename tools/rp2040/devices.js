// Devices on the emulated board's buses, played through the chip emulator's peripheral models:
// the I2C controller's target-side hooks, the SPI controller's transfer callback and the UARTs'
// byte callbacks. Each answers after the time the bus would take at the rate the firmware set
// (an I2C bit at the controller's SCL period, an SPI byte at its clock, a UART byte of ten bits
// at its baud rate), so the drivers meet a device that keeps them waiting as a real one does.
'use strict';

const { I2CMode } = require('rp2040js');

const hex = (v) => v.toString(16).padStart(2, '0');

// Registers a controller takes only while it is disabled (the others' writes are ignored on the
// chip, or change a transfer under way): a write to one while `enabled()` stops the run.
function guardWhileEnabled(board, peripheral, what, offsets, enabled) {
  const { BoardError } = require('./board.js');
  const write = peripheral.writeUint32.bind(peripheral);
  peripheral.writeUint32 = (offset, value) => {
    if (offsets[offset] && enabled()) {
      throw new BoardError(`${what} ${offsets[offset]} written while the controller is enabled`);
    }
    write(offset, value);
  };
}

function later(board, nanos, fn) {
  board.clock.createAlarm(fn).schedule(Math.max(1, nanos));
}

// A register device at `address` on I2C0 (the controller's address, mode and timing set only
// while it is disabled): sixteen registers; the first byte written after the
// address is the register pointer, later bytes are written from it on; reads continue from it.
// `log` records the bus as the device sees it: "S" start, "Sr" repeated start, "48W"/"48R" an
// address and direction ("-nack" when no device answers), "ab" a byte written, "<ab" a byte read
// ("<ab nack" for the last one, which the controller does not acknowledge), "P" stop. Registers
// from `readOnlyFrom` on refuse writes: the device does not acknowledge such a byte ("ab-nack").
function i2cRegisterDevice(board, address, readOnlyFrom = 16) {
  const i2c = board.chip.i2c[0];
  const dev = { address, regs: Uint8Array.from({ length: 16 }, (_, i) => 0x10 + i), pointer: 0, log: [], addressed: [] };
  guardWhileEnabled(board, i2c, 'I2C0',
    { 0x00: 'IC_CON', 0x04: 'IC_TAR', 0x14: 'IC_SS_SCL_HCNT', 0x18: 'IC_SS_SCL_LCNT', 0x1c: 'IC_FS_SCL_HCNT',
      0x20: 'IC_FS_SCL_LCNT', 0xa0: 'IC_FS_SPKLEN' },
    () => i2c.enable & 1);
  const bitNanos = () => (1e9 * (i2c.sclHighPeriod + i2c.sclLowPeriod)) / board.chip.clkPeri;
  const afterBits = (bits, fn) => later(board, bits * bitNanos(), fn);
  let pointerNext = false;
  i2c.onStart = (repeated) => {
    dev.log.push(repeated ? 'Sr' : 'S');
    afterBits(1, () => i2c.completeStart());
  };
  i2c.onConnect = (addr, mode) => {
    const ack = addr === address;
    dev.addressed.push(addr);
    dev.log.push(`${hex(addr)}${mode === I2CMode.Read ? 'R' : 'W'}${ack ? '' : '-nack'}`);
    if (mode === I2CMode.Write) pointerNext = true;
    afterBits(9, () => i2c.completeConnect(ack));
  };
  i2c.onWriteByte = (value) => {
    let ack = true;
    if (pointerNext) dev.pointer = value & 15;
    else if (dev.pointer >= readOnlyFrom) ack = false;
    else {
      dev.regs[dev.pointer] = value;
      dev.pointer = (dev.pointer + 1) & 15;
    }
    pointerNext = false;
    dev.log.push(hex(value) + (ack ? '' : '-nack'));
    afterBits(9, () => i2c.completeWrite(ack));
  };
  i2c.onReadByte = (ack) => {
    const value = dev.regs[dev.pointer];
    dev.pointer = (dev.pointer + 1) & 15;
    dev.log.push(`<${hex(value)}${ack ? '' : ' nack'}`);
    afterBits(9, () => i2c.completeRead(value));
  };
  i2c.onStop = () => {
    dev.log.push('P');
    afterBits(1, () => i2c.completeStop());
  };
  dev.sclHz = () => board.chip.clkPeri / (i2c.sclHighPeriod + i2c.sclLowPeriod);
  // The log since the last call.
  dev.take = () => dev.log.splice(0).join(' ');
  return dev;
}

// A device on SPI0 (the controller's clock and frame set only while it is disabled): it records every byte the controller sends and answers byte n of the run with
// `answer(value, n)`, eight clocks later.
function spiDevice(board, answer) {
  const spi = board.chip.spi[0];
  const dev = { received: [] };
  guardWhileEnabled(board, spi, 'SPI0', { 0x00: 'SSPCR0', 0x10: 'SSPCPSR' }, () => spi.enabled);
  spi.onTransmit = (value) => {
    const reply = answer(value, dev.received.length) & 0xff;
    dev.received.push(value);
    later(board, (8 * 1e9) / spi.clockFrequency, () => spi.completeTransmit(reply));
  };
  dev.take = () => dev.received.splice(0);
  return dev;
}

// The far end of UART `n`, and the UART's transmitter, which the emulator lacks: written bytes
// wait in a 32-entry FIFO and leave one character time (start, eight data bits, stop) apart at the
// baud rate latched by the last write of UARTLCR_H, as on the PL011; the flags report TXFF, TXFE
// and BUSY from it. `received` holds { value, baud } for every byte sent. Changing the line
// settings (a UARTLCR_H write latches the divisor and the frame) while the transmitter is busy
// garbles what it is sending: that stops the run (BoardError). Bytes sent to the chip arrive one
// character time apart at the latched rate.
function uartPeer(board, n) {
  const uart = board.chip.uart[n];
  const { BoardError } = require('./board.js');
  const peer = { received: [], pending: [] };
  const DR = 0x00, FR = 0x18, LCR_H = 0x2c;
  const FR_BUSY = 1 << 3, FR_TXFF = 1 << 5, FR_TXFE = 1 << 7;
  const fifo = [];
  let shifting = false;
  let latched = uart.baudRate;
  const charNanos = () => (10 * 1e9) / latched;
  const shiftNext = () => {
    if (!fifo.length) {
      shifting = false;
      return;
    }
    shifting = true;
    const value = fifo.shift();
    later(board, charNanos(), () => {
      peer.received.push({ value, baud: latched });
      shiftNext();
    });
  };
  const read = uart.readUint32.bind(uart);
  const write = uart.writeUint32.bind(uart);
  uart.readUint32 = (offset) => {
    if (offset !== FR) return read(offset);
    const busy = shifting || fifo.length;
    return (read(offset) & ~(FR_BUSY | FR_TXFF | FR_TXFE)) | (busy ? FR_BUSY : 0) |
      (fifo.length >= 32 ? FR_TXFF : 0) | (fifo.length ? 0 : FR_TXFE);
  };
  uart.writeUint32 = (offset, value) => {
    if (offset === DR) {
      if (!uart.txEnabled || fifo.length >= 32) return; // dropped, as by the chip
      fifo.push(value & 0xff);
      if (!shifting) shiftNext();
      return;
    }
    if (offset === LCR_H) {
      if (shifting || fifo.length) {
        throw new BoardError(`UARTLCR_H written while the UART was sending (${fifo.length} bytes queued): the bytes in flight are garbled`);
      }
      write(offset, value);
      latched = uart.baudRate;
      return;
    }
    write(offset, value);
  };
  const next = () => {
    if (!peer.pending.length) return;
    uart.feedByte(peer.pending.shift());
    if (peer.pending.length) later(board, charNanos(), next);
  };
  peer.send = (bytes) => {
    const idle = !peer.pending.length;
    peer.pending.push(...bytes);
    if (idle) later(board, charNanos(), next);
  };
  peer.baudRate = () => latched;
  // The bytes received since the last call, and the rates they came at.
  peer.take = () => {
    const got = peer.received.splice(0);
    return { text: Buffer.from(got.map((r) => r.value)).toString('latin1'), bauds: [...new Set(got.map((r) => r.baud))] };
  };
  return peer;
}

module.exports = { i2cRegisterDevice, spiDevice, uartPeer };
