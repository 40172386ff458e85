/* The anchors of the console benchmark: the least a program on a terminal can do.
 *
 *   trivial_terminal prompt   sets the terminal's mode, writes the first prompt once, pauses
 *                             1 ms (where the call counter reports the allocations so far: the
 *                             dynamic loader's own), reads one key with a blocking read, puts
 *                             the mode back and ends
 *   trivial_terminal echo     the same mode; each byte read (blocking) is written back at once;
 *                             ends on 'q'
 *   trivial_terminal sleep    a bare loop of 1 ms pauses, without end
 */
#include <string.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

static const char PROMPT[] =
    "\x1b[2J\x1b[H"
    "Adja meg a haromszog 1. oldalanak a hosszat: ";

static int raw_mode(struct termios* saved) {
    struct termios running;
    if (tcgetattr(0, saved) != 0) return -1;
    running = *saved;
    running.c_lflag &= ~(tcflag_t)(ICANON | ECHO | IEXTEN);
    running.c_cc[VMIN] = 1;
    running.c_cc[VTIME] = 0;
    return tcsetattr(0, TCSANOW, &running);
}

int main(int argc, char** argv) {
    struct termios saved;
    char byte = 0;
    if (argc < 2) return 2;
    if (strcmp(argv[1], "sleep") == 0) {
        struct timespec pause = {0, 1000000L};
        for (;;)
            nanosleep(&pause, NULL);
    }
    if (raw_mode(&saved) != 0) return 1;
    if (strcmp(argv[1], "prompt") == 0) {
        struct timespec pause = {0, 1000000L};
        if (write(1, PROMPT, sizeof PROMPT - 1) < 0) return 1;
        nanosleep(&pause, NULL);
        if (read(0, &byte, 1) < 0) return 1;
    } else {
        while (read(0, &byte, 1) == 1 && byte != 'q') {
            if (write(1, &byte, 1) < 0) return 1;
        }
    }
    tcsetattr(0, TCSANOW, &saved);
    return 0;
}
