// station-screenshots OUTDIR INSTALLATION [AUSKUNFT.pdf]: runs the station's own windows on a
// Kolv installation (with its service running), enrols a few persons through
// the enrolment dialog and the module simulator as an operator would, and
// writes a picture of every window in a state worth seeing into OUTDIR.
//
// On a server that asks for a password, the tour signs in with the one in
// SCREENSHOTS_PASSWORD, typed into "Anmelden am Datenbankserver".
//
// The windows are driven with real key and mouse events; modal windows from
// inside their own event loop. Message boxes are not shown: their texts are
// printed, and an unexpected one ends the run with an error, so that a picture
// never silently shows a failed step.
#include "app/helpopener.h"
#include "app/signinprompt.h"
#include "app/stationprogram.h"
#include "app/taboutform.h"
#include "app/tanmeldeform.h"
#include "app/tprotokollform.h"
#include "app/trailmodel.h"
#include "app/tsetupform.h"
#include "app/tuebersichtform.h"
#include "assign/personmodel.h"
#include "assign/tchdataform.h"
#include "assign/tgzuweisenform.h"
#include "assign/tzuweisungsform.h"
#include "data/bioobjects.h"
#include "data/clock.h"
#include "data/inifile.h"
#include "data/kolvinstallation.h"
#include "enrol/teinwilligungform.h"
#include "enrol/tfingersuchform.h"
#include "enrol/tscanfingerform.h"
#include "module/tsaveidform.h"
#include "module/tscanningform.h"
#include "module/ttestinfoform.h"
#include "tests/support/controls.h"
#include "ui/operatorui.h"
#include "ui/texttable.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLibrary>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>

namespace {

class PrintingUi : public OperatorUi
{
public:
    void message(const QString &text) override
    {
        std::fprintf(stderr, "screenshots: message \"%s\"\n", qPrintable(text));
        if (!expectMessages)
            failed = true;
    }
    bool confirm(const QString &text, Default defaultButton) override
    {
        std::fprintf(stderr, "screenshots: question \"%s\" answered %s\n", qPrintable(text),
                     defaultButton == Default::Yes ? "Ja" : "Nein");
        return defaultButton == Default::Yes;
    }
    QString chooseFolder(const QString &) override { return {}; }
    QString chooseFile() override { return {}; }
    QString chooseSaveFile(const QString &, const QString &, const QString &) override
    {
        const QString file = nextSaveFile;
        nextSaveFile.clear();
        return file;
    }

    QString nextSaveFile;  // what the next save dialog answers

    bool expectMessages = false;
    bool failed = false;
};

struct Failure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Lets the windows work until the condition holds; a step that never gets
// there ends the run instead of taking a picture of the wrong state.
void waitUntil(const std::function<bool()> &condition, const char *what, int timeoutMs = 20000)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > timeoutMs)
            throw Failure(std::string("timed out waiting for ") + what);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

// Runs body inside the modal loop that open starts, once window is shown.
// Whatever body leaves open is closed, so that the tour never hangs; an open
// that starts no loop (the station refused) ends the tour.
void inModal(QDialog *window, const std::function<void()> &open, const std::function<void()> &body)
{
    QString error;
    bool ran = false;
    // Owned here, so that it can never fire after this function has returned.
    QTimer start;
    start.setSingleShot(true);
    QObject::connect(&start, &QTimer::timeout, window, [&] {
        ran = true;
        try {
            waitUntil([&] { return window->isVisible(); }, "a window to open");
            body();
        } catch (const Failure &e) {
            error = QString::fromStdString(e.what());
        }
        if (window->isVisible())
            window->reject();
    });
    start.start(0);
    open();
    if (!ran)
        throw Failure("the window " + window->objectName().toStdString() + " did not open");
    if (!error.isEmpty())
        throw Failure(error.toStdString());
}

template <typename T>
T *control(QWidget *window, const char *name)
{
    // Not one of a dialog the window owns, which may carry the same name.
    for (T *found : window->findChildren<T *>(QString::fromLatin1(name))) {
        const QWidget *widget = qobject_cast<const QWidget *>(found);
        if (!widget || widget->window() == window)
            return found;
    }
    throw Failure(std::string("no control ") + name);
}

// Replaces what the field holds, typed key by key, umlauts included
// (keyClicks knows only ASCII keys).
void type(QLineEdit *field, const QString &text)
{
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(field, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    if (field->text() != text)
        throw Failure("typed " + text.toStdString() + ", the field holds " + field->text().toStdString());
}

// A mouse move without a button, as the hand picture sees it while the
// operator hovers (QTest's moves do not reach a widget on every platform).
void hover(QWidget *widget, const QPoint &pos)
{
    QMouseEvent move(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

void click(QWidget *window, const char *button)
{
    QTest::mouseClick(control<QPushButton>(window, button), Qt::LeftButton);
}

void clickItem(QListWidget *list, int row)
{
    QListWidgetItem *item = list->item(row);
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

struct Person
{
    QString pid;
    QString name;
    QList<int> fingers;
    QString group;  // the terminal group whose terminals all receive the person
    // Scanned from the simulator's virtual fingers "<this>-<finger>", so that
    // a later capture can present one of them again; empty: its own choice.
    QString virtualFingers = {};
};

class Tour
{
public:
    Tour(StationProgram &program, PrintingUi &ui, const QString &outDir, const QString &reportPdf)
        : p(program), m_ui(ui), m_out(outDir), m_reportPdf(reportPdf)
    {
        QLibrary sim(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("vexilmod")));
        m_simCommand = reinterpret_cast<SimCommand>(sim.resolve("VXMSimCommand"));
        if (!m_simCommand)
            throw Failure("the module library has no simulator control: " + sim.errorString().toStdString());
    }

    void run()
    {
        p.mainform->show();
        signIn();
        waitUntil([&] { return p.station.Settings != nullptr; }, "the station to connect");
        waitUntil([&] { return p.mainform->statusText(0) == QStringLiteral("Dienst:läuft"); }, "the Kolv service");

        settings();
        simulate("DELAY 0");
        enrol({"1001", "Änne Öztürk", {2, 3, 7}, "Werk Süd"}, true);
        for (const Person &person :
             {Person{"1002", "Maximiliane-Walburga Überreiter-Hohenzollernschmid", {2, 7}, "Verwaltung"},
              Person{"1003", "Jörg Ärmelkanal", {1, 6}, "Werk Süd"},
              Person{"1004", "Ülkü Çelik", {7, 8}, "Verwaltung", "celik"}})
            enrol(person, false);
        personAssignment();
        terminalAssignment();
        searchByFinger();
        mainWindow();
        databaseWait();
        // Accountability, after the pictures above so that they stay as they
        // were: one more person, without terminals, and a renumbering, for
        // the trail and the lists to show.
        enrol({"1005", "Bruno Ohnegerät", {2, 7}, QString()}, false);
        renumber(2, QStringLiteral("1013"));
        protocol();
        overview();
        report();
        about();
        guideFromF1();
    }

private:
    using SimCommand = int32_t (*)(const char *);

    void simulate(const QByteArray &command) { simulate(command.constData()); }
    void simulate(const char *command)
    {
        if (m_simCommand(command) != 1)
            throw Failure(std::string("simulator refused ") + command);
    }

    // settle: let a dialog become the active window (on an X server the
    // word comes some time after the dialog was shown or clicked, and a
    // list draws its current row's focus frame only then; the main
    // window's pictures, with their running clocks, are taken as they
    // stand) and pending paints happen first. The enrolment dialog's marks
    // show only in the paint that follows a pointer move, so its picture is
    // taken straight after the move.
    void shot(QWidget *window, const char *name, bool settle = true)
    {
        if (settle) {
            if (qobject_cast<QDialog *>(window) && !QTest::qWaitForWindowActive(window, 2000))
                std::printf("screenshots: %s taken without its window active\n", name);
            QCoreApplication::processEvents();
        }
        const QString file = m_out + QLatin1String(name) + QStringLiteral(".png");
        if (!window->grab().save(file))
            throw Failure("cannot write " + file.toStdString());
        std::printf("screenshots: %s\n", qPrintable(file));
    }

    QAction *menu(const char *action) { return control<QAction>(p.mainform.get(), action); }

    // On a server that asks the operator for a password: "Anmelden am
    // Datenbankserver" with the name libpq proposes, the password typed.
    void signIn()
    {
        const QString password = QString::fromUtf8(qgetenv("SCREENSHOTS_PASSWORD"));
        if (password.isEmpty())
            return;
        Tanmeldeform *dialog = &p.signIn->dialog();
        waitUntil([&] { return dialog->isVisible(); }, "the sign-in dialog");
        QLineEdit *field = control<QLineEdit>(dialog, "passwortedit");
        type(field, password);
        shot(dialog, "anmelden");
        QTest::keyClick(field, Qt::Key_Return);
        waitUntil([&] { return !dialog->isVisible(); }, "the sign-in");
    }

    void settings()
    {
        inModal(
            p.setupform.get(), [&] { menu("Einstellungen1")->trigger(); },
            [&] { shot(p.setupform.get(), "einstellungen"); });
    }

    // Hovers over the finger and double-clicks it; the series runs in the
    // scanning dialog until the scan limit closes it.
    void series(int fingerNo, bool pictures)
    {
        Tscanfingerform *form = p.scanfingerform.get();
        QWidget *picbox = control<QWidget>(form, "picbox");
        const TRegion &region = form->Fingers.byNumber(fingerNo)->Region;
        const QPoint centre(region.centreX(), region.centreY());
        hover(picbox, centre);
        if (!form->CurrentFinger || form->CurrentFinger->FingerNo != fingerNo)
            throw Failure("the finger under the mouse is not " + std::to_string(fingerNo));
        Tscanningform *scanning = p.scanningform.get();
        inModal(
            scanning, [&] { QTest::mouseDClick(picbox, Qt::LeftButton, {}, centre); },
            [&] {
                if (pictures)
                    shot(scanning, "scannen-bereit");
                // The finger takes its time, so that the picture shows the scan under way.
                if (pictures)
                    simulate("DELAY 1500");
                click(scanning, "scanbtn");
                if (pictures) {
                    QPlainTextEdit *memo = control<QPlainTextEdit>(scanning, "scanmemo");
                    waitUntil([&] { return memo->toPlainText().contains(QStringLiteral("Scan Nr.2")); },
                              "the second scan");
                    shot(scanning, "scannen");
                    simulate("DELAY 0");
                }
                waitUntil([&] { return !scanning->isVisible(); }, "the series to end");
            });
        if (form->Fingers.byNumber(fingerNo)->BestScan < 1)
            throw Failure("finger " + std::to_string(fingerNo) + " has no best scan");
    }

    // The person's signed consent recorded before the first scan, as a new
    // site (kolv-setup) asks for it; with pictures, the step and the form
    // printed for signing, into the folder of the Auskunft's file.
    void consent(Tscanfingerform *form, bool pictures)
    {
        Teinwilligungform *consentForm = form->findChild<Teinwilligungform *>();
        if (!consentForm)
            throw Failure("the enrolment dialog has no consent step");
        inModal(
            consentForm, [&] { click(form, "einwilligungbtn"); },
            [&] {
                type(control<QLineEdit>(consentForm, "formularedit"), QStringLiteral("1"));
                if (pictures) {
                    shot(consentForm, "einwilligung");
                    if (!m_reportPdf.isEmpty()) {
                        const QString pdf = QFileInfo(m_reportPdf).dir().filePath(QStringLiteral("einwilligung.pdf"));
                        m_ui.nextSaveFile = pdf;
                        m_ui.expectMessages = true;  // "Die Einwilligungserklärung wurde gespeichert"
                        click(consentForm, "druckenbtn");
                        m_ui.expectMessages = false;
                        if (!QFile::exists(pdf))
                            throw Failure("the consent form was not written");
                        std::printf("screenshots: %s\n", qPrintable(pdf));
                    }
                }
                click(consentForm, "BitBtn1");
            });
    }

    void enrol(const Person &person, bool pictures)
    {
        Tscanfingerform *form = p.scanfingerform.get();
        inModal(
            form, [&] { menu("Erfassen1")->trigger(); },
            [&] {
                type(control<QLineEdit>(form, "pidedit"), person.pid);
                type(control<QLineEdit>(form, "nameedit"), person.name);
                consent(form, pictures);
                for (int finger : person.fingers) {
                    if (!person.virtualFingers.isEmpty())
                        simulate(QStringLiteral("FINGER %1-%2").arg(person.virtualFingers).arg(finger).toLatin1());
                    series(finger, pictures && finger == person.fingers.first());
                    if (!person.virtualFingers.isEmpty())
                        simulate("FINGER");
                }
                if (pictures) {
                    QCoreApplication::processEvents();
                    // Pointing at a finger other than the best one shows every colour at once.
                    const Tfinger *pointed = form->Fingers.byNumber(person.fingers.first());
                    for (int finger : person.fingers)
                        if (form->Fingers.byNumber(finger)->Rank > pointed->Rank)
                            pointed = form->Fingers.byNumber(finger);
                    hover(control<QWidget>(form, "picbox"),
                          QPoint(pointed->Region.centreX(), pointed->Region.centreY()));
                    shot(form, "erfassen", false);
                }
                TsaveidForm *transfer = p.saveidform.get();
                inModal(
                    transfer, [&] { click(form, "BitBtn1"); },
                    [&] {
                        // A person without a group gets no terminal.
                        if (!person.group.isEmpty()) {
                            QComboBox *groups = control<QComboBox>(transfer, "Ggroupbox");
                            const int group = groups->findText(person.group);
                            if (group < 0)
                                throw Failure("no terminal group " + person.group.toStdString());
                            groups->setCurrentIndex(group);
                            emit groups->activated(group);
                            click(transfer, "setallbtn");
                        }
                        if (pictures) {
                            shot(transfer, "uebertragen");
                            test(transfer);
                        }
                        click(transfer, "BitBtn1");
                        waitUntil([&] { return !transfer->isVisible(); }, "the transfer dialog to close");
                    });
                waitUntil([&] { return !form->isVisible(); }, "the enrolment to be stored");
            });
    }

    // "Testen": the simulator presents one of the fingers just written.
    void test(TsaveidForm *transfer)
    {
        Ttestinfoform *result = p.testinfoform.get();
        click(transfer, "Button1");
        waitUntil([&] { return result->isVisible() && !transfer->testRunning(); }, "the test result");
        QPushButton *next = control<QPushButton>(result, "ntestbtn");
        waitUntil([&] { return next->isEnabled(); }, "Weitertesten");
        // One attempt in six presents a finger the module does not know: try
        // again, so that the picture shows a recognised finger as well.
        for (int attempt = 1; attempt < 6 && !result->lines().contains(QStringLiteral("Scan erfolgreich")); ++attempt) {
            QTest::mouseClick(next, Qt::LeftButton);
            waitUntil([&] { return next->isEnabled(); }, "Weitertesten");
        }
        shot(result, "testergebnis");
        click(result, "cancelbtn");
        waitUntil([&] { return !result->isVisible(); }, "the result dialog to close");
    }

    void personAssignment()
    {
        Tzuweisungsform *window = p.zuweisungsform.get();
        inModal(
            window, [&] { menu("Zuweisen1")->trigger(); },
            [&] {
                QTableView *grid = control<QTableView>(window, "pgrid");
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                                  grid->visualRect(grid->model()->index(1, 1)).center());
                shot(window, "personen-zuweisen");
                Tchdataform *change = p.chdataform.get();
                inModal(
                    change, [&] { window->Eintragbearbeiten1->trigger(); },
                    [&] {
                        QListWidget *stored = control<QListWidget>(change, "fbox");
                        if (stored->count() > 0)
                            clickItem(stored, 0);
                        shot(change, "daten-aendern");
                        click(change, "BitBtn2");
                    });
            });
    }

    void terminalAssignment()
    {
        Tgzuweisenform *window = p.gzuweisenform.get();
        inModal(
            window, [&] { menu("Gertezuweisen1")->trigger(); },
            [&] {
                QListWidget *terminals = control<QListWidget>(window, "gbox");
                const auto found = terminals->findItems(QStringLiteral("Empfang"), Qt::MatchExactly);
                clickItem(terminals, found.isEmpty() ? 0 : terminals->row(found.first()));
                shot(window, "geraete-zuweisen");
            });
    }

    // "Person per Finger suchen" with a finger of 1004 laid on.
    void searchByFinger()
    {
        Tfingersuchform *window = p.fingersuchform.get();
        simulate("FINGER celik-8");
        inModal(
            window, [&] { menu("PersonperFingersuchen1")->trigger(); },
            [&] {
                click(window, "scanbtn");
                QTreeWidget *found = control<QTreeWidget>(window, "hitlist");
                QPushButton *start = control<QPushButton>(window, "scanbtn");
                waitUntil([&] { return start->isEnabled(); }, "the search");
                if (found->topLevelItemCount() != 1 || found->topLevelItem(0)->text(0) != QStringLiteral("1004"))
                    throw Failure("the search by finger did not find 1004");
                shot(window, "person-per-finger");
                click(window, "cnxbtn");
            });
        simulate("FINGER");
    }

    // "Eintrag bearbeiten" on the grid's row: a new number, stored with OK.
    void renumber(int row, const QString &number)
    {
        Tzuweisungsform *window = p.zuweisungsform.get();
        inModal(
            window, [&] { menu("Zuweisen1")->trigger(); },
            [&] {
                QTableView *grid = control<QTableView>(window, "pgrid");
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                                  grid->visualRect(grid->model()->index(row, 1)).center());
                Tchdataform *change = p.chdataform.get();
                inModal(
                    change, [&] { window->Eintragbearbeiten1->trigger(); },
                    [&] {
                        type(control<QLineEdit>(change, "nredit"), number);
                        click(change, "BitBtn1");
                        waitUntil([&] { return !change->isVisible(); }, "the change to be stored");
                    });
            });
    }

    void protocol()
    {
        Tprotokollform *window = p.protokollform.get();
        inModal(
            window, [&] { menu("Protokoll1")->trigger(); },
            [&] {
                waitUntil([&] { return window->rows()->rowCount() > 0; }, "the trail's entries");
                // With the check's result under the list.
                m_ui.expectMessages = true;  // the check's result
                click(window, "pruefenbtn");
                m_ui.expectMessages = false;
                waitUntil([&] { return window->pruefergebnis()->isVisible(); }, "the trail's check");
                shot(window, "protokoll");
            });
    }

    void overview()
    {
        Tuebersichtform *window = p.uebersichtform.get();
        inModal(
            window, [&] { menu("Uebersicht1")->trigger(); },
            [&] {
                QTabBar *tabs = control<QTabWidget>(window, "listen")->tabBar();
                QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(Tuebersichtform::WithoutTerminals).center());
                if (window->model(Tuebersichtform::WithoutTerminals)->rowCount() != 1)
                    throw Failure("the person without terminals is not listed");
                shot(window, "uebersicht");
            });
    }

    // "Auskunft" on the renumbered person, into the file the script renders.
    void report()
    {
        if (m_reportPdf.isEmpty())
            return;
        Tzuweisungsform *window = p.zuweisungsform.get();
        inModal(
            window, [&] { menu("Zuweisen1")->trigger(); },
            [&] {
                QTableView *grid = control<QTableView>(window, "pgrid");
                const QVector<PersonRow> &persons = window->persons()->persons();
                const auto renumbered = std::find_if(persons.begin(), persons.end(),
                                                     [](const PersonRow &person) { return person.pid == 1013; });
                if (renumbered == persons.end())
                    throw Failure("the renumbered person is not listed");
                const int row = int(renumbered - persons.begin());
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                                  grid->visualRect(grid->model()->index(row, 1)).center());
                m_ui.nextSaveFile = m_reportPdf;
                m_ui.expectMessages = true;  // "Die Auskunft wurde gespeichert"
                window->Auskunft1->trigger();
                m_ui.expectMessages = false;
                if (!QFile::exists(m_reportPdf))
                    throw Failure("the Auskunft was not written");
                std::printf("screenshots: %s\n", qPrintable(m_reportPdf));
            });
    }

    // After "Quorvel-Terminals abgleichen", once the service has answered.
    void mainWindow()
    {
        m_ui.expectMessages = true;  // the request's confirmation
        const QString before = p.mainform->statusText(2);
        menu("QuorvelKolvGerteupdate1")->trigger();
        m_ui.expectMessages = false;
        waitUntil([&] { return p.mainform->statusText(2) != before; }, "the service to synchronise");
        shot(p.mainform.get(), "hauptfenster");
        // At its starting size the window cuts the last synchronisation and
        // the login with its rights; the status bar whole, as a wider window
        // shows it.
        const QSize size = p.mainform->size();
        p.mainform->resize(1000, size.height());
        QStatusBar *bar = control<QStatusBar>(p.mainform.get(), "sbar");
        waitUntil([&] { return bar->width() >= 1000; }, "the wider window");
        shot(bar, "statusleiste");
        p.mainform->resize(size);
    }

    // A request waiting for another program's writer lock: the notice on the
    // window in front after a moment, with "Abbrechen"; the other program
    // lets go once the picture is taken and the request goes through.
    void databaseWait()
    {
        kolv::Dictionary d;
        const QString dictionary = p.station.DataPath + QString::fromLatin1(kolv::dictionaryPath());
        if (!kolv::readDictionary(dictionary, &d).isEmpty())
            throw Failure("cannot read " + dictionary.toStdString());
        const QString name = QStringLiteral("screenshots-other");
        // The other program signs in as the operator did (libpq reads the
        // password from its environment).
        const QByteArray password = qgetenv("SCREENSHOTS_PASSWORD");
        if (!password.isEmpty())
            qputenv("PGPASSWORD", password);
        const QString error = kolv::openConnection(d, name);
        if (!password.isEmpty())
            qunsetenv("PGPASSWORD");
        if (!error.isEmpty())
            throw Failure(error.toStdString());
        bool taken = false;
        {
            QSqlDatabase other = QSqlDatabase::database(name);
            if (!kolv::beginWrite(other).isEmpty())
                throw Failure("cannot hold the writer lock");
            QElapsedTimer since;
            since.start();
            QTimer look;
            QObject::connect(&look, &QTimer::timeout, [&] {
                auto *notice = p.mainform->findChild<QFrame *>(QStringLiteral("databaseWait"));
                // Once it has counted a second.
                if (taken || !notice || !notice->isVisible() || since.elapsed() < 1300)
                    return;
                taken = true;
                shot(p.mainform.get(), "datenbankwarten");
                other.rollback();
            });
            look.start(100);
            m_ui.expectMessages = true;  // the request's confirmation
            menu("QuorvelKolvGerteupdate1")->trigger();
            m_ui.expectMessages = false;
            if (!taken)
                other.rollback();
        }
        QSqlDatabase::removeDatabase(name);
        if (!taken)
            throw Failure("the database wait notice did not show");
    }

    // "Hilfe" → "Über Quorvel-Pelvar".
    void about()
    {
        TAboutForm *window = &p.aboutForm();
        inModal(
            window, [&] { menu("Ueber1")->trigger(); }, [&] { shot(window, "ueber"); });
    }

    // F1 in "Personen zuweisen": the guide at that window's section.
    void guideFromF1()
    {
        Tzuweisungsform *window = p.zuweisungsform.get();
        inModal(
            window, [&] { menu("Zuweisen1")->trigger(); },
            [&] {
                QTest::keyClick(window, Qt::Key_F1);
                waitUntil([&] { return p.help->window() && p.help->window()->isVisible(); }, "the guide to open");
                app::HelpWindow *help = p.help->window();
                if (!help->shownUrl().endsWith(QStringLiteral("#personen-zuweisen")))
                    throw Failure("the guide opened at " + help->shownUrl().toStdString());
                shot(help, "anleitung-f1");
                help->close();
            });
    }

    StationProgram &p;
    PrintingUi &m_ui;
    QString m_out;
    QString m_reportPdf;
    SimCommand m_simCommand = nullptr;
};

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel-Pelvar"));
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: station-screenshots OUTDIR INSTALLATION [AUSKUNFT.pdf]\n");
        return 2;
    }
    const QString reportPdf = argc == 4 ? QString::fromLocal8Bit(argv[3]) : QString();
    QTranslator qtGerman;
    app::installQtGerman(qtGerman);
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath() + QStringLiteral("/");
    const QString installation = QDir(QString::fromLocal8Bit(argv[2])).absolutePath() + QStringLiteral("/");
    QDir().mkpath(out);

    // A program directory of its own, so that the demo's data.ini stays as it is.
    QTemporaryDir programDir;
    const QString binDir = QCoreApplication::applicationDirPath() + QStringLiteral("/");
    for (const char *file : {"hands_small_256.bmp", "finger.bin", "einwilligung.html"})
        if (!QFile::copy(binDir + QLatin1String(file), programDir.filePath(QLatin1String(file)))) {
            std::fprintf(stderr, "screenshots: %s missing in %s\n", file, qPrintable(binDir));
            return 1;
        }
    // The guide as built beside the program, showing the pictures being taken.
    QDir(programDir.path()).mkpath(QStringLiteral("anleitung"));
    if (!QFile::copy(binDir + QStringLiteral("anleitung/index.html"),
                     programDir.filePath(QStringLiteral("anleitung/index.html"))) ||
        !QFile::link(out, programDir.filePath(QStringLiteral("screenshots")))) {
        std::fprintf(stderr, "screenshots: the guide is missing in %s\n", qPrintable(binDir));
        return 1;
    }
    IniFile(programDir.filePath(QStringLiteral("data.ini")))
        .writeString(QStringLiteral("APPLICATION"), QStringLiteral("DATAPATH"), installation);

    Clock clock;
    PrintingUi ui;
    StationProgram program(clock, ui, programDir.path(), binDir);
    // The tour reaches into the dialogs before the menu first opens one.
    program.createWindows();
    int result = 0;
    QTimer::singleShot(0, [&] {
        try {
            Tour(program, ui, out, reportPdf).run();
        } catch (const Failure &e) {
            std::fprintf(stderr, "screenshots: %s\n", e.what());
            result = 1;
        }
        if (ui.failed)
            result = 1;
        QCoreApplication::exit(result);
    });
    app.exec();
    return result;
}
