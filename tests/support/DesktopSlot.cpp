// Window, browser and sound tests run side by side, each on a desktop of its own: scripts/test
// started one per core and wrote the servers of desktop N to N.env (scripts/services/desktops.sh).
// A test takes the first desktop nobody holds, holding it by a lock on N.lock for the life of the
// process (ctest runs no more tests at once than there are desktops; with more, a test waits for
// one). It is taken here, before main, so that the display and sound libraries and every program
// the test starts see only it. Outside such a run the test keeps the servers its environment names.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct CDesktopSlot {
    CDesktopSlot()
    {
        const char* pszDir = std::getenv("QT350_DESKTOPS_DIR");
        if (!pszDir)
            return;
        const std::string strDir = pszDir;
        for (;;) {
            for (int nDesktop = 0; std::filesystem::exists(strDir + "/" + std::to_string(nDesktop) + ".env"); ++nDesktop) {
                const std::string strBase = strDir + "/" + std::to_string(nDesktop);
                // Kept open (and so locked) until the process ends.
                const int fd = open((strBase + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
                if (fd < 0)
                    break;
                if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
                    Take(strBase + ".env");
                    return;
                }
                close(fd);
            }
            if (!std::filesystem::exists(strDir + "/0.env")) {
                // On the shared servers the test could disturb, or be disturbed by, another one.
                std::fprintf(stderr, "no desktop in %s\n", pszDir);
                std::exit(1);
            }
            usleep(50000);
        }
    }

    static void Take(const std::string& strEnv)
    {
        std::ifstream file(strEnv);
        std::string strLine;
        while (std::getline(file, strLine)) {
            const std::size_t nEquals = strLine.find('=');
            if (nEquals != std::string::npos && nEquals > 0)
                setenv(strLine.substr(0, nEquals).c_str(), strLine.substr(nEquals + 1).c_str(), 1);
        }
    }
} g_desktopSlot;

} // namespace
