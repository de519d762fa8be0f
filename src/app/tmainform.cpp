#include "app/tmainform.h"

#include "ui_tmainform.h"

#include "app/scannersettings.h"
#include "app/settingsexchange.h"
#include "app/startup.h"
#include "app/syncrequest.h"
#include "data/clock.h"
#include "data/datetimevalue.h"
#include "data/dberror.h"
#include "data/inifile.h"
#include "data/rights.h"
#include "data/schemacheck.h"
#include "data/tdbini.h"
#include "data/tdm.h"
#include "module/station.h"
#include "ui/guard.h"
#include "ui/operatorui.h"
#include "ui/rightsgate.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <memory>
#include <optional>

Tmainform::Tmainform(Station &station, QWidget *parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::Tmainform>()), m_station(station)
{
    m_ui->setupUi(this);
    for (int i = 0; i < 3; ++i) {
        m_panels[i] = new QLabel(this);
        m_panels[i]->setObjectName(QStringLiteral("sbarPanel%1").arg(i));
        if (i < 2) {
            m_panels[i]->setFixedWidth(150);
            m_ui->sbar->addWidget(m_panels[i]);
        } else {
            // A long text is cut at the window's edge (and shown whole as
            // its tooltip) rather than widening the window.
            m_panels[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            m_ui->sbar->addWidget(m_panels[i], 1);
        }
    }
    m_ui->sbar->setSizeGripEnabled(false);
    m_rightsPanel = new QLabel(this);
    m_rightsPanel->setObjectName(QStringLiteral("sbarRechte"));
    // Shares the width with the last synchronisation's panel, each cut at
    // its end: taking what it needs squeezed that panel to nothing.
    m_rightsPanel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_ui->sbar->addPermanentWidget(m_rightsPanel, 1);
    // Its paint after start-up has filled it is the first paint the
    // operator waits for (afterFirstPaint).
    m_panels[0]->installEventFilter(this);
    for (QMenu *menu : {m_ui->Programm1, m_ui->Bearbeiten1, m_ui->Auswertung1})
        menu->setToolTipsVisible(true);

    connect(m_ui->Beenden1, &QAction::triggered, this, &QWidget::close);
    connect(m_ui->AnmeldenAls1, &QAction::triggered, this, [this] {
        if (m_actions.AnmeldenAls1Click)
            ui::guarded(*m_station.prompts, m_actions.AnmeldenAls1Click);
    });
    connect(m_ui->QuorvelKolvGerteupdate1, &QAction::triggered, this, &Tmainform::QuorvelKolvGerteupdate1Click);
    connect(m_ui->Erfassen1, &QAction::triggered, this, [this] { runAction(m_actions.Erfassen1Click); });
    connect(m_ui->erfassenpanl, &QPushButton::clicked, m_ui->Erfassen1, &QAction::trigger);
    connect(m_ui->Zuweisen1, &QAction::triggered, this, [this] { runAction(m_actions.Zuweisen1Click); });
    connect(m_ui->Gertezuweisen1, &QAction::triggered, this, [this] { runAction(m_actions.Gertezuweisen1Click); });
    connect(m_ui->PersonperFingersuchen1, &QAction::triggered, this,
            [this] { runAction(m_actions.PersonperFingersuchen1Click); });
    // Loading firmware needs only the module.
    connect(m_ui->Firmwareladen1, &QAction::triggered, this,
            [this] { runAction(m_actions.Firmwareladen1Click, false); });
    connect(m_ui->Einstellungen1, &QAction::triggered, this, [this] { runAction(m_actions.Einstellungen1Click); });
    connect(m_ui->Protokoll1, &QAction::triggered, this, [this] { runAction(m_actions.Protokoll1Click); });
    connect(m_ui->Uebersicht1, &QAction::triggered, this, [this] { runAction(m_actions.Uebersicht1Click); });
    connect(m_ui->Bedienungsanleitung1, &QAction::triggered, this, [this] {
        if (m_actions.Bedienungsanleitung1Click)
            m_actions.Bedienungsanleitung1Click();
    });
    connect(m_ui->Ueber1, &QAction::triggered, this, [this] {
        if (m_actions.Ueber1Click)
            ui::guarded(*m_station.prompts, m_actions.Ueber1Click);
    });
    setActions({});

    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &Tmainform::timerTimer);
    m_timer.start();
}

Tmainform::~Tmainform()
{
    m_station.Settings = nullptr;
}

void Tmainform::setActions(const Actions &actions)
{
    m_actions = actions;
    setDatabaseUsable(m_databaseUsable);
}

void Tmainform::setDatabaseUsable(bool usable)
{
    const bool becameUsable = usable && !m_databaseUsable && m_settingsLoaded;
    m_databaseUsable = usable;
    // Before start-up has connected, the items stay as they are: the
    // window's first showing connects at once. While the server cannot be
    // reached they stay enabled too: an item chosen then says so at once,
    // where a greyed one would not say why.
    const bool on = usable || !m_started || m_unreachable;
    m_ui->Erfassen1->setEnabled(on && bool(m_actions.Erfassen1Click));
    m_ui->erfassenpanl->setEnabled(on && bool(m_actions.Erfassen1Click));
    m_ui->Zuweisen1->setEnabled(on && bool(m_actions.Zuweisen1Click));
    m_ui->Gertezuweisen1->setEnabled(on && bool(m_actions.Gertezuweisen1Click));
    m_ui->PersonperFingersuchen1->setEnabled(on && bool(m_actions.PersonperFingersuchen1Click));
    m_ui->Firmwareladen1->setEnabled(on && bool(m_actions.Firmwareladen1Click));
    m_ui->Einstellungen1->setEnabled(on && bool(m_actions.Einstellungen1Click));
    m_ui->Protokoll1->setEnabled(on && bool(m_actions.Protokoll1Click));
    m_ui->Uebersicht1->setEnabled(on && bool(m_actions.Uebersicht1Click));
    m_ui->QuorvelKolvGerteupdate1->setEnabled(on);
    applyRights();
    if (becameUsable && m_actions.DatabaseReady)
        afterFirstPaint(m_actions.DatabaseReady);
}

void Tmainform::applyRights()
{
    using data::Right;
    const data::Rights &r = m_station.rights;
    ui::gate(m_ui->Erfassen1, r, {Right::Erfassen});
    ui::gate(m_ui->erfassenpanl, r, {Right::Erfassen});
    ui::gate(m_ui->PersonperFingersuchen1, r, {Right::Erfassen});
    // "Personen zuweisen" holds "Neu scannen" too; inside, each item asks for its own right.
    ui::gate(m_ui->Zuweisen1, r, {Right::Verwalten, Right::Erfassen});
    ui::gate(m_ui->Gertezuweisen1, r, {Right::Verwalten});
    ui::gate(m_ui->Firmwareladen1, r, {Right::Verwalten});
    ui::gate(m_ui->Einstellungen1, r, {Right::Verwalten});
    ui::gate(m_ui->QuorvelKolvGerteupdate1, r, {Right::Verwalten});
    ui::gate(m_ui->Protokoll1, r, {Right::Auskunft});
    ui::gate(m_ui->Uebersicht1, r, {Right::Auskunft});
    m_rightsPanel->setText(m_rightsKnown ? r.statusText() : QString());
    m_rightsPanel->setToolTip(m_rightsPanel->text());
}

void Tmainform::runAction(const std::function<void()> &action, bool needsDatabase)
{
    // Menu actions need the database; before start-up has connected, or
    // while the database is unusable, they do nothing, and while the server
    // cannot be reached they say so at once instead of trying.
    if (!action || !m_station.Settings)
        return;
    // An item chosen before the first paint finds the port looked up.
    runAfterPaint();
    if (m_unreachable && needsDatabase) {
        m_station.prompts->message(m_station.dm->unreachableText());
        return;
    }
    if (m_databaseUsable || (m_unreachable && m_settingsLoaded))
        ui::guarded(*m_station.prompts, action);
}

// What one status tick learnt on the data thread, for the window to show.
struct Tmainform::TickAnswer
{
    bool skipped = false;
    bool unreachable = false;
    bool failed = false;
    bool lost = false;
    QString error;
    std::optional<data::Rights> rights;
    std::optional<StoredSettings> settings;
    ServiceStatus status;
    Tdm::ConnectionState state;
};

void Tmainform::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        // After the window is on screen, so that the start-up messages have a parent.
        QTimer::singleShot(0, this, &Tmainform::FormShow);
    }
}

void Tmainform::FormShow()
{
    if (!app::findInstallation(m_station)) {
        m_terminating = true;
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return;
    }
    m_started = true;
    bool unreachable = false;
    // The first status is read in the connect's own call to the data
    // thread, right after the settings: the window waits for one answer.
    if (!m_settings)
        m_settings = std::make_unique<Tdbini>(*m_station.dm);
    const auto firstTick = tickQuestion(true);
    std::optional<TickAnswer> first;
    const bool connected = ui::guarded(*m_station.prompts, [&] {
        try {
            app::connectInstallation(m_station, m_settings, m_settingsAhead.get(),
                                     [&](Tdm &dm) { first = firstTick(dm); });
        } catch (const UnreachableError &) {
            // The server is being connected to without waiting for it: the
            // status bar says so, and start-up goes on once it is there.
            unreachable = true;
        }
    });
    if (!connected || unreachable) {
        // Shown once; the ticks try again without a word until the database is whole.
        m_statusErrorShown = !connected;
        if (unreachable)
            m_connection = m_station.dm->connectionState();
        setUnreachable(unreachable);
        setDatabaseUsable(false);
        return;
    }
    m_settingsLoaded = true;
    setDatabaseUsable(true);
    updatePortCaption();
    // The first status at once, with the rights: the window is not shown
    // with its panels empty.
    if (first)
        applyTick(*first);
}

void Tmainform::updatePortCaption()
{
    if (!m_actions.UpdatePortCaption)
        return;
    // A serial port is named by the settings alone; the USB bridge is looked
    // for among the machine's serial ports, which can wait for the paint.
    if (m_station.PortType != 0)
        m_actions.UpdatePortCaption();
    else
        afterFirstPaint(m_actions.UpdatePortCaption);
}

void Tmainform::afterFirstPaint(const std::function<void()> &work)
{
    if (m_painted && m_afterPaint.empty()) {
        work();
        return;
    }
    m_afterPaint.push_back(work);
    if (m_afterPaint.size() == 1)
        QTimer::singleShot(1000, this, &Tmainform::runAfterPaint);
}

void Tmainform::runAfterPaint()
{
    m_painted = true;
    // Taken first: a piece of work may show a message whose loop paints.
    std::vector<std::function<void()>> work;
    work.swap(m_afterPaint);
    for (const std::function<void()> &piece : work)
        piece();
}

bool Tmainform::eventFilter(QObject *watched, QEvent *event)
{
    // After the paint, not inside it: the panel shows before the work runs.
    if (watched == m_panels[0] && event->type() == QEvent::Paint && m_started && !m_painted) {
        m_painted = true;
        QTimer::singleShot(0, this, &Tmainform::runAfterPaint);
    }
    return QMainWindow::eventFilter(watched, event);
}

void Tmainform::QuorvelKolvGerteupdate1Click()
{
    if (!m_station.Settings)
        return;
    if (m_unreachable) {
        m_station.prompts->message(m_station.dm->unreachableText());
        return;
    }
    if (m_databaseUsable)
        ui::guarded(*m_station.prompts, [this] { app::QuorvelKolvGerteupdate1Click(m_station); });
}

void Tmainform::timerTimer()
{
    if (!m_station.Settings)
        return;
    // One tick at a time: while one waits for the server, the next second
    // only says how long the database has been silent.
    if (m_tickUnderWay) {
        showSilence();
        return;
    }
    m_tickUnderWay = true;
    m_tickSince.start();
    const auto answer = std::make_shared<TickAnswer>();
    m_station.dm->post(
        this, [answer, ask = tickQuestion()](Tdm &dm) { *answer = ask(dm); },
        [this, answer](std::exception_ptr) {
            m_tickUnderWay = false;
            applyTick(*answer);
        });
}

std::function<Tmainform::TickAnswer(Tdm &)> Tmainform::tickQuestion(bool connecting) const
{
    // What the data thread needs, taken here: it reads no field of the window.
    Tdbini *settings = connecting ? m_settings.get() : m_station.Settings;
    const bool usable = connecting || m_databaseUsable;
    const bool rightsKnown = m_rightsKnown;
    const bool settingsLoaded = connecting || m_settingsLoaded;
    const QString computer = m_station.ComputerName;
    const double now =
        datetimevalue::fromDateTime(m_station.clock ? m_station.clock->now() : QDateTime::currentDateTime());
    return [=](Tdm &dm) {
        TickAnswer answer;
        // A write waiting on the data thread (the pause of a renumbering)
        // owns the connection until it ends: a read now would run inside
        // its transaction. The tick waits for the next second.
        if (dm.inTransaction()) {
            answer.skipped = true;
            return answer;
        }
        try {
            if (!usable) {
                // First, so that the status bar says who is signed in even
                // where the login may not read the installation.
                if (!rightsKnown)
                    answer.rights = data::readRights(dm);
                data::checkSchema(dm);
                if (!settingsLoaded)
                    answer.settings = app::readSettings(*settings, computer, now);
            }
            // A commit whose outcome the server could not tell yet is asked
            // after again every second until it can.
            if (dm.hasUnknownOutcomes())
                dm.settleUnknownOutcomes();
            answer.status = app::readServiceStatus(*settings);
            if (!rightsKnown && !answer.rights) {
                try {
                    answer.rights = data::readRights(dm);
                } catch (const DbError &) {
                    // Asked again at the next tick.
                }
            }
        } catch (const UnreachableError &) {
            answer.unreachable = true;
        } catch (const DbError &e) {
            answer.failed = true;
            answer.error = e.text();
            answer.lost = dm.lostServer();
        }
        answer.state = dm.connectionState();
        return answer;
    };
}

void Tmainform::showSilence()
{
    if (m_tickSince.elapsed() < silentAfterMs)
        return;
    const qint64 since = m_lastAnswer.isValid() ? m_lastAnswer.elapsed() : m_tickSince.elapsed();
    m_panels[2]->setText(QStringLiteral("Datenbank antwortet nicht – letzte Antwort vor %1 s").arg(since / 1000));
    m_panels[2]->setToolTip(m_panels[2]->text());
    m_silent = true;
}

void Tmainform::applyTick(const TickAnswer &answer)
{
    if (answer.skipped)
        return;
    if (!answer.failed)
        m_lastAnswer.start();
    m_connection = answer.state;
    if (answer.unreachable) {
        setUnreachable(true);
        return;
    }
    if (answer.rights) {
        m_station.rights = *answer.rights;
        m_rightsKnown = true;
        applyRights();
    }
    if (answer.failed) {
        setDatabaseUsable(false);
        // A server connection that broke: what the panels said is no longer
        // known, and the data module is connecting again.
        if (answer.lost)
            setUnreachable(true);
        // Said in the status bar, whole in its tooltip: a box the operator
        // did nothing to cause would stand in the way every second.
        if (!answer.lost) {
            m_panels[2]->setText(QStringLiteral("Datenbankfehler: ") + answer.error.section(QLatin1Char('\n'), 0, 0));
            m_panels[2]->setToolTip(answer.error);
        }
        m_statusErrorShown = true;
        return;
    }
    if (answer.settings) {
        answer.settings->values.applyTo(m_station);
        m_settingsLoaded = true;
        updatePortCaption();
    }
    m_statusErrorShown = false;
    const bool back = (m_unreachable || m_silent) && m_everConnected;
    m_silent = false;
    m_everConnected = true;
    setUnreachable(false);
    setDatabaseUsable(true);
    m_panels[0]->setText(answer.status.service);
    m_panels[1]->setText(answer.status.request);
    m_panels[1]->show();
    // The return is said once, where the outage was said, without a message
    // box; the next tick shows the usual status again.
    m_panels[2]->setText(back ? QStringLiteral("wieder verbunden") : answer.status.last);
    // Set again only when changed: every setting is an event to the panel.
    if (m_panels[2]->toolTip() != answer.status.last)
        m_panels[2]->setToolTip(answer.status.last);
}

void Tmainform::setUnreachable(bool unreachable)
{
    m_unreachable = unreachable;
    if (unreachable)
        m_rightsKnown = false;
    setDatabaseUsable(m_databaseUsable);
    if (!unreachable)
        return;
    // What the service does is not known while the server cannot be asked;
    // the request's panel gives its room to what the station does about it.
    const Tdm::ConnectionState &state = m_connection;
    const bool signIn = state.signIn.kind != kolv::SignInFailure::Kind::None;
    m_panels[0]->setText(QStringLiteral("Dienst:unbekannt"));
    m_panels[1]->hide();
    if (signIn)
        m_panels[2]->setText(QStringLiteral("Nicht angemeldet – „Programm“ > „Anmelden als …“"));
    else if (state.connecting && !m_settingsLoaded && state.lastError.isEmpty())
        m_panels[2]->setText(QStringLiteral("Verbinde mit dem Datenbankserver …"));
    else if (state.connecting)
        m_panels[2]->setText(QStringLiteral("Server nicht erreichbar – neuer Versuch läuft …"));
    else
        m_panels[2]->setText(QStringLiteral("Server nicht erreichbar – neuer Versuch in %1 s")
                                 .arg(qMax(1, (state.nextAttemptInMs + 999) / 1000)));
    m_panels[2]->setToolTip(signIn                      ? m_station.dm->unreachableText()
                            : state.lastError.isEmpty() ? m_panels[2]->text()
                                                        : state.lastError);
}

void Tmainform::connectionChanged()
{
    timerTimer();
}

bool Tmainform::databaseUsable() const
{
    return m_databaseUsable;
}

QString Tmainform::statusText(int panel) const
{
    return m_panels[panel]->isHidden() ? QString() : m_panels[panel]->text();
}

void Tmainform::FormCloseQuery()
{
    if (m_station.DataChanged) {
        if (!m_station.prompts->confirm(QStringLiteral("Sie haben Daten erzeugt/geändert - Terminals abgleichen ??"),
                                        OperatorUi::Default::Yes))
            return;
        QuorvelKolvGerteupdate1Click();
    }
    IniFile ini(m_station.SettingsDir + QStringLiteral("data.ini"));
    if (!ini.writeString(settingskeys::pelvar, settingskeys::lastTerminalGroup, m_station.LastTerminalGroup))
        m_station.prompts->message(ini.errorString());
}

void Tmainform::closeEvent(QCloseEvent *event)
{
    if (!m_terminating && m_shown && !m_station.SettingsDir.isEmpty())
        FormCloseQuery();
    m_timer.stop();
    event->accept();
}
