// Window, browser and sound tests run side by side, each on a desktop of its own: ctest names the
// test's slot (its resource group), and scripts/test wrote the servers of each slot to a file
// (scripts/services/desktops.sh). They are taken here, before main, so that the display and
// sound libraries and every program the test starts see only them. Outside such a run the test
// keeps the servers its environment names.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

struct CDesktopSlot {
    CDesktopSlot()
    {
        const char* pszGroup = std::getenv("CTEST_RESOURCE_GROUP_0_DESKTOP");   // "id:1,slots:1"
        const char* pszDir = std::getenv("QT350_DESKTOPS_DIR");
        if (!pszGroup || !pszDir)
            return;
        const std::string strGroup = pszGroup;
        const std::size_t nId = strGroup.find("id:");
        const std::string strId =
            nId == std::string::npos ? std::string() : strGroup.substr(nId + 3, strGroup.find(',', nId) - nId - 3);
        std::ifstream file(std::string(pszDir) + "/" + strId + ".env");
        if (strId.empty() || !file) {
            // On the shared servers the test could disturb, or be disturbed by, another one.
            std::fprintf(stderr, "no desktop for the ctest slot \"%s\" in %s\n", pszGroup, pszDir);
            std::exit(1);
        }
        std::string strLine;
        while (std::getline(file, strLine)) {
            const std::size_t nEquals = strLine.find('=');
            if (nEquals != std::string::npos && nEquals > 0)
                setenv(strLine.substr(0, nEquals).c_str(), strLine.substr(nEquals + 1).c_str(), 1);
        }
    }
} g_desktopSlot;

} // namespace
