// Where the window opens when the command line names no folder.
#include "core/app/StartFolder.h"

#include <gtest/gtest.h>

using namespace zelk;

TEST(StartFolderTest, CarriedOnAVolumeTheVolumeInstalledTheHome)
{
    struct Case
    {
        const char *programFolder, *mountPoint, *home, *expected;
    };
    const Case cases[] = {
        // Carried on a volume of its own: the top of that volume.
        {"/media/stick/Zelk/", "/media/stick/", "/home/ann", "/media/stick/"},
        {"/home/ann/tools/", "/home/", "/home/ann", "/home/"},
        {"/srv/data/zelk/", "/", "/home/ann", "/"},
        // Installed into the system: the user's home.
        {"/usr/bin/", "/", "/home/ann", "/home/ann/"},
        {"/usr/local/bin/", "/", "/home/ann/", "/home/ann/"},
        {"/usr/", "/", "/home/ann", "/home/ann/"},
        {"/opt/zelk/bin/", "/", "/root", "/root/"},
        // Even where /usr or /opt is a volume of its own.
        {"/opt/zelk/", "/opt/", "/home/ann", "/home/ann/"},
        {"/usr/local/bin/", "/usr/local/", "/home/ann", "/home/ann/"},
        // Names that only begin like the system's folders are the user's.
        {"/usrdata/zelk/", "/usrdata/", "/home/ann", "/usrdata/"},
        {"/optical/zelk/", "/", "/home/ann", "/"},
        {"/home/ann/usr/bin/", "/home/", "/home/ann", "/home/"},
        // No home known: the volume.
        {"/usr/bin/", "/", "", "/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.programFolder);
        EXPECT_EQ(startFolderOf(QString::fromUtf8(c.programFolder), QString::fromUtf8(c.mountPoint),
                                QString::fromUtf8(c.home)),
                  QString::fromUtf8(c.expected));
    }
}
