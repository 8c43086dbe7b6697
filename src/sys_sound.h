// The sound library below Allegro (ALSA): its own messages stay off stderr.
#ifndef QUORLED_SYS_SOUND_H
#define QUORLED_SYS_SOUND_H

// Drops libasound's messages; call before install_sound.
void sys_quiet_sound_library(void);

#endif
