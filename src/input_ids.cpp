// The inputs' identities sorted once, so that each output costs one look
// and a binary search however many files a run converts.
#include "input_ids.h"

#include <stdlib.h>

#include "level_input.h"
#include "sys_file.h"

// Answers whether an output is one of the run's inputs. input_ids_of asks sys_file_id for each
// input's device and inode and sorts the entries by that pair; input_named_by looks up the
// output's pair with the same comparison, which the binary search needs. The index stored beside
// each identity is the input's place in paths, since sorting loses that order.
struct input {
    struct sys_file_id id;
    int index;
};

struct input_ids {
    int count;
    struct input item[1];
};

static int compare_ids(const struct sys_file_id *a, const struct sys_file_id *b)
{
    if (a->device != b->device)
        return a->device < b->device ? -1 : 1;
    if (a->inode != b->inode)
        return a->inode < b->inode ? -1 : 1;
    return 0;
}

static int compare_inputs(const void *a, const void *b)
{
    return compare_ids(&((const struct input *)a)->id, &((const struct input *)b)->id);
}

struct input_ids *input_ids_of(char *const *paths, int n)
{
    struct input_ids *ids =
        (struct input_ids *)malloc(sizeof *ids + (size_t)(n > 0 ? n : 1) * sizeof ids->item[0]);
    if (!ids)
        return NULL;
    ids->count = 0;
    for (int i = 0; i < n; i++) {
        // A path without an identity leaves count alone, so the next one overwrites this slot and
        // the filled entries stay contiguous.
        struct input *in = &ids->item[ids->count];
        if (!is_stdio_path(paths[i]) && sys_file_id(paths[i], 1, &in->id) == 0) {
            in->index = i;
            ids->count++;
        }
    }
    qsort(ids->item, (size_t)ids->count, sizeof ids->item[0], compare_inputs);
    return ids;
}

int input_named_by(const struct input_ids *ids, const char *output, int follow)
{
    // Only key.id is filled in, as compare_inputs never reads index.
    struct input key;
    if (is_stdio_path(output) || sys_file_id(output, follow, &key.id) != 0)
        return -1;
    const struct input *found = (const struct input *)bsearch(
        &key, ids->item, (size_t)ids->count, sizeof ids->item[0], compare_inputs);
    return found ? found->index : -1;
}

void free_input_ids(struct input_ids *ids)
{
    free(ids);
}
