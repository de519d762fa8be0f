#include "app/installlayout.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString folder(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    return clean.endsWith(QLatin1Char('/')) ? clean : clean + QLatin1Char('/');
}

}  // namespace

app::InstallLayout app::installLayout(const QString &programDir, const QString &userConfigDir)
{
    InstallLayout layout;
    const QDir bin(programDir);
    // Only a program in a folder named bin can be installed: a build folder
    // that happens to have a share folder beside it stays a folder of its own.
    const bool inBin = QFileInfo(QDir::cleanPath(programDir)).fileName() == QLatin1String("bin");
    const QString share = bin.filePath(QStringLiteral("../share/") + packageName);
    if (inBin && QFileInfo(share + QStringLiteral("/hands_small_256.bmp")).isFile()) {
        layout.installed = true;
        layout.dataDir = folder(share);
        layout.libraryDir = folder(bin.filePath(QStringLiteral("../lib/") + packageName));
        // Without a configuration folder (no home) data.ini stays beside the
        // program, where writing it fails with a message naming the file.
        layout.settingsDir = userConfigDir.isEmpty() ? folder(programDir) : folder(userConfigDir);
        return layout;
    }
    layout.dataDir = layout.libraryDir = layout.settingsDir = folder(programDir);
    return layout;
}
