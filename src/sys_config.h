// Allegro's settings: only allegro.cfg beside the program file counts, or,
// installed, the one in the user's own folder.
#ifndef QUORLED_SYS_CONFIG_H
#define QUORLED_SYS_CONFIG_H

// Makes that file Allegro's only settings file; call after sys_find_data_dir and the user
// folder's check (sys_unsafe_data_dir), before allegro_init.
// One that is no regular file or is over 64 KiB ends the program with a line naming it.
void sys_use_own_config(void);

#endif
