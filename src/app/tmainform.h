// The main window: start-up, menu, status bar, and the run-wide fields
// (held in Station) that every other window reads.
#pragma once

#include "data/tdm.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class Tdbini;
struct Station;
namespace app {
struct SettingsAhead;
}

namespace Ui {
class Tmainform;
}

class Tmainform : public QMainWindow
{
    Q_OBJECT

public:
    explicit Tmainform(Station &station, QWidget *parent = nullptr);
    ~Tmainform() override;

    // The windows the menu opens, bound by the program entry once they are
    // created; an item without its window stays disabled.
    struct Actions
    {
        std::function<void()> Erfassen1Click;
        std::function<void()> Zuweisen1Click;
        std::function<void()> Gertezuweisen1Click;
        std::function<void()> PersonperFingersuchen1Click;
        std::function<void()> Firmwareladen1Click;
        std::function<void()> Einstellungen1Click;
        std::function<void()> Protokoll1Click;
        std::function<void()> Uebersicht1Click;
        // "Anmelden als …": signs in anew, whether connected or not.
        std::function<void()> AnmeldenAls1Click;
        // "Hilfe": they need no database.
        std::function<void()> Bedienungsanleitung1Click;
        std::function<void()> Ueber1Click;
        // Recomputes the title from the port settings (USB detection included).
        std::function<void()> UpdatePortCaption;
        // The database became usable, with the settings loaded: at start-up,
        // and again after it was not. Work made ready ahead starts here.
        std::function<void()> DatabaseReady;
    };
    void setActions(const Actions &actions);
    // The settings the data thread reads while this window is built, taken
    // by the start-up's connect (app::checkAndReadSettings).
    void setSettingsAhead(std::shared_ptr<app::SettingsAhead> ahead) { m_settingsAhead = std::move(ahead); }

    // The start-up sequence; runs once, when the window is first shown.
    void FormShow();
    // Whether start-up ended because the installation was not found.
    bool terminating() const { return m_terminating; }

    void timerTimer();
    // The data module's connection attempt began or ended.
    void connectionChanged();
    // Whether start-up (or a later tick) found the database whole and reachable.
    bool databaseUsable() const;

    QString statusText(int panel) const;
    QTimer &timer() { return m_timer; }

    // Work the operator does not need before the window shows its filled
    // status bar (the USB port's lookup for the title, the reading of the
    // stored fingers): run once the status bar has painted after start-up,
    // or sooner when a menu item is chosen first, and at the latest a second
    // later (a window that is not painted, minimised at start). Once the
    // window has painted it runs at once.
    void afterFirstPaint(const std::function<void()> &work);
    // Whether such work still waits for the first paint.
    bool startUpPending() const { return !m_afterPaint.empty(); }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The close query, run when the window closes; it always lets it close.
    void FormCloseQuery();
    void QuorvelKolvGerteupdate1Click();
    void runAction(const std::function<void()> &action, bool needsDatabase = true);
    // While the server cannot be reached: what the panels say, and items
    // that tell so when chosen.
    void setUnreachable(bool unreachable);
    // The items that need the database are enabled only while it is usable.
    void setDatabaseUsable(bool usable);
    // The operator's rights: read once connected, shown in the status bar,
    // and what they do not allow greyed out.
    void applyRights();
    // After a failed start-up: the schema checked and the settings loaded again.
    // Shows what a status tick learnt on the data thread.
    struct TickAnswer;
    void applyTick(const TickAnswer &answer);
    // The tick's reads, to run on the data thread, with what they need of
    // the window taken now; connecting: start-up's first, run by the
    // connect right after it read the settings (the database is usable then).
    std::function<TickAnswer(Tdm &)> tickQuestion(bool connecting = false) const;
    // A tick still waits for the server: the status bar says since when.
    void showSilence();
    // Runs the work that waited for the first paint, in the order it came.
    void runAfterPaint();
    // The title from the port settings: at once for a serial port, after
    // the first paint where it needs the USB lookup.
    void updatePortCaption();

    std::unique_ptr<Ui::Tmainform> m_ui;
    Station &m_station;
    std::unique_ptr<Tdbini> m_settings;
    std::shared_ptr<app::SettingsAhead> m_settingsAhead;
    Actions m_actions;
    QTimer m_timer;
    QLabel *m_panels[3] = {};
    QLabel *m_rightsPanel = nullptr;
    bool m_rightsKnown = false;
    bool m_shown = false;
    bool m_terminating = false;
    bool m_statusErrorShown = false;
    bool m_started = false;
    bool m_databaseUsable = false;
    bool m_settingsLoaded = false;
    bool m_unreachable = false;
    // After so long without the tick's answer the status bar says so.
    static constexpr int silentAfterMs = 2000;
    // A status tick is out on the data thread; the next waits for it.
    bool m_tickUnderWay = false;
    QElapsedTimer m_tickSince;
    QElapsedTimer m_lastAnswer;
    bool m_silent = false;
    Tdm::ConnectionState m_connection;  // as the last tick found it
    bool m_everConnected = false;       // a tick has read the status once: a later connection is a return
    bool m_painted = false;             // the status bar has painted since start-up began
    std::vector<std::function<void()>> m_afterPaint;
};
