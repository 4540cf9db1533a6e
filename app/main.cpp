#include "app/application.h"
#include "app/error_box.h"
#include "app/shell.h"
#include "store/UDM1.h"
#include "store/app_dir.h"
#include "texts/UCXTRANSLATE.h"
#include "ui/main/UFFMAIN.h"

#include <QFile>

#include <memory>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

constexpr const char *NoProgramFolderMessage =
    "Impossibile determinare la cartella del programma: la rubrica non viene aperta";

}  // namespace

int main(int argc, char **argv)
{
#ifdef __GLIBC__
    // Big blocks go back to the system as soon as they are freed. By default the allocator keeps
    // blocks the size of the last big one freed (a load's temporary arrays) for later use, and a
    // big directory then holds several megabytes it no longer needs through its whole run.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
    // Asked first, while the working directory is still the one the program was started from.
    const std::string executable = FindExecutablePath(argc > 0 ? argv[0] : nullptr);
    Application app(argc, argv, QFile::decodeName(QByteArray::fromStdString(executable)));
    app.setQuitOnLastWindowClosed(false);
    if (executable.empty()) {
        // Never a guessed folder: the directory would be read from and written to the wrong place.
        ShowErrorBox(QString::fromUtf8(NoProgramFolderMessage));
        return 1;
    }
    InstallGridTexts();
    std::unique_ptr<Shell> shell;
    try {
        shell = std::make_unique<Shell>(executable);
    } catch (const DirectoryInUseError &error) {
        return RefuseSecondCopy(error);  // nothing was read or written
    }
    if (shell->ended())
        return 0;  // asked to end during start-up
    FFMAIN->showMaximized();
    return app.exec();
}
