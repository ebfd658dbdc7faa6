// The mass-storage class's bulk-only transport: command blocks (CBW) from the host, the data stage,
// and the status (CSW), around the shared SCSI commands.
//
// A command block arrives in the controller's interrupt and is checked there; the command itself
// runs in a work item, since it reads and writes the drive, which the firmware's main thread must not
// be using meanwhile (the work queue is held back while it holds the drive's lock). The work item
// moves the data a packet at a time and waits for each packet on the interrupt. A READ(10) or
// WRITE(10) goes through the SCSI layer a sector at a time.
//
// When the device has less data than the host expects, the data stage ends with a short packet or,
// on a packet boundary, a stall of the endpoint that the host clears before it reads the status; a
// host sending more than the command takes is stalled the same way. A command block that is not
// one (wrong length or signature) stalls both endpoints until the host's bulk-only reset.
#include <string.h>

#include "rtos/bare/bare.h"
#include "rtos/bare/rp2040/usb.h"

namespace bare {

namespace {

constexpr uint32_t CBW_SIGNATURE = 0x43425355, CSW_SIGNATURE = 0x53425355;
constexpr size_t CBW_LEN = 31, CSW_LEN = 13;
constexpr uint8_t CSW_PASSED = 0, CSW_FAILED = 1;
constexpr uint8_t REQ_GET_MAX_LUN = 0xFE, REQ_BULK_ONLY_RESET = 0xFF;
constexpr uint8_t OP_WRITE_10 = 0x2A;
constexpr int64_t IDLE_SYNC_MS = 1000;
// The longest wait for the host within a command. The work item holds the main thread off while it
// waits, so a host that announces data and never moves it must not stop the board for long: the
// command then ends as a phase error, with both endpoints stalled until the host resets the unit.
constexpr int64_t HOST_WAIT_MS = 250;

enum class State : uint8_t { Closed, WaitCommand, Busy, WaitReset };

struct Cbw {
    uint32_t tag, expected;
    bool to_host;
    uint8_t lun, cb_len;
    uint8_t cb[16];
};

struct Msc {
    usbd::endpoints_t ep;
    volatile State state;
    Cbw cbw;
    usbd::scsi_lun_state_t luns[usbd::MAX_LUNS];
    // Transfer state the interrupt shares with the work item.
    volatile bool in_done, in_cleared, out_cleared;
    volatile size_t out_len;  // bytes of the last OUT packet, SIZE_MAX while one is awaited
    uint8_t out_packet[usb::PACKET];
    uint32_t session;  // the bus session the command started in
    alignas(4) uint8_t data[512];
    k_work work;
    k_work_delayable idle;
    usb::EndpointOwner owner;
};

Msc msc;

uint32_t le32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put_le32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

bool session_lost() { return usb::session() != msc.session; }

// Waits for `done` (set by the interrupt) unless the bus is reset; false when it did not come.
template <typename Done>
bool wait_for_host(Done done) {
    return wait_until([&] { return done() || session_lost(); }, K_MSEC(HOST_WAIT_MS)) && !session_lost();
}

// ---- the data stage, from the work item -----------------------------------------------------------

bool send_packet(const uint8_t *data, size_t len) {
    {
        IrqLock lock;
        if (session_lost()) return false;
        msc.in_done = false;
        usb::ep_send(msc.ep.bulk_in, data, len);
    }
    return wait_for_host([] { return msc.in_done; });
}

bool send(const uint8_t *data, size_t len) {
    for (size_t at = 0; at < len; at += usb::PACKET) {
        size_t n = len - at < usb::PACKET ? len - at : usb::PACKET;
        if (!send_packet(data + at, n)) return false;
    }
    return true;
}

// Receives up to `len` bytes (fewer when the host ends with a short packet); returns the count, or
// SIZE_MAX when the bus was reset or the host sent nothing in time.
size_t receive(uint8_t *data, size_t len) {
    size_t got = 0;
    while (got < len) {
        {
            IrqLock lock;
            if (session_lost()) return SIZE_MAX;
            msc.out_len = SIZE_MAX;
            usb::ep_receive(msc.ep.bulk_out);
        }
        if (!wait_for_host([] { return msc.out_len != SIZE_MAX; })) return SIZE_MAX;
        size_t n = msc.out_len;
        if (n > len - got) n = len - got;
        memcpy(data + got, msc.out_packet, n);
        got += n;
        if (msc.out_len < usb::PACKET) break;
    }
    return got;
}

// Stalls an endpoint and waits for the host to clear it (it does so before it reads the status).
bool stall_until_cleared(uint8_t address, volatile bool &cleared) {
    {
        IrqLock lock;
        cleared = false;
        usb::ep_stall(address);
    }
    return wait_for_host([&] { return cleared; });
}

struct Outcome {
    usbd::scsi_status_t status;
    uint32_t moved;
    bool ok;  // false: the bus went away, or the host did not move the data or clear a stall in time
};

Outcome data_to_host(usbd::scsi_command_t &cmd, usbd::scsi_lun_state_t &state) {
    uint32_t expected = msc.cbw.expected, sent = 0;
    usbd::scsi_status_t status;
    do {
        cmd.data = msc.data;
        cmd.data_len = expected - sent < sizeof msc.data ? expected - sent : sizeof msc.data;
        status = usbd::scsi_execute(&cmd, &state);
        if (status != usbd::SCSI_GOOD) break;
        size_t n = cmd.data_len < expected - sent ? cmd.data_len : expected - sent;
        if (!send(msc.data, n)) return {status, sent, false};
        sent += uint32_t(n);
    } while (cmd.more && sent < expected);
    // A short last packet ends the stage by itself; otherwise the stall does.
    if (sent < expected && sent % usb::PACKET == 0 && !stall_until_cleared(msc.ep.bulk_in, msc.in_cleared)) {
        return {status, sent, false};
    }
    return {status, sent, true};
}

Outcome data_from_host(usbd::scsi_command_t &cmd, usbd::scsi_lun_state_t &state) {
    uint32_t expected = msc.cbw.expected, got = 0;
    usbd::scsi_status_t status = usbd::SCSI_CHECK_CONDITION;
    if (msc.cbw.cb[0] == OP_WRITE_10) {
        do {
            size_t want = expected - got < sizeof msc.data ? expected - got : sizeof msc.data;
            size_t n = receive(msc.data, want);
            if (n == SIZE_MAX) return {status, got, false};
            cmd.data = msc.data;
            cmd.data_len = n;
            status = usbd::scsi_execute(&cmd, &state);
            got += uint32_t(n);
            if (status != usbd::SCSI_GOOD || n < want) break;
        } while (cmd.more && got < expected);
    } else {
        // No other command takes data from the host: it is refused with what the SCSI layer says.
        cmd.data = nullptr;
        cmd.data_len = 0;
        status = usbd::scsi_execute(&cmd, &state);
        if (status == usbd::SCSI_GOOD) status = usbd::SCSI_CHECK_CONDITION;
    }
    if (got < expected && !stall_until_cleared(msc.ep.bulk_out, msc.out_cleared)) return {status, got, false};
    return {status, got, true};
}

void await_command() {
    IrqLock lock;
    msc.state = State::WaitCommand;
    msc.out_len = 0;
    usb::ep_receive(msc.ep.bulk_out);
}

// The host went away or stopped in the middle of a command: after a bus reset it starts over;
// otherwise both endpoints stay stalled until its bulk-only reset (its recovery from a phase error).
void give_up() {
    IrqLock lock;
    if (session_lost()) return;  // the bus reset closed the unit; the next configuration opens it
    msc.state = State::WaitReset;
    usb::ep_stall(msc.ep.bulk_in);
    usb::ep_stall(msc.ep.bulk_out);
}

void run_command(k_work *) {
    const Cbw &cbw = msc.cbw;
    usbd::scsi_lun_state_t &state = msc.luns[cbw.lun];
    usbd::scsi_command_t cmd = {};
    cmd.lun = cbw.lun;
    cmd.cdb = cbw.cb;
    cmd.cdb_len = cbw.cb_len;
    cmd.host_to_device = !cbw.to_host && cbw.expected > 0;
    Outcome out;
    if (cbw.expected == 0) {
        cmd.data = msc.data;
        cmd.data_len = 0;
        out = {usbd::scsi_execute(&cmd, &state), 0, true};
    } else {
        out = cbw.to_host ? data_to_host(cmd, state) : data_from_host(cmd, state);
    }
    if (!out.ok) return give_up();
    uint8_t csw[CSW_LEN];
    put_le32(csw, CSW_SIGNATURE);
    put_le32(csw + 4, cbw.tag);
    put_le32(csw + 8, cbw.expected - out.moved);
    csw[12] = out.status == usbd::SCSI_GOOD ? CSW_PASSED : CSW_FAILED;
    if (!send(csw, sizeof csw)) return give_up();
    if (state.written) {
        k_work_cancel_delayable(&msc.idle);
        k_work_schedule(&msc.idle, K_MSEC(IDLE_SYNC_MS));
    }
    await_command();
}

// The host has written nothing for a while: what it wrote goes to flash.
void idle_sync(k_work *) {
    if (msc.state == State::Busy) {
        k_work_schedule(&msc.idle, K_MSEC(IDLE_SYNC_MS));
        return;
    }
    for (uint8_t i = 0; i < usbd::msc_lun_count(); i++) usbd::scsi_idle_sync(i, &msc.luns[i]);
}

// ---- interrupt side -------------------------------------------------------------------------------------

bool parse_cbw(const uint8_t *p, size_t len, Cbw *cbw) {
    if (len != CBW_LEN || le32(p) != CBW_SIGNATURE) return false;
    cbw->tag = le32(p + 4);
    cbw->expected = le32(p + 8);
    cbw->to_host = p[12] & 0x80;
    cbw->lun = p[13] & 0x0F;
    cbw->cb_len = p[14] & 0x1F;
    if (cbw->lun >= usbd::msc_lun_count() || cbw->cb_len < 1 || cbw->cb_len > 16) return false;
    memset(cbw->cb, 0, sizeof cbw->cb);
    memcpy(cbw->cb, p + 15, cbw->cb_len);
    return true;
}

void in_done(void *) { msc.in_done = true; }

void out_done(void *, const uint8_t *data, size_t len) {
    if (msc.state == State::WaitCommand) {
        if (!parse_cbw(data, len, &msc.cbw)) {
            msc.state = State::WaitReset;
            usb::ep_stall(msc.ep.bulk_in);
            usb::ep_stall(msc.ep.bulk_out);
            return;
        }
        msc.state = State::Busy;
        msc.session = usb::session();
        k_work_submit(&msc.work);
        return;
    }
    if (msc.state == State::Busy) {
        memcpy(msc.out_packet, data, len);
        msc.out_len = len;
    }
}

}  // namespace

// ---- class hooks (usb.h) ------------------------------------------------------------------------------

void usb::msc_configure(const usbd_context *ctx) {
    if (!usbd::has_class(ctx, "msc_0") || !usbd::class_endpoints(ctx, "msc_0", &msc.ep)) return;
    if (!msc.work.handler) {
        k_work_init(&msc.work, run_command);
        k_work_init_delayable(&msc.idle, idle_sync);
    }
    msc.owner = {in_done, out_done, nullptr};
    usb::ep_open(msc.ep.bulk_in, usb::TYPE_BULK, &msc.owner);
    usb::ep_open(msc.ep.bulk_out, usb::TYPE_BULK, &msc.owner);
    await_command();
}

void usb::msc_reset() { msc.state = State::Closed; }

int usb::msc_request(uint8_t interface, uint8_t request, uint16_t value, uint8_t *data, size_t len) {
    if (msc.state == State::Closed || interface != msc.ep.first_interface) return usb::NOT_MINE;
    switch (request) {
        case REQ_GET_MAX_LUN:
            if (len < 1) return -1;
            data[0] = uint8_t(usbd::msc_lun_count() - 1);
            return 1;
        case REQ_BULK_ONLY_RESET:
            // The host clears the endpoints' stalls next; the command block comes after that.
            if (msc.state != State::Busy) {
                msc.state = State::WaitCommand;
                if (!usb::ep_stalled(msc.ep.bulk_out)) usb::ep_receive(msc.ep.bulk_out);
            }
            return 0;
    }
    return -1;
}

void usb::msc_endpoint_cleared(uint8_t address) {
    if (msc.state == State::Closed) return;
    if (address == msc.ep.bulk_in) msc.in_cleared = true;
    if (address == msc.ep.bulk_out) {
        msc.out_cleared = true;
        if (msc.state == State::WaitCommand) usb::ep_receive(msc.ep.bulk_out);
    }
}

}  // namespace bare

