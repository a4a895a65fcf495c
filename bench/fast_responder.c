/* A fast responder: sensors on a pseudo-terminal that answer "LR" (and "ID") at once, with no
 * turnaround, at the pace of the line (10 bits a character): a request is heard once its
 * last character would have arrived on a wire, and its answer is written when its last
 * character would have gone out. So a client's polls a second on it are the line's and the
 * client's own, with no simulator's wake-ups between.
 *   fast_responder BAUD SENSORS
 * Prints the slave's path on its first line, then answers sensors 01..SENSORS until it is
 * killed. Each answer reads 10000 times the address. */

#define _GNU_SOURCE
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

static int64_t Now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

static void SleepUntil(int64_t at)
{
    struct timespec t = {(time_t)(at / 1000000000), (long)(at % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, NULL) != 0) {}
}

static int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fputs("usage: fast_responder BAUD SENSORS\n", stderr);
        return 3;
    }
    const long baud = atol(argv[1]);
    const int sensors = atoi(argv[2]);
    if (baud <= 0 || sensors < 1 || sensors > 255) {
        fputs("fast_responder: bad baud or sensor count\n", stderr);
        return 3;
    }
    const int64_t character = 10 * 1000000000LL / baud;
    prctl(PR_SET_TIMERSLACK, 1UL);

    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        perror("fast_responder: pty");
        return 1;
    }
    const char* path = ptsname(master);
    /* Kept open, so that the client may close and open the port at will. */
    const int slave = open(path, O_RDWR | O_NOCTTY);
    struct termios raw;
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    printf("%s\n", path);
    fflush(stdout);

    char request[64];
    size_t length = 0;
    int64_t heard = 0; /* when the last character read has arrived */
    for (;;) {
        char buffer[256];
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) {
            struct pollfd p = {master, POLLIN, 0};
            poll(&p, 1, 100); /* nobody has the slave open: the master reads EIO */
            continue;
        }
        const int64_t now = Now();
        for (ssize_t i = 0; i < n; ++i) {
            heard = (heard > now ? heard : now) + character;
            const char c = buffer[i];
            if (c == '#')
                length = 0;
            if (length < sizeof request)
                request[length++] = c;
            if (c != '\r')
                continue;
            /* "#", two hex digits, "LR" or "ID", CR */
            const int high = HexDigit(request[1]), low = HexDigit(request[2]);
            const int address = high * 16 + low;
            if (length != 6 || request[0] != '#' || high < 0 || low < 0 || address < 1 || address > sensors)
                continue;
            char answer[64];
            int size = 0;
            if (memcmp(request + 3, "LR\r", 3) == 0)
                size =
                    snprintf(answer, sizeof answer, "!%c%cLR%05d\r", request[1], request[2], (address * 10000) % 65536);
            else if (memcmp(request + 3, "ID\r", 3) == 0)
                size = snprintf(answer, sizeof answer, "%%%c%cLDS-300    030.00 0300.00   1234567\r", request[1],
                                request[2]);
            else
                continue;
            SleepUntil(heard + size * character);
            if (write(master, answer, (size_t)size) != size)
                perror("fast_responder: write");
            heard = Now();
        }
    }
}
