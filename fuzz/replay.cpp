// Runs a fuzz target's test over the files named, without libFuzzer and
// without sanitizers, for valgrind: Allegro itself carries no ASan, so only
// valgrind sees its loaders write past a buffer or use memory never set.
#include <stdint.h>
#include <stdio.h>

#include <vector>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

int main(int argc, char **argv)
{
    LLVMFuzzerInitialize(&argc, &argv);
    for (int i = 1; i < argc; i++) {
        FILE *f = fopen(argv[i], "rb");
        if (!f) {
            fprintf(stderr, "replay: cannot read %s\n", argv[i]);
            return 1;
        }
        std::vector<uint8_t> data;
        int c;
        while ((c = getc(f)) != EOF)
            data.push_back((uint8_t)c);
        fclose(f);
        LLVMFuzzerTestOneInput(data.data(), data.size());
    }
    printf("replay: %d files\n", argc - 1);
    return 0;
}
