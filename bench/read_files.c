/* The floor of quorlmap check over many files: a process that reads each
 * file named on its command line, whole, and does nothing with it. */
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    static char buf[65536];
    for (int i = 1; i < argc; i++) {
        int fd = open(argv[i], O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return 1;
        while (read(fd, buf, sizeof buf) > 0) {
        }
        close(fd);
    }
    return 0;
}
