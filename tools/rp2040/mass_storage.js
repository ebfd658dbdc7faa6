// A minimal USB mass-storage host for the emulated board: finds the bulk-only interface in the
// configuration descriptor, sends SCSI commands in command blocks (CBW) and reads the data and the
// status (CSW) back, on the same emulated USB controller as the serial console.
'use strict';

const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { BoardError } = require('./board.js');

const PACKET = 64;
const DRIVE_OFFSET = 0x181000; // where the drive starts in the flash chip
const SECTOR = 512;

// A control request without data, given the device's time to act on it (the controller holds
// one setup packet at a time).
function setup(board, bytes) {
  board.chip.usbCtrl.sendSetupPacket(Uint8Array.from(bytes));
  board.run(() => false, 1);
}

// A control transfer with an IN data stage; returns the bytes the device sent.
function controlIn(board, setup, length) {
  const usb = board.chip.usbCtrl;
  const got = [];
  let done = false;
  board.onEndpointWrite = (endpoint, buffer) => {
    if (endpoint !== 0 || done) return false;
    got.push(...buffer);
    if (buffer.length < PACKET || got.length >= length) done = true;
    return true;
  };
  usb.sendSetupPacket(Uint8Array.from(setup));
  const ok = board.run(() => done, 100);
  board.onEndpointWrite = null;
  if (!ok) throw new BoardError('the device did not answer a control transfer');
  return Uint8Array.from(got);
}

// The interfaces of the configuration with bulk endpoints, in order: { interface, class,
// protocol, in, out } (endpoint numbers).
function bulkInterfaces(board) {
  const header = controlIn(board, [0x80, 6, 0, 2, 0, 0, 9, 0], 9);
  const total = header[2] | (header[3] << 8);
  const d = controlIn(board, [0x80, 6, 0, 2, 0, 0, total & 0xff, total >> 8], total);
  const found = [];
  let current = null;
  for (let at = 0; at + 2 <= d.length && d[at] >= 2; at += d[at]) {
    if (d[at + 1] === 4) {
      current = { interface: d[at + 2], class: d[at + 5], protocol: d[at + 7] };
      found.push(current);
    }
    if (d[at + 1] === 5 && current && (d[at + 3] & 3) === 2) {
      if (d[at + 2] & 0x80) current.in = d[at + 2] & 0x0f;
      else current.out = d[at + 2];
    }
  }
  return found.filter((i) => i.in !== undefined && i.out !== undefined);
}

// The bulk endpoints of the mass-storage interface (class 8, bulk-only transport).
function findInterface(board) {
  const msc = bulkInterfaces(board).find((i) => i.class === 0x08 && i.protocol === 0x50);
  if (!msc) throw new BoardError('no bulk-only mass-storage interface');
  return msc;
}

class MassStorage {
  constructor(board) {
    this.board = board;
    this.ep = findInterface(board);
    this.interface = this.ep.interface;
    this.tag = 1;
    this.outArmed = false;
    this.outQueue = [];
    this.inPackets = [];
    board.onEndpointRead = (endpoint) => {
      if (endpoint !== this.ep.out) return false;
      this.outArmed = true;
      this.pump();
      return true;
    };
    board.onEndpointWrite = (endpoint, buffer) => {
      if (endpoint !== this.ep.in) return false;
      this.inPackets.push(Uint8Array.from(buffer));
      return true;
    };
    // The firmware armed its OUT endpoint at configuration, before this host listened.
    this.outArmed = board.armedOut.delete(this.ep.out);
  }

  pump() {
    if (this.outArmed && this.outQueue.length) {
      this.outArmed = false;
      this.board.chip.usbCtrl.endpointReadDone(this.ep.out, this.outQueue.shift());
    }
  }

  sendOut(bytes) {
    for (let at = 0; at < bytes.length; at += PACKET) this.outQueue.push(bytes.subarray(at, at + PACKET));
    this.pump();
  }

  // The bulk-only reset and the clearing of both endpoints' stalls: the host's recovery.
  reset() {
    this.outArmed = false;
    this.outQueue = [];
    setup(this.board, [0x21, 0xff, 0, 0, this.interface, 0, 0, 0]);
    setup(this.board, [0x02, 1, 0, 0, 0x80 | this.ep.in, 0, 0, 0]);
    setup(this.board, [0x02, 1, 0, 0, this.ep.out, 0, 0, 0]);
    this.inPackets = [];
    this.board.run(() => this.outArmed, 50);
  }

  // Runs one command; returns { status, residue, data }.
  command(cdb, expected, toHost, dataOut = null) {
    const cbw = Buffer.alloc(31);
    const tag = this.tag++;
    cbw.writeUInt32LE(0x43425355, 0);
    cbw.writeUInt32LE(tag, 4);
    cbw.writeUInt32LE(expected, 8);
    cbw[12] = toHost ? 0x80 : 0;
    cbw[14] = cdb.length;
    Buffer.from(cdb).copy(cbw, 15);
    this.inPackets = [];
    this.sendOut(cbw);
    if (dataOut) this.sendOut(dataOut);
    // The data stage ends with the expected length or a short packet; the status comes after it.
    const data = [];
    let stageDone = !toHost || expected === 0;
    let csw = null;
    const ok = this.board.run(() => {
      while (this.inPackets.length && !csw) {
        const p = this.inPackets.shift();
        if (!stageDone) {
          data.push(...p);
          stageDone = data.length >= expected || p.length < PACKET;
        } else {
          csw = Buffer.from(p);
        }
      }
      return csw !== null;
    }, 500);
    if (!ok) throw new BoardError(`no status for SCSI command 0x${cdb[0].toString(16)}`);
    if (csw.length !== 13 || csw.readUInt32LE(0) !== 0x53425355 || csw.readUInt32LE(4) !== tag) {
      throw new BoardError(`a bad status block for SCSI command 0x${cdb[0].toString(16)}`);
    }
    return { status: csw[12], residue: csw.readUInt32LE(8), data: Uint8Array.from(data) };
  }

  readCapacity() {
    const r = this.command([0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0], 8, true);
    if (r.status !== 0) throw new BoardError(`READ CAPACITY failed (status ${r.status})`);
    const v = Buffer.from(r.data);
    return { sectors: v.readUInt32BE(0) + 1, sectorSize: v.readUInt32BE(4) };
  }

  read(lba, count) {
    const cdb = [0x28, 0, lba >>> 24, (lba >> 16) & 0xff, (lba >> 8) & 0xff, lba & 0xff, 0, count >> 8, count & 0xff, 0];
    const r = this.command(cdb, count * SECTOR, true);
    if (r.status !== 0 || r.data.length !== count * SECTOR) {
      throw new BoardError(`READ(10) of ${count} sectors at ${lba} failed (status ${r.status}, ${r.data.length} bytes)`);
    }
    return r.data;
  }

  write(lba, bytes) {
    const count = bytes.length / SECTOR;
    const cdb = [0x2a, 0, lba >>> 24, (lba >> 16) & 0xff, (lba >> 8) & 0xff, lba & 0xff, 0, count >> 8, count & 0xff, 0];
    return this.command(cdb, bytes.length, false, bytes);
  }

  synchronize() {
    return this.command([0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0], 0, false);
  }
}

function mtools(args) {
  return execFileSync(args[0], args.slice(1), { env: { ...process.env, MTOOLS_SKIP_CHECK: '1' } }).toString();
}

// The capacity and the first sectors as the host reads them, against the drive in the flash chip
// read by mtools. The unit is a disk with a master boot record whose one partition is the volume:
// its boot sector must equal the flash's byte for byte, and minfo and mdir must read the same from
// an image of the sectors read over USB as from the flash.
function checkAgainstFlash(board) {
  const ms = new MassStorage(board);
  const { sectors, sectorSize } = ms.readCapacity();
  if (sectorSize !== SECTOR) throw new BoardError(`sector size ${sectorSize}`);
  const mbr = Buffer.from(ms.read(0, 1));
  if (mbr.readUInt16LE(510) !== 0xaa55) throw new BoardError('sector 0 is no master boot record');
  const first = mbr.readUInt32LE(446 + 8);
  const count = mbr.readUInt32LE(446 + 12);
  if (first === 0 || first + count > sectors) {
    throw new BoardError(`the partition (${count} sectors at ${first}) does not fit the ${sectors} sectors of the unit`);
  }
  const flashDrive = board.chip.flash.subarray(DRIVE_OFFSET, DRIVE_OFFSET + count * SECTOR);
  const boot = Buffer.from(ms.read(first, 1));
  if (!boot.equals(Buffer.from(flashDrive.subarray(0, SECTOR)))) {
    throw new BoardError('the boot sector read over USB differs from the flash');
  }
  // Boot sector, FATs and root directory: everything before the first data sector.
  const meta = boot.readUInt16LE(14) + boot.readUInt16LE(22) * boot[16] + Math.ceil((boot.readUInt16LE(17) * 32) / SECTOR);
  const overUsb = Buffer.alloc(count * SECTOR);
  Buffer.from(ms.read(first, meta)).copy(overUsb);

  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quillon-msc-'));
  try {
    const usbImage = path.join(dir, 'usb.img');
    const flashImage = path.join(dir, 'flash.img');
    fs.writeFileSync(usbImage, overUsb);
    fs.writeFileSync(flashImage, flashDrive);
    for (const tool of ['minfo', 'mdir']) {
      const a = mtools([tool, '-i', usbImage, '::']).replaceAll(usbImage, 'IMAGE');
      const f = mtools([tool, '-i', flashImage, '::']).replaceAll(flashImage, 'IMAGE');
      if (a !== f) throw new BoardError(`${tool} differs:\nover USB:\n${a}\nflash:\n${f}`);
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
  return { sectors, first, meta };
}

module.exports = { MassStorage, checkAgainstFlash, setup, bulkInterfaces };
