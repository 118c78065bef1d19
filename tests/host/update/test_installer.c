/* A stand-in installer: writes "ran <argc>" into installer-ran beside itself and exits. */
#include <libgen.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
    (void)argv;
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 1;
    self[n] = '\0';
    char marker[4200];
    snprintf(marker, sizeof marker, "%s/installer-ran", dirname(self));
    FILE* f = fopen(marker, "w");
    if (!f) return 1;
    fprintf(f, "ran %d\n", argc);
    return fclose(f) == 0 ? 0 : 1;
}
