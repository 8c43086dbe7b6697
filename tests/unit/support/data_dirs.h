// The folders the programs read: the build's generated resources, and the
// data folder in force, to be put back after a test moves it.
#ifndef QUORLED_TEST_DATA_DIRS_H
#define QUORLED_TEST_DATA_DIRS_H

#include <stdlib.h>

#include <string>

#include "sys_path.h"

// The data folder in force now, to be put back after a test moves it.
inline std::string current_data_dir()
{
    char buf[SYS_PATH_SIZE];
    sys_data_path(buf, sizeof buf, "");
    return buf;
}

// The build's generated resources (CTest sets QUORLED_RES_DIR); null when unset.
inline const char *res_dir()
{
    return getenv("QUORLED_RES_DIR");
}

inline std::string res_path(const char *name)
{
    return res_dir() ? std::string(res_dir()) + "/" + name : std::string();
}

#endif
