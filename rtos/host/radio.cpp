// The simulated radio: the station and access-point interfaces and their Wi-Fi management.
//
// The networks in the air are the wiring file's [[wifi_network]] sections. Requests are
// answered as the radio's driver answers them: at once with 0 or an error, and later with
// events, which one management thread delivers to the registered callbacks in order (a scan's
// results for its channel, then its done event; a join's result, then the address). A join
// gives the station the network's address; from then on the board's sockets have a network
// (net.cpp) until it leaves, the interface goes down, or the network goes off the air.
#include "rtos.h"
#include "rtos/host/bench/bench.h"
#include "rtos/host/host.h"

#include <pthread.h>
#include <string.h>
#include <time.h>

// Requests change the state under radio_lock and return at once. Whatever has to happen later goes
// as a job into a ring of 32, which one detached thread, started with the first job, empties in
// order. That thread sleeps for the air time, may change the state again, and calls the handlers
// with the lock released, so a handler can make requests of its own. The joined network and the
// access-point flag together decide the link the sockets see, so update_link follows a change to
// either. Searches of the network list take the bench lock and release it before radio_lock is
// taken.
struct net_if {
    const uint8_t mac[WIFI_MAC_ADDR_LEN];
    bool up;
};
// The code tells the two interfaces apart by the address of these objects, so an interface pointer
// has to come from the getters below. Both start down, and scans and joins on the station get
// -RTOS_ENETDOWN until net_if_up.
static net_if sta_iface = {{0x28, 0xcd, 0xc1, 0x0b, 0x5e, 0x01}, false};
static net_if sap_iface = {{0x28, 0xcd, 0xc1, 0x0b, 0x5e, 0x02}, false};

// What the radio has: guarded by radio_lock; events go out without it held.
static pthread_mutex_t radio_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t radio_wake = PTHREAD_COND_INITIALIZER;
// Linked through the callers' own structures in the order they were added. Nothing is copied or
// freed here, so a callback has to stay alive while it is registered.
static net_mgmt_event_callback *callbacks;
static host_access_point *joined;  // the network the station is associated with
static bool ap_enabled;
// Each scan job carries the value from when it was queued. A job queued at 3 goes stale when a
// cancel, or taking the station down, makes it 4: run_scan then sends no further results and no
// done event.
static uint32_t scan_generation;   // a cancel makes queued scan jobs stale
static char hostname[NET_HOSTNAME_MAX_LEN + 1] = "zephyr";
static const uint8_t ap_own_address[4] = {192, 168, 4, 1};
static const uint8_t ap_netmask[4] = {255, 255, 255, 0};

// ---- the networks in the air ---------------------------------------------------------------

static host_access_point *access_points;

host_access_point *host_access_points(void) { return access_points; }

// Appends, so the networks keep the order they were added in; that order matters because
// join_status takes the first match. The node's next must already be null, as it is not set here.
void host_access_point_add(host_access_point *ap) {
    host_access_point **tail = &access_points;
    while (*tail) tail = &(*tail)->next;
    *tail = ap;
}

// ---- the management thread's jobs -------------------------------------------------------------

enum job_kind : uint8_t { JOB_SCAN, JOB_CONNECT, JOB_LOST, JOB_LEFT };
struct job {
    job_kind kind;
    uint8_t channel;           // JOB_SCAN
    uint32_t generation;       // JOB_SCAN
    host_access_point *ap;     // JOB_CONNECT (null: not found), JOB_LOST
    // JOB_LEFT uses this too, as the reason in its disconnect event; both places that queue one
    // pass 0.
    int status;                // JOB_CONNECT
};
constexpr int JOB_QUEUE = 32;
static job jobs[JOB_QUEUE];
static int job_head, job_count;
static bool thread_started;

// The split keeps the nanoseconds below one second, as nanosleep requires: 1500 ms becomes 1 s and
// 500000000 ns.
static void sleep_ms(long ms) {
    timespec t = {ms / 1000, (ms % 1000) * 1000000};
    nanosleep(&t, nullptr);
}

// The lock covers only the read of the list head. Handlers must run without it: they may call
// functions that take radio_lock, and a default mutex locked twice by one thread would hang.
static void deliver(uint32_t event, net_if *iface, const void *info, size_t len) {
    pthread_mutex_lock(&radio_lock);
    net_mgmt_event_callback *list = callbacks;
    pthread_mutex_unlock(&radio_lock);
    for (net_mgmt_event_callback *cb = list; cb; cb = cb->next) {
        if (cb->event_mask & event) {
            // The info belongs to the job being run, usually on that function's stack, so a
            // handler must copy what it wants to keep after it returns.
            cb->info = info;
            cb->info_length = len;
            cb->handler(cb, event, iface);
        }
    }
}

static void update_link(void) {
    // Called with radio_lock held.
    if (joined) host_net_set_link(true, joined->address);
    else if (ap_enabled) host_net_set_link(true, ap_own_address);
    else host_net_set_link(false, nullptr);
}

static void run_scan(const job &j) {
    sleep_ms(2);  // the dwell on a channel
    wifi_scan_result results[16];
    int n = 0;
    {
        // Matches are copied out under the bench lock and delivered after its release, so handlers
        // see a snapshot and never run with it held. Matches past the sixteenth are left out.
        bench::BenchLock lock;
        for (host_access_point *ap = access_points; ap && n < 16; ap = ap->next) {
            if (!ap->in_air || ap->channel != j.channel) continue;
            wifi_scan_result &r = results[n++];
            // Only ssid_length bytes of the name are copied below, so clearing first keeps stack
            // leftovers out of the rest of the result.
            memset(&r, 0, sizeof(r));
            memcpy(r.ssid, ap->ssid, ap->ssid_length);
            r.ssid_length = ap->ssid_length;
            memcpy(r.mac, ap->bssid, WIFI_MAC_ADDR_LEN);
            r.mac_length = WIFI_MAC_ADDR_LEN;
            r.rssi = ap->rssi;
            r.channel = ap->channel;
            r.security = ap->security;
        }
    }
    for (int i = 0; i < n; i++) {
        // Checked before each result, because a handler or another thread may cancel between two
        // of them.
        pthread_mutex_lock(&radio_lock);
        bool stale = j.generation != scan_generation;
        pthread_mutex_unlock(&radio_lock);
        if (stale) return;
        deliver(NET_EVENT_WIFI_SCAN_RESULT, &sta_iface, &results[i], sizeof(results[i]));
    }
    // A last check covers a cancel during the final result, and is the only one when the channel
    // had no networks. An empty channel still gets its done event.
    pthread_mutex_lock(&radio_lock);
    bool stale = j.generation != scan_generation;
    pthread_mutex_unlock(&radio_lock);
    wifi_status done = {0};
    if (!stale) deliver(NET_EVENT_WIFI_SCAN_DONE, &sta_iface, &done, sizeof(done));
}

static void run_connect(const job &j) {
    sleep_ms(5);  // authentication and association
    wifi_status result = {j.status};
    // The state changes before the events go out, so a handler that asks for the status or the
    // address already sees the new network. A failed join sends only its result.
    if (j.status == WIFI_STATUS_CONN_SUCCESS) {
        pthread_mutex_lock(&radio_lock);
        joined = j.ap;
        update_link();
        pthread_mutex_unlock(&radio_lock);
    }
    deliver(NET_EVENT_WIFI_CONNECT_RESULT, &sta_iface, &result, sizeof(result));
    if (j.status == WIFI_STATUS_CONN_SUCCESS) deliver(NET_EVENT_IPV4_ADDR_ADD, &sta_iface, nullptr, 0);
}

static void run_lost(const job &j) {
    pthread_mutex_lock(&radio_lock);
    // The station may have left or joined another network while the job was queued; then nothing
    // changes and no events are sent.
    bool was_joined = joined == j.ap;
    if (was_joined) {
        joined = nullptr;
        update_link();
    }
    pthread_mutex_unlock(&radio_lock);
    if (was_joined) {
        wifi_status reason = {WIFI_STATUS_CONN_AP_NOT_FOUND};
        deliver(NET_EVENT_IPV4_ADDR_DEL, &sta_iface, nullptr, 0);
        deliver(NET_EVENT_WIFI_DISCONNECT_RESULT, &sta_iface, &reason, sizeof(reason));
    }
}

// The station left its network (disconnect request, interface down): only the events remain.
static void run_left(const job &j) {
    wifi_status reason = {j.status};
    deliver(NET_EVENT_IPV4_ADDR_DEL, &sta_iface, nullptr, 0);
    deliver(NET_EVENT_WIFI_DISCONNECT_RESULT, &sta_iface, &reason, sizeof(reason));
}

static void *management_thread(void *) {
    for (;;) {
        // The wait sits in a loop because a condition wait can wake without a signal. Waiting
        // releases radio_lock, so requests can queue jobs meanwhile.
        pthread_mutex_lock(&radio_lock);
        while (job_count == 0) pthread_cond_wait(&radio_wake, &radio_lock);
        // Copied out because the slot can be filled again as soon as the lock is released. Jobs
        // run one at a time, so a join's 5 ms also delays a scan queued behind it.
        job j = jobs[job_head];
        job_head = (job_head + 1) % JOB_QUEUE;
        job_count--;
        pthread_mutex_unlock(&radio_lock);
        switch (j.kind) {
            case JOB_SCAN: run_scan(j); break;
            case JOB_CONNECT: run_connect(j); break;
            case JOB_LOST: run_lost(j); break;
            case JOB_LEFT: run_left(j); break;
        }
    }
    return nullptr;
}

// Queues a job; called with radio_lock held. -ENOMEM when the queue is full.
static int queue_job(const job &j) {
    // Holding radio_lock here means only one thread is ever started. If that fails, the flag stays
    // false and the next job tries again.
    if (!thread_started) {
        pthread_t t;
        if (pthread_create(&t, nullptr, management_thread, nullptr) != 0) return -RTOS_ENOMEM;
        pthread_detach(t);
        thread_started = true;
    }
    if (job_count == JOB_QUEUE) return -RTOS_ENOMEM;
    // The free slot follows the newest job, wrapping at the end: with the head at 30 and 3 jobs
    // waiting, the new one goes to slot 1.
    jobs[(job_head + job_count) % JOB_QUEUE] = j;
    job_count++;
    pthread_cond_signal(&radio_wake);
    return 0;
}

// Takes radio_lock itself, so the caller must not hold it. The station counts as joined until the
// management thread reaches the job.
void host_radio_network_lost(host_access_point *ap) {
    pthread_mutex_lock(&radio_lock);
    queue_job({JOB_LOST, 0, 0, ap, 0});
    pthread_mutex_unlock(&radio_lock);
}

// ---- interfaces --------------------------------------------------------------------------------

net_if *net_if_get_wifi_sta(void) { return &sta_iface; }
net_if *net_if_get_wifi_sap(void) { return &sap_iface; }

int net_if_up(net_if *iface) {
    pthread_mutex_lock(&radio_lock);
    bool was = iface->up;
    iface->up = true;
    pthread_mutex_unlock(&radio_lock);
    return was ? -RTOS_EALREADY : 0;
}

// Taking the station down also cancels its scans and leaves its network; taking the access point
// down disables it. The link is worked out again in both cases, and the return value only tells
// whether the interface had been up.
int net_if_down(net_if *iface) {
    pthread_mutex_lock(&radio_lock);
    bool was = iface->up;
    iface->up = false;
    if (iface == &sta_iface) {
        scan_generation++;
        if (joined) {
            // Cleared at once, so carrier and address queries see the change when the call
            // returns; the events follow from the management thread.
            joined = nullptr;
            queue_job({JOB_LEFT, 0, 0, nullptr, 0});
        }
    } else {
        ap_enabled = false;
    }
    update_link();
    pthread_mutex_unlock(&radio_lock);
    return was ? 0 : -RTOS_EALREADY;
}

bool net_if_is_up(net_if *iface) {
    pthread_mutex_lock(&radio_lock);
    bool up = iface->up;
    pthread_mutex_unlock(&radio_lock);
    return up;
}

// Carrier means associated for the station and enabled for the access point. The up flag plays no
// part, so an interface that is up can still lack carrier.
bool net_if_is_carrier_ok(net_if *iface) {
    pthread_mutex_lock(&radio_lock);
    bool ok = iface == &sta_iface ? joined != nullptr : ap_enabled;
    pthread_mutex_unlock(&radio_lock);
    return ok;
}

bool net_if_is_dormant(net_if *iface) { return !net_if_is_carrier_ok(iface); }

size_t net_if_get_link_addr(net_if *iface, const uint8_t **addr) {
    *addr = iface->mac;
    return WIFI_MAC_ADDR_LEN;
}

// Without a network the configuration stays all zeros and the call still returns 0, so callers
// must look at the address, as net_icmp_ping does. The access point names itself as gateway and
// leaves the DNS server zero.
int net_if_ipv4_config_get(net_if *iface, net_if_ipv4_config *config) {
    memset(config, 0, sizeof(*config));
    pthread_mutex_lock(&radio_lock);
    if (iface == &sta_iface && joined) {
        memcpy(config->address, joined->address, 4);
        memcpy(config->netmask, joined->netmask, 4);
        memcpy(config->gateway, joined->gateway, 4);
        memcpy(config->dns, joined->dns, 4);
    } else if (iface == &sap_iface && ap_enabled) {
        memcpy(config->address, ap_own_address, 4);
        memcpy(config->netmask, ap_netmask, 4);
        memcpy(config->gateway, ap_own_address, 4);
    }
    pthread_mutex_unlock(&radio_lock);
    return 0;
}

// ---- management requests -----------------------------------------------------------------------

// The network a join asks for, and how the join will end. Called with the bench lock held.
static int join_status(const wifi_connect_req_params &p, host_access_point **found) {
    *found = nullptr;
    for (host_access_point *ap = access_points; ap; ap = ap->next) {
        if (!ap->in_air || ap->ssid_length != p.ssid_length || memcmp(ap->ssid, p.ssid, p.ssid_length) != 0) continue;
        // A null bssid or a channel of 0 accepts any; otherwise both must match, which picks one
        // of several networks that share a name.
        if (p.bssid && memcmp(p.bssid, ap->bssid, WIFI_MAC_ADDR_LEN) != 0) continue;
        if (p.channel && p.channel != ap->channel) continue;
        *found = ap;
        size_t want = strlen(ap->password);
        bool open = ap->security == WIFI_SECURITY_TYPE_NONE;
        // An open network accepts only an empty password; others need the same length and bytes.
        // The network is reported as found even when the password is wrong, because
        // request_connect needs it to see whether it answers.
        bool right = open ? p.psk_length == 0
                          : p.psk_length == want && memcmp(p.psk, ap->password, want) == 0;
        return right ? WIFI_STATUS_CONN_SUCCESS : WIFI_STATUS_CONN_WRONG_PASSWORD;
    }
    return WIFI_STATUS_CONN_AP_NOT_FOUND;
}

// Called with radio_lock held; the network was looked up before (the bench lock comes first).
static int request_connect(host_access_point *ap, int status) {
    if (!sta_iface.up) return -RTOS_ENETDOWN;
    // A new join drops the current network first, whatever its own outcome, and queues no leave
    // events for it.
    if (joined) {
        joined = nullptr;
        update_link();
    }
    if (ap && !ap->answers) return 0;  // nobody answers: the caller's time limit ends it
    return queue_job({JOB_CONNECT, 0, 0, ap, status});
}

int net_mgmt(uint32_t request, net_if *iface, void *data, size_t len) {
    host_access_point *ap = nullptr;
    int status = WIFI_STATUS_CONN_AP_NOT_FOUND;
    // The size is checked before join_status reads the parameters. The lookup happens here, ahead
    // of radio_lock, to keep the lock order; a malformed request skips it and is refused in the
    // switch.
    if (request == NET_REQUEST_WIFI_CONNECT && data && len == sizeof(wifi_connect_req_params)) {
        bench::BenchLock lock;
        status = join_status(*static_cast<const wifi_connect_req_params *>(data), &ap);
    }
    pthread_mutex_lock(&radio_lock);
    int rc = 0;
    switch (request) {
        case NET_REQUEST_WIFI_SCAN: {
            const wifi_scan_params *p = static_cast<const wifi_scan_params *>(data);
            if (iface != &sta_iface || !p || len != sizeof(*p) || p->channel < 1 || p->channel > 14) rc = -RTOS_EINVAL;
            else if (!iface->up) rc = -RTOS_ENETDOWN;
            else rc = queue_job({JOB_SCAN, p->channel, scan_generation, nullptr, 0});
            break;
        }
        // Succeeds even when no scan is waiting.
        case NET_REQUEST_WIFI_SCAN_CANCEL:
            scan_generation++;
            break;
        case NET_REQUEST_WIFI_CONNECT:
            if (iface != &sta_iface || !data || len != sizeof(wifi_connect_req_params)) rc = -RTOS_EINVAL;
            else rc = request_connect(ap, status);
            break;
        case NET_REQUEST_WIFI_DISCONNECT:
            if (!joined) {
                rc = -RTOS_EALREADY;
            } else {
                joined = nullptr;
                update_link();
                queue_job({JOB_LEFT, 0, 0, nullptr, 0});
            }
            break;
        case NET_REQUEST_WIFI_IFACE_STATUS: {
            wifi_iface_status *s = static_cast<wifi_iface_status *>(data);
            if (!s || len != sizeof(*s)) {
                rc = -RTOS_EINVAL;
                break;
            }
            // The access point, or a station without a network, gets this cleared structure with a
            // return of 0.
            memset(s, 0, sizeof(*s));
            if (iface == &sta_iface && joined) {
                s->state = WIFI_STATE_COMPLETED;
                memcpy(s->ssid, joined->ssid, joined->ssid_length);
                s->ssid_length = joined->ssid_length;
                memcpy(s->bssid, joined->bssid, WIFI_MAC_ADDR_LEN);
                s->channel = joined->channel;
                s->rssi = joined->rssi;
                s->security = joined->security;
            }
            break;
        }
        case NET_REQUEST_WIFI_AP_ENABLE:
            if (iface != &sap_iface || !data || len != sizeof(wifi_connect_req_params)) {
                rc = -RTOS_EINVAL;
            } else {
                // Enabling brings the interface up by itself, so no net_if_up is needed first, and
                // it sends no event.
                iface->up = true;
                ap_enabled = true;
                update_link();
            }
            break;
        case NET_REQUEST_WIFI_AP_DISABLE:
            if (!ap_enabled) rc = -RTOS_EALREADY;
            ap_enabled = false;
            update_link();
            break;
        default:
            rc = -RTOS_ENOTSUP;
    }
    pthread_mutex_unlock(&radio_lock);
    return rc;
}

// Has to run before the callback is added. On one already in the list, clearing next would cut off
// the entries after it.
void net_mgmt_init_event_callback(net_mgmt_event_callback *cb, net_mgmt_event_handler_t handler, uint32_t mask) {
    cb->next = nullptr;
    cb->handler = handler;
    cb->event_mask = mask;
    cb->info = nullptr;
    cb->info_length = 0;
}

void net_mgmt_add_event_callback(net_mgmt_event_callback *cb) {
    pthread_mutex_lock(&radio_lock);
    // The search stops at the end of the list or at the callback itself, so adding one twice
    // leaves a single entry.
    net_mgmt_event_callback **p = &callbacks;
    while (*p && *p != cb) p = &(*p)->next;
    if (!*p) *p = cb;
    pthread_mutex_unlock(&radio_lock);
}

void net_mgmt_del_event_callback(net_mgmt_event_callback *cb) {
    pthread_mutex_lock(&radio_lock);
    // p is the link that leads to the entry, so the first one is removed like any other. A
    // callback that is not listed changes nothing.
    for (net_mgmt_event_callback **p = &callbacks; *p; p = &(*p)->next) {
        if (*p == cb) {
            *p = cb->next;
            break;
        }
    }
    pthread_mutex_unlock(&radio_lock);
}

// Returns the live buffer, so a later net_hostname_set changes what the caller sees.
const char *net_hostname_get(void) { return hostname; }

int net_hostname_set(const char *host, size_t len) {
    // The name need not be terminated. One of exactly NET_HOSTNAME_MAX_LEN bytes fits, as the
    // buffer has one more for the terminator.
    if (len > NET_HOSTNAME_MAX_LEN) return -RTOS_ENOMEM;
    pthread_mutex_lock(&radio_lock);
    memcpy(hostname, host, len);
    hostname[len] = '\0';
    pthread_mutex_unlock(&radio_lock);
    return 0;
}

// Echoes come back from the simulated network's own hosts (the board itself, the gateway,
// the DNS server) after a millisecond; every other address stays silent.
int net_icmp_ping(net_if *iface, const uint8_t address[4], int32_t timeout_ms) {
    net_if_ipv4_config config;
    net_if_ipv4_config_get(iface, &config);
    static const uint8_t none[4] = {0, 0, 0, 0};
    // Without an address nothing answers. The first test is needed because an unjoined
    // configuration is all zeros and would otherwise match a ping to 0.0.0.0.
    bool answers = memcmp(config.address, none, 4) != 0 &&
                   (memcmp(address, config.address, 4) == 0 || memcmp(address, config.gateway, 4) == 0 ||
                    memcmp(address, config.dns, 4) == 0);
    if (answers) {
        sleep_ms(1);
        return 1;
    }
    k_sleep(K_MSEC(timeout_ms));
    return -RTOS_ETIMEDOUT;
}
