/*
 * wan_link: an emulated wide-area link between two TUN devices.
 *
 * Usage: wan_link [options] [NETNS_A:]DEV_A [NETNS_B:]DEV_B
 *
 * Creates TUN device DEV_A (inside network namespace NETNS_A, a name under
 * /run/netns, when given) and DEV_B likewise, then carries every IP packet
 * one side sends to the other side, through per-direction stages:
 *
 *   random loss -> drop-tail bottleneck (rate, queue limit) -> fixed delay
 *
 * "ab" is the direction from A to B, "ba" the reverse. Options:
 *   --delay MS        one-way delay, both directions (ms, fractions allowed)
 *   --delay-ab MS, --delay-ba MS
 *   --rate MBIT       bottleneck rate in Mbit/s, both directions (0: none)
 *   --rate-ab MBIT, --rate-ba MBIT
 *   --loss PERCENT    random loss per packet, both directions
 *   --loss-ab PERCENT, --loss-ba PERCENT
 *   --queue BYTES     bottleneck queue limit in bytes (default 1 BDP, at
 *                     least 64 KiB; the packet being sent counts)
 *   --queue-packets N queue limit in packets (both limits apply if given)
 *   --seed N          loss random seed (default 1)
 *   --slots N         packets the line can hold per direction (16384)
 *   --stats FILE      write counters there on exit (default stderr)
 *
 * The devices go away when the program ends (SIGTERM or SIGINT); it writes
 * its counters then. It prints "ready" on stdout once both devices exist.
 * Their MTU must stay under 2048 (one ring slot); the caller sets it.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <getopt.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

enum { SLOT_BYTES = 2048, READ_BATCH = 64 };

struct packet {
    uint64_t depart_ns; /* last bit leaves the bottleneck */
    uint64_t due_ns;    /* delivered to the far side */
    uint32_t len;
};

struct direction {
    const char *name;
    int in_fd, out_fd;
    uint64_t delay_ns;
    double rate_bps;     /* 0: no bottleneck */
    uint64_t loss_cut;   /* drop when a 64-bit draw is below this */
    uint64_t queue_limit_bytes, queue_limit_packets;
    uint64_t rng;
    /* The line is one ring: [head, txq) serialized and in flight,
     * [txq, tail) still queued at the bottleneck. Departure and due times
     * only grow along it, so order is kept and the head is always next. */
    struct packet *meta;
    unsigned char *data;
    uint32_t slots, head, txq, tail, count;
    uint64_t link_free_ns, queued_bytes, queued_packets;
    uint64_t in, lost, queue_drops, overflow, out, write_errors, max_queued_bytes;
};

static volatile sig_atomic_t stop_requested;

static void on_stop(int sig)
{
    (void)sig;
    stop_requested = 1;
}

static uint64_t now_ns(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000000u + (uint64_t)ts.tv_nsec;
}

/* xorshift64*: quick, and a seed replays the same loss pattern. */
static uint64_t next_random(uint64_t *s)
{
    uint64_t x = *s;
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    *s = x;
    return x * 0x2545F4914F6CDD1DULL;
}

static uint64_t seed_mix(uint64_t z)
{
    z += 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    return z ? z : 1;
}

static void die(const char *what)
{
    fprintf(stderr, "wan_link: %s: %s\n", what, strerror(errno));
    exit(1);
}

static void usage_error(const char *msg)
{
    fprintf(stderr, "wan_link: %s (see the comment at the top of wan_link.c)\n", msg);
    exit(2);
}

static double number(const char *text, const char *option)
{
    char *end;
    errno = 0;
    double v = strtod(text, &end);
    if (errno || end == text || *end || v < 0)
        usage_error(option);
    return v;
}

/* Opens a TUN device named DEV inside NETNS (or here), so its traffic never
 * passes the namespace the program runs in. */
static int open_tun(const char *where)
{
    char netns[256] = "";
    const char *dev = where;
    const char *colon = strchr(where, ':');
    if (colon) {
        size_t n = (size_t)(colon - where);
        if (n == 0 || n >= sizeof netns)
            usage_error("bad namespace name");
        memcpy(netns, where, n);
        netns[n] = '\0';
        dev = colon + 1;
    }
    if (!*dev || strlen(dev) >= IFNAMSIZ)
        usage_error("bad device name");

    int home = -1;
    if (*netns) {
        char path[300];
        snprintf(path, sizeof path, "/run/netns/%s", netns);
        home = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        int target = open(path, O_RDONLY | O_CLOEXEC);
        if (home < 0 || target < 0)
            die(path);
        if (setns(target, CLONE_NEWNET) < 0)
            die("setns");
        close(target);
    }
    /* The device joins the namespace the fd was opened in. */
    int fd = open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        die("/dev/net/tun");
    struct ifreq ifr;
    memset(&ifr, 0, sizeof ifr);
    ifr.ifr_flags = IFF_TUN | IFF_NO_PI;
    memcpy(ifr.ifr_name, dev, strlen(dev));
    if (ioctl(fd, TUNSETIFF, &ifr) < 0)
        die(dev);
    if (home >= 0) {
        if (setns(home, CLONE_NEWNET) < 0)
            die("setns back");
        close(home);
    }
    return fd;
}

static void *map_bytes(size_t n)
{
    /* Untouched pages cost nothing: the ring is only as resident as it gets full. */
    void *p = mmap(NULL, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        die("mmap");
    return p;
}

/* Packets whose last bit has left the bottleneck no longer hold its queue. */
static void drain_queue(struct direction *d, uint64_t now)
{
    while (d->txq != d->tail && d->meta[d->txq].depart_ns <= now) {
        d->queued_bytes -= d->meta[d->txq].len;
        d->queued_packets--;
        d->txq = (d->txq + 1) % d->slots;
    }
}

static unsigned char scratch[SLOT_BYTES];

static void take_packets(struct direction *d)
{
    for (int i = 0; i < READ_BATCH; i++) {
        int full = d->count == d->slots;
        unsigned char *buf = full ? scratch : d->data + (size_t)d->tail * SLOT_BYTES;
        ssize_t n = read(d->in_fd, buf, SLOT_BYTES);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN)
                return;
            die("read");
        }
        if (n == 0)
            return;
        d->in++;
        if (full) {
            d->overflow++;
            continue;
        }
        if (d->loss_cut && next_random(&d->rng) < d->loss_cut) {
            d->lost++;
            continue;
        }
        uint64_t now = now_ns();
        drain_queue(d, now);
        uint64_t depart = now;
        if (d->rate_bps > 0) {
            if ((d->queue_limit_bytes && d->queued_bytes + (uint64_t)n > d->queue_limit_bytes) ||
                (d->queue_limit_packets && d->queued_packets + 1 > d->queue_limit_packets)) {
                d->queue_drops++;
                continue;
            }
            uint64_t start = d->link_free_ns > now ? d->link_free_ns : now;
            depart = start + (uint64_t)((double)n * 8e9 / d->rate_bps + 0.5);
            d->link_free_ns = depart;
        }
        struct packet *p = &d->meta[d->tail];
        p->len = (uint32_t)n;
        p->depart_ns = depart;
        p->due_ns = depart + d->delay_ns;
        if (depart > now) {
            d->queued_bytes += (uint64_t)n;
            d->queued_packets++;
            if (d->queued_bytes > d->max_queued_bytes)
                d->max_queued_bytes = d->queued_bytes;
        } else if (d->txq == d->tail) {
            /* Already through the bottleneck: keep txq off the queue. */
            d->txq = (d->txq + 1) % d->slots;
        }
        d->tail = (d->tail + 1) % d->slots;
        d->count++;
    }
}

static void deliver_due(struct direction *d, uint64_t now)
{
    drain_queue(d, now);
    while (d->count && d->meta[d->head].due_ns <= now) {
        const struct packet *p = &d->meta[d->head];
        ssize_t n = write(d->out_fd, d->data + (size_t)d->head * SLOT_BYTES, p->len);
        /* A device still down (EIO) or full loses the packet, as a wire would. */
        if (n == (ssize_t)p->len)
            d->out++;
        else
            d->write_errors++;
        d->head = (d->head + 1) % d->slots;
        d->count--;
    }
}

static void report(FILE *f, const struct direction *d)
{
    fprintf(f,
            "%s in %llu lost %llu queue_drops %llu overflow %llu out %llu write_errors %llu "
            "max_queued_bytes %llu left %u\n",
            d->name, (unsigned long long)d->in, (unsigned long long)d->lost,
            (unsigned long long)d->queue_drops, (unsigned long long)d->overflow,
            (unsigned long long)d->out, (unsigned long long)d->write_errors,
            (unsigned long long)d->max_queued_bytes, d->count);
}

int main(int argc, char **argv)
{
    double delay_ms[2] = {0, 0}, rate_mbit[2] = {0, 0}, loss_pct[2] = {0, 0};
    double queue_bytes = -1, queue_packets = 0, slots = 16384;
    uint64_t seed = 1;
    const char *stats_path = NULL;
    enum { DELAY = 256, DELAY_AB, DELAY_BA, RATE, RATE_AB, RATE_BA, LOSS, LOSS_AB, LOSS_BA,
           QUEUE, QUEUE_PACKETS, SEED, SLOTS, STATS };
    static const struct option options[] = {
        {"delay", required_argument, NULL, DELAY},
        {"delay-ab", required_argument, NULL, DELAY_AB},
        {"delay-ba", required_argument, NULL, DELAY_BA},
        {"rate", required_argument, NULL, RATE},
        {"rate-ab", required_argument, NULL, RATE_AB},
        {"rate-ba", required_argument, NULL, RATE_BA},
        {"loss", required_argument, NULL, LOSS},
        {"loss-ab", required_argument, NULL, LOSS_AB},
        {"loss-ba", required_argument, NULL, LOSS_BA},
        {"queue", required_argument, NULL, QUEUE},
        {"queue-packets", required_argument, NULL, QUEUE_PACKETS},
        {"seed", required_argument, NULL, SEED},
        {"slots", required_argument, NULL, SLOTS},
        {"stats", required_argument, NULL, STATS},
        {NULL, 0, NULL, 0},
    };
    int c;
    while ((c = getopt_long(argc, argv, "", options, NULL)) != -1) {
        switch (c) {
        case DELAY: delay_ms[0] = delay_ms[1] = number(optarg, "--delay"); break;
        case DELAY_AB: delay_ms[0] = number(optarg, "--delay-ab"); break;
        case DELAY_BA: delay_ms[1] = number(optarg, "--delay-ba"); break;
        case RATE: rate_mbit[0] = rate_mbit[1] = number(optarg, "--rate"); break;
        case RATE_AB: rate_mbit[0] = number(optarg, "--rate-ab"); break;
        case RATE_BA: rate_mbit[1] = number(optarg, "--rate-ba"); break;
        case LOSS: loss_pct[0] = loss_pct[1] = number(optarg, "--loss"); break;
        case LOSS_AB: loss_pct[0] = number(optarg, "--loss-ab"); break;
        case LOSS_BA: loss_pct[1] = number(optarg, "--loss-ba"); break;
        case QUEUE: queue_bytes = number(optarg, "--queue"); break;
        case QUEUE_PACKETS: queue_packets = number(optarg, "--queue-packets"); break;
        case SEED: seed = (uint64_t)number(optarg, "--seed"); break;
        case SLOTS: slots = number(optarg, "--slots"); break;
        case STATS: stats_path = optarg; break;
        default: usage_error("bad option");
        }
    }
    if (argc - optind != 2)
        usage_error("two devices needed");
    if (slots < 16 || slots > 1048576)
        usage_error("--slots out of range");
    for (int i = 0; i < 2; i++)
        if (loss_pct[i] > 100 || delay_ms[i] > 60000)
            usage_error("loss or delay out of range");

    /* Signals are only taken inside ppoll, so a stop never lands mid-step. */
    sigset_t blocked, during_poll;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGINT);
    sigprocmask(SIG_BLOCK, &blocked, &during_poll);
    sigdelset(&during_poll, SIGTERM);
    sigdelset(&during_poll, SIGINT);
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_stop;
    sigaction(SIGTERM, &sa, NULL);
    sigaction(SIGINT, &sa, NULL);

    int fd_a = open_tun(argv[optind]);
    int fd_b = open_tun(argv[optind + 1]);

    struct direction dirs[2];
    memset(dirs, 0, sizeof dirs);
    for (int i = 0; i < 2; i++) {
        struct direction *d = &dirs[i];
        d->name = i == 0 ? "ab" : "ba";
        d->in_fd = i == 0 ? fd_a : fd_b;
        d->out_fd = i == 0 ? fd_b : fd_a;
        d->delay_ns = (uint64_t)(delay_ms[i] * 1e6 + 0.5);
        d->rate_bps = rate_mbit[i] * 1e6;
        d->loss_cut = loss_pct[i] >= 100 ? UINT64_MAX
                                         : (uint64_t)(loss_pct[i] / 100.0 * 18446744073709551616.0);
        if (queue_bytes >= 0) {
            d->queue_limit_bytes = (uint64_t)queue_bytes;
        } else {
            /* One bandwidth-delay product of the round trip, a common buffer size. */
            double bdp = d->rate_bps / 8 * (delay_ms[0] + delay_ms[1]) / 1000;
            d->queue_limit_bytes = (uint64_t)(bdp > 65536 ? bdp : 65536);
        }
        d->queue_limit_packets = (uint64_t)queue_packets;
        d->rng = seed_mix(seed * 2 + (uint64_t)i);
        d->slots = (uint32_t)slots;
        d->meta = map_bytes(sizeof(struct packet) * d->slots);
        d->data = map_bytes((size_t)SLOT_BYTES * d->slots);
    }

    printf("ready\n");
    fflush(stdout);

    struct pollfd pfd[2] = {{.fd = fd_a, .events = POLLIN}, {.fd = fd_b, .events = POLLIN}};
    while (!stop_requested) {
        uint64_t now = now_ns();
        deliver_due(&dirs[0], now);
        deliver_due(&dirs[1], now);

        struct timespec wait, *timeout = NULL;
        uint64_t next = UINT64_MAX;
        for (int i = 0; i < 2; i++)
            if (dirs[i].count && dirs[i].meta[dirs[i].head].due_ns < next)
                next = dirs[i].meta[dirs[i].head].due_ns;
        if (next != UINT64_MAX) {
            uint64_t left = next > now ? next - now : 0;
            wait.tv_sec = (time_t)(left / 1000000000u);
            wait.tv_nsec = (long)(left % 1000000000u);
            timeout = &wait;
        }
        int ready = ppoll(pfd, 2, timeout, &during_poll);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            die("ppoll");
        }
        for (int i = 0; i < 2; i++) {
            if (pfd[i].revents & (POLLERR | POLLHUP | POLLNVAL)) {
                errno = EIO;
                die("tun device");
            }
            if (pfd[i].revents & POLLIN)
                take_packets(&dirs[i]);
        }
    }

    FILE *out = stderr;
    if (stats_path && !(out = fopen(stats_path, "w")))
        die(stats_path);
    report(out, &dirs[0]);
    report(out, &dirs[1]);
    if (out != stderr)
        fclose(out);
    return 0;
}
