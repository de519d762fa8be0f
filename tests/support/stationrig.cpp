#include "tests/support/stationrig.h"

#include "data/tdm.h"

#include "app/tmainform.h"
#include "data/changewatch.h"
#include "data/inifile.h"
#include "enrol/tscanfingerform.h"
#include "module/station.h"
#include "tests/support/handfixture.h"
#include "tests/support/simcontrol.h"
#include "tests/support/windowinput.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>

StationRig::StationRig(bool demo)
    : m_ownInstallation(std::make_unique<KolvFixture>(demo)), kolv(*m_ownInstallation),
      m_connectionName(QStringLiteral("kolv")), m_computerName(QStringLiteral("STATION-1"))
{
    start(demo);
}

StationRig::StationRig(StationRig &first) : kolv(first.kolv)
{
    // The first station set up the installation; this one only starts on it.
    static int stations = 1;
    ++stations;
    m_connectionName = QStringLiteral("kolv-station-%1").arg(stations);
    m_computerName = QStringLiteral("STATION-%1").arg(++first.m_siteStations);
    start(true);
}

void StationRig::restartProgram()
{
    endProgram();
    ui.messages.clear();
    m_error.clear();
    start(true);
}

void StationRig::start(bool demo)
{
    if (!kolv.ok()) {
        m_error = kolv.error();
        return;
    }
    // The module on a plain serial port, as in the demo installation: the
    // station then looks for no USB bridge, which this machine does not have.
    // The rows go again once start-up has read them, so that the tables
    // hold only what a test puts there.
    if (!demo)
        for (auto [key, value] : {std::pair{"PELVAR_PORTTYPE", "1"}, std::pair{"PELVAR_COMPORT", "COM1"}})
            kolv.sql(QStringLiteral("insert into ini (schluessel, wert) values (?, ?)"), {key, value});
    writeHandFiles(programDir());
    IniFile(programDir() + QStringLiteral("data.ini")).writeString("APPLICATION", "DATAPATH", kolv.dir());
    m_program =
        std::make_unique<StationProgram>(clock, ui, m_programDir.path(), SimControl::binDir(), m_connectionName);
    // Each station of a site runs on a computer of its own.
    m_program->station.ComputerName = m_computerName;
    if (m_listPorts)
        setSerialPorts(*m_listPorts);
    if (!m_program->library.loaded())
        m_error = m_program->library.loadError();
    // Start-up runs as the program's does: when the main window is first shown.
    m_program->mainform->show();
    // Active before any dialog is shown, so that its activation arriving late
    // cannot take the focus from the dialog a test works in.
    if (!QTest::qWaitForWindowActive(m_program->mainform.get()))
        m_error = QStringLiteral("the main window did not become active");
    // On a server the connection is made without the window waiting for it.
    if (!QTest::qWaitFor([this] { return m_program->mainform->databaseUsable() || !ui.messages.isEmpty(); }))
        m_error = QStringLiteral("start-up did not connect");
    // What start-up leaves until the window has painted (the USB port's
    // lookup, the reading of the stored fingers) has run, as it has before
    // an operator's first click.
    if (m_error.isEmpty() && !QTest::qWaitFor([this] { return !m_program->mainform->startUpPending(); }))
        m_error = QStringLiteral("start-up's work after the first paint did not run");
    if (!ui.messages.isEmpty())
        m_error = ui.messages.join(QLatin1Char('\n'));
    if (!demo)
        kolv.sql(QStringLiteral("delete from ini where schluessel in ('PELVAR_PORTTYPE', 'PELVAR_COMPORT')"));
    // The status ticks are the main window's own tests' subject; here a tick
    // would read the settings between a test's steps at a moment of its own.
    m_program->mainform->timer().stop();
}

StationRig::~StationRig() = default;

void StationRig::setSerialDevices(const QList<SerialDevice> &devices)
{
    setSerialPorts([devices](QString *) { return devices; });
}

void StationRig::setSerialPorts(const SerialPorts::Enumerate &list)
{
    m_listPorts = list;
    m_program->serialPorts = SerialPorts(list);
}

Tdbini &StationRig::settings()
{
    return *m_program->station.Settings;
}

void StationRig::holdChanges()
{
    m_program->changes->blockSignals(true);
}

void StationRig::releaseChanges()
{
    ChangeWatch &changes = *m_program->changes;
    if (!changes.signalsBlocked())
        return;
    changes.blockSignals(false);
    emit changes.changed(kolv::allTables());
}

// Whether the modal dialog blocking the windows, if any, is another
// station's: every dialog of a station lies under its main window.
static bool blockedByAnotherStation(const QWidget &mainWindow)
{
    const QWidget *modal = QApplication::activeModalWidget();
    for (const QWidget *w = modal; w; w = w->parentWidget())
        if (w == &mainWindow)
            return false;
    return modal != nullptr;
}

void StationRig::triggerMenu(const char *action)
{
    Tmainform &window = *m_program->mainform;
    QAction *item = control<QAction>(&window, action);
    // Two stations of a test share one process, where a modal dialog of the
    // one blocks the other's windows too; on its own workstation the
    // operator's click would reach this menu, so the item is triggered as
    // the click would have (a disabled one does nothing either way).
    if (blockedByAnotherStation(window)) {
        item->trigger();
        return;
    }
    if (!chooseFromMenuBar(&window, item))
        QTest::qFail(qPrintable(QStringLiteral("the menu bar shows no item %1").arg(QLatin1String(action))), __FILE__,
                     __LINE__);
}

Tscan &StationRig::scanned(int fingerNo, int bestScore)
{
    Tscanfingerform &form = scanfingerform();
    Tfinger &finger = *form.Fingers.byNumber(fingerNo);
    finger.ScanCount = 1;
    finger.BestScan = 1;
    finger.BestScore = bestScore;
    auto scan = std::make_unique<Tscan>();
    scan->FingerNo = fingerNo;
    scan->Best = true;
    scan->Score = bestScore;
    scan->TemplateLength = TEMPLATE_SIZE;
    Tscan &added = *scan;
    form.Scans.append(std::move(scan));
    return added;
}

QStringList StationRig::stored()
{
    QStringList all;
    for (const char *table : {"fingerid", "Fingerdata", "Fingerdata_archiv", "fingerid_to_geraet", "fingerstatus"})
        all << kolv.rows(QStringLiteral("select * from ") + QLatin1String(table) + QStringLiteral(" order by 1,2"));
    return all;
}

namespace {

// Runs a step once, from the first round of the event loop after a dialog
// (the one watched, or any) was first shown: the round of the dialog's own
// modal loop, or of the caller's where the dialog was shown without one.
class FirstShow : public QObject
{
public:
    FirstShow(QDialog *dialog, std::function<void(QDialog &)> step) : m_dialog(dialog), m_step(std::move(step))
    {
        watched()->installEventFilter(this);
    }
    ~FirstShow() override { watched()->removeEventFilter(this); }

    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Show && !m_armed) {
            auto *dialog = qobject_cast<QDialog *>(object);
            if (dialog && dialog->isWindow() && (!m_dialog || dialog == m_dialog))
                arm(*dialog);
        }
        return false;
    }
    // For a dialog already open before open(): it shows no more.
    void arm(QDialog &dialog)
    {
        m_armed = true;
        runWhenSettled(QPointer<QDialog>(&dialog));
    }

    // Once the dialog's own reads on showing are answered: the station
    // waits for the data thread in an event loop, where the step would
    // otherwise find the window still empty and its input held back.
    void runWhenSettled(QPointer<QDialog> shown)
    {
        // Dropped with the watch, should the caller return before the round.
        QTimer::singleShot(Tdm::operatorWaiting() ? 5 : 0, this, [this, shown] {
            if (!shown)
                return;
            if (Tdm::operatorWaiting())
                runWhenSettled(shown);
            else
                m_step(*shown);
        });
    }

private:
    QObject *watched() const { return m_dialog ? static_cast<QObject *>(m_dialog) : QCoreApplication::instance(); }

    QDialog *m_dialog;
    std::function<void(QDialog &)> m_step;
    bool m_armed = false;
};

bool whileShown(QDialog *only, const std::function<void(QDialog &)> &inDialog, const std::function<void()> &open)
{
    bool shown = false;
    FirstShow first(only, [&](QDialog &dialog) {
        shown = dialog.isVisible();
        if (shown)
            inDialog(dialog);
        if (dialog.isVisible())
            dialog.reject();
    });
    if (only && only->isVisible())
        first.arm(*only);
    open();
    // Where open() started no modal loop the step has not run yet; run it now.
    QCoreApplication::processEvents();
    return shown;
}

}  // namespace

bool whileAnyOpen(const std::function<void(QDialog &)> &inDialog, const std::function<void()> &open)
{
    return whileShown(nullptr, inDialog, open);
}

bool whileOpen(QDialog &dialog, const std::function<void()> &inDialog, const std::function<void()> &open)
{
    return whileShown(
        &dialog,
        [&](QDialog &) {
            if (inDialog)
                inDialog();
        },
        open);
}

bool chooseFromContextMenu(QWidget *widget, QPoint pos, const QString &item, const std::function<void()> &whileOpen)
{
    bool chosen = false;
    QTimer::singleShot(0, widget, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        // The right button comes up while the menu shows, as the operator's
        // does. Here the press that opened the menu returns only after the
        // chosen item's dialog has closed, so the test library would count
        // the button as held meanwhile and make every pointer move in that
        // dialog a drag.
        QTestPrivate::qtestMouseButtons.setFlag(Qt::RightButton, false);
        if (whileOpen)
            whileOpen();
        for (QAction *action : menu->actions())
            if (action->text() == item && action->isEnabled()) {
                chosen = true;
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                break;
            }
        if (menu->isVisible())
            menu->close();
    });
    // On this platform the press opens the menu; the window synthesises the context menu event.
    QWidget *top = widget->window();
    QTest::mouseClick(top->windowHandle(), Qt::RightButton, {}, widget->mapTo(top, pos));
    QCoreApplication::processEvents();
    return chosen;
}

bool showActive(QWidget &window)
{
    window.show();
    window.activateWindow();
    return QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; });
}

void retype(QLineEdit *edit, const QString &text)
{
    edit->setFocus(Qt::MouseFocusReason);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    typeText(edit, text);
}
