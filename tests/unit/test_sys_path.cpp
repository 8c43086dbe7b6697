// The data folder: where the program looks for quorl/ and how names join it.
#include "sys_path.h"

#include <gtest/gtest.h>

#include <limits.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "fixture.h"

namespace {

TEST(DataFolder, ASetFolderGetsOneSlashBeforeTheName)
{
    std::string saved = current_data_dir();
    for (const char *dir : {"/tmp/x", "/tmp/x/"}) {
        SCOPED_TRACE(dir);
        sys_set_data_dir(dir);
        char buf[256];
        sys_data_path(buf, sizeof buf, "fonts.dat");
        EXPECT_STREQ(buf, "/tmp/x/fonts.dat");
    }
    sys_set_data_dir(saved.c_str());
}

// Under SYSTEM_NONE Allegro's get_executable_name answers "./"; the folder
// must still be the one beside the program file, not the working directory.
TEST(DataFolder, FoundBesideTheProgramFile)
{
    start_allegro();
    std::string saved = current_data_dir();
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = 0;
    std::string want = std::string(exe, strrchr(exe, '/') + 1) + "quorl/";
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir("/"), 0);
    sys_find_data_dir();
    EXPECT_EQ(chdir(cwd), 0);
    EXPECT_EQ(current_data_dir(), want);
    sys_set_data_dir(saved.c_str());
}

} // namespace
