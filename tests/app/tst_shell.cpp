/*
 * Tests the application shell: how error texts are shown, the title taken from the program path,
 * errors that escape event handlers and slots, end requests from signals or quit, the single-copy
 * lock and channel, the order in which windows are destroyed, and start-up with an unreadable data
 * file. Each test works in a temporary folder and builds a Shell on a program path "Velistra"
 * inside it, so the data file is Te02data.dat beside it. A DesktopStub stands in for the desktop,
 * collecting error boxes and opened documents into lists that the test compares. Modal windows are
 * driven by steps queued with whenOpen before the click that opens them.
 */
#include "app/application.h"
#include "app/error_box.h"
#include "app/instance_channel.h"
#include "app/shell.h"
#include "kit/dbctrls/db_edit.h"
#include "kit/grid/filter_builder_dialog.h"
#include "kit/grid/filter_file.h"
#include "report/UFQRSTSCAD.h"
#include "store/UDM1.h"
#include "store/app_dir.h"
#include "tests/kit/forms/desktop_stub.h"
#include "ui/editor/UFMFSCAD.h"
#include "ui/info/UFMINFO.h"
#include "ui/main/UFFMAIN.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// An object whose handler fails, as a handler of the program may.
class FailingObject : public QObject {
public:
    bool event(QEvent *e) override
    {
        // A User event throws from inside Qt's event delivery; the test below expects the text in
        // the error box.
        if (e->type() == QEvent::User)
            throw std::runtime_error("Cannot open file \"x\". Permission denied");
        return QObject::event(e);
    }
};

void writeFile(const QString &path, const QByteArray &bytes)
{
    // Bytes are written as given, so CR LF stays CR LF.
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs `step` once the innermost event loop is running: inside the modal window that the action
// after it opens.
void whenOpen(std::function<void()> step)
{
    // A zero-delay timer fires at the next event loop pass, which is the modal loop started by the
    // action queued after this call.
    QTimer::singleShot(0, std::move(step));
}

// An end request from outside: a signal to the process, or (0) the application told to quit,
// as when the desktop session ends.
void requestEnd(int signal)
{
    if (signal)
        ::raise(signal);
    else
        QCoreApplication::quit();
}

// The editor's Conferma with the first three fields typed in.
void confirmEntry(const QString &ditta, const QString &reparto, const QString &nome)
{
    // The edits are found through the global FMFSCAD, so the editor must be open when this runs.
    QTest::keyClicks(FMFSCAD->EDITDitta, ditta);
    QTest::keyClicks(FMFSCAD->EDITREPARTO, reparto);
    QTest::keyClicks(FMFSCAD->EDITNome, nome);
    FMFSCAD->BBInserisci->click();
}

}  // namespace

class TestShell : public QObject {
    Q_OBJECT
private slots:
    void errorBoxText_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        // The rows show a full stop added after a letter or a slash but not after ".", ")" or "!",
        // and an empty text stays empty.
        QTest::newRow("letter") << "Stream write error"
                                << "Stream write error.";
        QTest::newRow("full stop") << "Fine."
                                   << "Fine.";
        QTest::newRow("parenthesis") << "Errore (5)"
                                     << "Errore (5)";
        QTest::newRow("exclamation") << "Errore!"
                                     << "Errore!";
        QTest::newRow("slash comes after the full stop") << "C:/"
                                                         << "C:/.";
        QTest::newRow("empty") << ""
                               << "";
    }
    void errorBoxText()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(ErrorBoxText(message), shown);
    }

    void applicationTitle_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        // The title is the file name up to its first dot; "VELISTRA" comes out as "Velistra" while
        // "my" stays "my".
        QTest::newRow("plain") << "/opt/velistra/Velistra"
                               << "Velistra";
        QTest::newRow("capitals and extension") << "C:/Prog/VELISTRA.EXE"
                                                << "Velistra";
        QTest::newRow("up to the first dot, first letter as it is") << "/x/my.App.exe"
                                                                    << "my";
    }
    void applicationTitle()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(ApplicationTitle(path), title);
    }

    void errorsEscapingAHandlerGoToTheErrorBox()
    {
        QStringList shown;
        DesktopStub desktop;
        desktop.errors = [&shown](const QString &text) { shown << text; };
        FailingObject object;
        QEvent event(QEvent::User);
        // sendEvent calls the handler directly, so the exception must be caught inside it for the
        // test to reach the comparison.
        QCoreApplication::sendEvent(&object, &event);
        QCOMPARE(shown, QStringList{"Cannot open file \"x\". Permission denied."});
    }

    // Slots run inside Qt's signal delivery: their errors are caught there and shown in the
    // error box, and the program goes on working.
    void errorsOfSlotsGoToTheErrorBoxAndTheProgramCarriesOn()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("Te02data.dat"), "ditta\treparto\tnome\r\nACME\tUFFICI\tROSSI\r\n");
        // A folder in the way of the HTML page: the export cannot create it.
        QVERIFY(QDir(dir.path()).mkdir("Te02Lst.html"));
        QStringList shown, opened;
        DesktopStub desktop;
        desktop.errors = [&shown](const QString &text) { shown << text; };
        desktop.documents = [&opened](QWidget *, const QString &file, const QString &,
                                      const QString &, int) { opened << file; };
        {
            Shell shell(dir.filePath("Velistra").toStdString());
            auto *html = FFMAIN->findChild<QAction *>("StampaHTMLselezione1");
            QVERIFY(html);
            html->trigger();
            // The failed export shows one box and opens nothing.
            QCOMPARE(shown.size(), 1);
            QVERIFY2(shown[0].startsWith("Cannot create file \"" + dir.filePath("Te02Lst.html")),
                     qPrintable(shown[0]));
            QVERIFY(opened.isEmpty());

            // With the folder gone the same action now writes the page, adds no box and opens it
            // by its bare name.
            QVERIFY(QDir(dir.path()).rmdir("Te02Lst.html"));
            html->trigger();
            QCOMPARE(shown.size(), 1);
            QVERIFY(QFileInfo(dir.filePath("Te02Lst.html")).isFile());
            QCOMPARE(opened, QStringList{"Te02Lst.html"});
        }
        // The documents handler captured locals of the block that just ended.
        desktop.documents = {};

        // A filter file nested 60000 deep, opened from the filter builder.
        QByteArray deep = "velistra-filter 1\n";
        // A filter file of 60000 nested groups; the builder must report it as a plain error and
        // stay open with its caption unchanged.
        deep += QByteArray("group and\n").repeated(60000) + QByteArray("end\n").repeated(60000);
        writeFile(dir.filePath("deep.flt"), deep);
        kit::FilterBuilderDialog builder({{"ditta", "Ditta", 1, false}});
        const QString deepPath = dir.filePath("deep.flt");
        // The stubbed file dialog answers every request with the deep filter file.
        desktop.openFileNames = [deepPath](QWidget *, const QString &, const QString &,
                                           const QString &) { return deepPath; };
        builder.show();
        const QString caption = builder.windowTitle();
        auto *open = builder.findChild<QPushButton *>("openButton");
        QVERIFY(open);
        QTest::mouseClick(open, Qt::LeftButton);
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[1], QString("Can't build filter from source."));
        QVERIFY(builder.isVisible());
        QCOMPARE(builder.windowTitle(), caption);
    }

    void anEndRequestClosesWhatIsOpenAndSaves_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("scene");
        QTest::addColumn<QStringList>("companies");
        // In the editor scenes "gamma" is confirmed and stored as "GAMMA" while "delta" is only
        // typed, so it must not appear; cancelling the deletion or the change keeps only "ACME".
        const QStringList added{"ACME", "GAMMA"};
        QTest::newRow("SIGTERM, editor with a half-typed entry") << SIGTERM << "editor" << added;
        QTest::newRow("SIGHUP, editor with a half-typed entry") << SIGHUP << "editor" << added;
        QTest::newRow("SIGINT, message box over the editor") << SIGINT << "message" << added;
        // Signal 0 selects QCoreApplication::quit in requestEnd.
        QTest::newRow("quit, editor with a half-typed entry") << 0 << "editor" << added;
        QTest::newRow("SIGTERM, delete confirmation")
            << SIGTERM << "confirmation" << QStringList{"ACME"};
        QTest::newRow("SIGTERM, report preview") << SIGTERM << "preview" << QStringList{"ACME"};
        QTest::newRow("SIGTERM, editor changing an entry")
            << SIGTERM << "modify" << QStringList{"ACME"};
    }
    // The run ends as "Esci" ends it, whatever window is open: the editor drops its pending entry
    // (only confirmed ones are saved), a message or confirmation box is cancelled, the report
    // preview does not hold the end up.
    void anEndRequestClosesWhatIsOpenAndSaves()
    {
        QFETCH(int, signal);
        QFETCH(QString, scene);
        QFETCH(QStringList, companies);
        QTemporaryDir dir;
        const QString dataFile = dir.filePath("Te02data.dat");
        writeFile(dataFile, "ditta\treparto\tnome\r\nACME\tUFFICI\tROSSI\r\n");
        QStringList shown;
        DesktopStub desktop;
        desktop.errors = [&shown](const QString &text) { shown << text; };
        {
            Shell shell(dir.filePath("Velistra").toStdString());
            FFMAIN->show();
            // The outer step runs once exec below starts the main loop.
            whenOpen([&] {
                if (scene == "editor" || scene == "message") {
                    // Runs inside the editor that the click on the main window's Inserisci opens.
                    whenOpen([&] {
                        confirmEntry("gamma", "magazzino", "bruno");
                        QTest::keyClicks(FMFSCAD->EDITDitta, "delta");
                        if (scene == "message") {
                            // Inserisci with only the company typed opens a message box; this step
                            // runs inside it and checks that the modal window is no longer the
                            // editor.
                            whenOpen([&] {
                                QVERIFY(QApplication::activeModalWidget() != FMFSCAD);
                                requestEnd(signal);
                            });
                            FMFSCAD->BBInserisci->click();  // "Reparto richiesto !"
                            return;
                        }
                        requestEnd(signal);
                    });
                    FFMAIN->BBInserisci->click();
                } else if (scene == "modify") {
                    whenOpen([&] {
                        QTest::keyClicks(FMFSCAD->EDITDitta, " bis");
                        requestEnd(signal);
                    });
                    FFMAIN->BBModifica->click();
                } else if (scene == "confirmation") {
                    whenOpen([&] { requestEnd(signal); });
                    FFMAIN->BBCancella->click();
                } else {
                    whenOpen([&] { requestEnd(signal); });
                    FFMAIN->StampaTOTALE1->trigger();
                }
            });
            // exec returns only once the end request has closed the modal windows and ended the
            // run.
            QCOMPARE(QApplication::exec(), 0);
            QVERIFY(shell.ended());
            QVERIFY(!QApplication::activeModalWidget());
            QVERIFY(!FMFSCAD->isVisible());
            // Browse state means the half-typed entry or change was cancelled, not posted.
            QCOMPARE(DM1->ScadData.state(), kit::DataSetState::Browse);
        }
        QStringList saved;
        // Every line after the header, first field only: the company of each saved record.
        for (const QByteArray &line : readFile(dataFile).split('\n').mid(1))
            if (!line.isEmpty())
                saved << QString::fromLatin1(line.left(line.indexOf('\t')));
        QCOMPARE(saved, companies);
        // An end request must not produce any error box.
        QCOMPARE(shown, QStringList());
    }

    void channelNameIsTheDataFilesFolderAfterLinks()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("a"));
        QVERIFY(QDir(dir.path()).mkdir("b"));
        QVERIFY(QFile::link(dir.filePath("a"), dir.filePath("link")));
        // The name follows links and resolves "." and "..", yet differs for another folder or
        // another file name in the same folder.
        const QString name = InstanceChannelName(dir.filePath("a/Te02data.dat"));
        QCOMPARE(InstanceChannelName(dir.filePath("link/Te02data.dat")), name);
        QCOMPARE(InstanceChannelName(dir.filePath("b/../a/./Te02data.dat")), name);
        QVERIFY(InstanceChannelName(dir.filePath("b/Te02data.dat")) != name);
        QVERIFY(InstanceChannelName(dir.filePath("a/other.dat")) != name);
    }

    // A second copy on the same folder opens nothing and writes nothing: it says why and brings
    // the first copy's window back.
    void aSecondCopyIsRefusedAndShowsTheFirst()
    {
        QTemporaryDir dir;
        const QString dataFile = dir.filePath("Te02data.dat");
        writeFile(dataFile, "ditta\treparto\tnome\r\nACME\tUFFICI\tROSSI\r\n");
        QStringList shown;
        DesktopStub desktop;
        desktop.errors = [&shown](const QString &text) { shown << text; };
        {
            Shell first(dir.filePath("Velistra").toStdString());
            FFMAIN->showMinimized();
            QVERIFY(DM1->ScadData.recordCount() == 1);
            TDM1 *const firstData = DM1;
            try {
                // The second Shell must throw before replacing the first copy's data module.
                Shell second(dir.filePath("Velistra").toStdString());
                QFAIL("a second copy opened the directory");
            } catch (const DirectoryInUseError &error) {
                QCOMPARE(DM1, firstData);
                // RefuseSecondCopy shows the message and brings the first copy's window back from
                // minimized.
                QVERIFY(RefuseSecondCopy(error) != 0);
            }
            QCOMPARE(shown, QStringList{"La rubrica \"" + dataFile +
                                        "\" \u00E8 gi\u00E0 aperta in un'altra copia del "
                                        "programma."});
            QVERIFY(FFMAIN->isVisible());
            QVERIFY(!(FFMAIN->windowState() & Qt::WindowMinimized));
            // The data file is byte for byte as written, and no lock, journal or temporary file
            // appears beside it.
            QCOMPARE(readFile(dataFile), "ditta\treparto\tnome\r\nACME\tUFFICI\tROSSI\r\n");
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"Te02data.dat"});
        }
    }

    // A copy that crashed left its channel's socket behind: the next copy takes the name over.
    void aStaleChannelDoesNotKeepTheNextCopyOut()
    {
        QTemporaryDir dir;
        const QString name = InstanceChannelName(dir.filePath("Te02data.dat"));
        // The socket sits in the temporary folder under the channel name.
        const QString socketPath = QDir(QDir::tempPath()).filePath(name);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(socketPath);
        // The zeroed address keeps a terminating NUL only while the path is shorter than sun_path.
        QVERIFY(path.size() < static_cast<qsizetype>(sizeof address.sun_path));
        std::memcpy(address.sun_path, path.constData(), path.size());
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ::close(fd);  // bound, never listening, not removed: as a killed copy leaves it
        QVERIFY(QFileInfo::exists(socketPath));
        // No copy answers on the stale socket, so the ask with 1000 fails.
        QVERIFY(!AskRunningCopyToShow(name, 1000));

        // The Shell must still start and take the name over.
        Shell shell(dir.filePath("Velistra").toStdString());
        FFMAIN->hide();
        // Now the ask reaches this copy and shows its hidden window.
        QVERIFY(AskRunningCopyToShow(name));
        QVERIFY(FFMAIN->isVisible());
    }

    void windowsGoInReverseOrderAndTheSaveIsLast()
    {
        QTemporaryDir dir;
        const QString dataFile = dir.filePath("Te02data.dat");
        QStringList log;
        {
            Shell shell(dir.filePath("Velistra").toStdString());
            QCOMPARE(QString::fromStdString(AppDir), dir.path() + "/");
            QVERIFY(DM1 && FFMAIN && FMFSCAD && FFQRSTSCAD && FFINFO);
            // No data file exists yet; one is written when the Shell is destroyed.
            QVERIFY(!QFile::exists(dataFile));
            const std::pair<QObject *, QString> windows[] = {{FFMAIN, "FFMAIN"},
                                                             {FMFSCAD, "FMFSCAD"},
                                                             {FFQRSTSCAD, "FFQRSTSCAD"},
                                                             {FFINFO, "FFINFO"}};
            for (const auto &[window, name] : windows) {
                // Each window logs its name when destroyed, with " after save" if the data file
                // exists by then.
                QObject::connect(window, &QObject::destroyed, [&log, name, dataFile] {
                    log << name + (QFile::exists(dataFile) ? " after save" : "");
                });
            }
        }
        // Windows go in reverse order of creation, and none was destroyed after the save had
        // written the file.
        QCOMPARE(log, (QStringList{"FFINFO", "FFQRSTSCAD", "FMFSCAD", "FFMAIN"}));
        QVERIFY(QFile::exists(dataFile));
        // The globals are cleared once the Shell is gone.
        QVERIFY(!DM1 && !FFMAIN && !FFINFO);
    }

    void anUnreadableDataFileShowsOneBoxAndStartUpGoesOn()
    {
        QTemporaryDir dir;
        const QString dataFile = dir.filePath("Te02data.dat");
        {
            QFile f(dataFile);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("ditta\r\nACME\r\n");
        }
        // An exclusive flock held on another descriptor is expected to make the shell's open of
        // the data file fail with "Cannot open file".
        const int holder = ::open(dataFile.toLocal8Bit().constData(), O_RDONLY);
        QCOMPARE(::flock(holder, LOCK_EX), 0);
        QStringList shown;
        DesktopStub desktop;
        desktop.errors = [&shown](const QString &text) { shown << text; };
        {
            Shell shell(dir.filePath("Velistra").toStdString());
            QCOMPARE(shown.size(), 1);
            QVERIFY2(shown[0].startsWith("Cannot open file \"" + dataFile + "\". "),
                     qPrintable(shown[0]));
            QVERIFY(FFMAIN);
            // Start-up goes on with an empty table.
            QCOMPARE(DM1->ScadData.recordCount(), std::size_t(0));
        }
        ::close(holder);
        // Ending the run adds no second box.
        QCOMPARE(shown.size(), 1);
        QFile f(dataFile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file keeps its bytes: the empty table was not saved over it.
        QCOMPARE(f.readAll(), QByteArray("ditta\r\nACME\r\n"));
    }
};

int main(int argc, char **argv)
{
    // Application is built before the tests so that widgets and the error handling they check are
    // in place.
    Application app(argc, argv);
    TestShell test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shell.moc"
