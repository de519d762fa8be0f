// The enrolment dialog: the operator chooses fingers on the hand picture and
// scans each several times through the scanning dialog; when a series ends,
// the finger's scans are scored on the module and all fingers ranked.
//
// It owns the ten finger records and every scan of the run; the scanning,
// transfer and change dialogs use them by reference.
#pragma once

#include "data/bioobjects.h"
#include "enrol/duplicateholders.h"
#include "enrol/enrolmentstore.h"
#include "module/scanhost.h"

#include <QDialog>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace Ui {
class Tscanfingerform;
}

struct Station;
class Tscanningform;
class TsaveidForm;
class tbioscanfinger;
class QMenu;
class QAction;
class QLineEdit;
class StaleViewError;
class DuplicateCheck;
class Teinwilligungform;

class Tscanfingerform : public QDialog, public ScanHost
{
    Q_OBJECT

public:
    Tscanfingerform(Station &station, Tscanningform &scanning, QWidget *parent = nullptr);
    ~Tscanfingerform() override;

    // Before showing for "Neu scannen": the stored person's number and name.
    void setPerson(int32_t pid, const QString &name);
    // After a rescan closed: it closed because the person was deleted or
    // renumbered elsewhere meanwhile (the operator was told); the opener
    // reads again.
    bool staleRefused() const { return m_staleRefused; }

    // The transfer dialog is created after this one, on this one's lists.
    void setSaveForm(TsaveidForm *form);
    // The station's duplicate-finger check; none: no check.
    void setDuplicateCheck(DuplicateCheck *check) { m_duplicates = check; }

    FingerList Fingers;
    ScanList Scans;
    Tfinger *CurrentFinger = nullptr;
    Tfinger *MenuFinger = nullptr;

    // Polled by the module library while a capture runs; "Abbrechen" and the
    // closing of the scanning dialog clear it.
    std::atomic<uint8_t> KeepScanning{0};
    int32_t ScanLimit = 3;
    // Set by the opener: false for a new person, true for new scans of a stored one.
    bool RescanMode = false;

    tbioscanfinger *ScanWorker() const { return m_worker.get(); }

    // Opens the module's port if needed and initialises the module once.
    bool OpenModule();

    void MarkFingers();

    void ScoreFinger(Tfinger &finger);
    void RankFingers();

    // ScanHost, for the scanning dialog.
    void StartScan() override;
    void StopScanning() override;
    void SeriesCancelled() override;
    void ScoreAndRank(Tfinger &finger) override;

    // The scan worker's completion handler; runs on this dialog's thread.
    void ScanDone(tbioscanfinger *worker, const uint8_t *templ, int32_t length);

    // In RescanMode: the person's stored scans. Called by FormShow before the ranking.
    void loadStoredScans();

    // "Abbrechen", Esc and the close button: scans taken since the showing
    // are discarded only when the operator says so.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    Station &m_station;
    Tscanningform &m_scanning;

private:
    void FormShow();
    void picboxMouseMove(int x, int y);
    void picboxDblClick();
    void PopupMenu1Popup();
    void Fingerdatenlschen1Click();
    // Leaving pidedit: tells the operator when the number is taken already.
    void pideditExit();
    // "OK": validates, lets the operator choose fingers and terminals in the
    // transfer dialog, and stores the enrolment; accept() only after a
    // successful save, otherwise the dialog stays open and nothing is written.
    void BitBtn1Click();
    void einwilligungbtnClick();
    // Reads the basis and, for a rescan, the person's consent; shows them.
    void readConsent();
    void showConsent();
    // The save found the person or a terminal changed elsewhere.
    void refuseStale(const StaleViewError &stale);
    // The duplicate check, when switched on and given.
    bool checkingDuplicates() const;
    // A finger's series was scored: its best scan against the stored fingers
    // of every other person; a holder found is told and kept for the scan
    // details.
    void checkScoredFinger(const Tfinger &finger);
    // The transfer dialog's "OK": the chosen fingers checked once more; false
    // when one is stored with another person and the operator does not want
    // it stored all the same.
    bool confirmTransfer();
    // The finger's best scan against the stored fingers; the holders, or none
    // when it could not be compared (the reason then in *notChecked).
    std::vector<DuplicateHolder> storedHolders(const Tfinger &finger, QString *notChecked);
    // The scan details of the finger under the pointer.
    void showDetails(const Tfinger &finger);

    std::unique_ptr<Ui::Tscanfingerform> m_ui;
    QMenu *m_popupMenu1 = nullptr;
    QAction *m_fingerdatenlschen1 = nullptr;
    std::unique_ptr<tbioscanfinger> m_worker;
    TsaveidForm *m_saveForm = nullptr;
    // Passes started on the worker, and the first pass of the open series: a
    // result of an earlier pass arrives after its series was closed and scored.
    int32_t m_passesStarted = 0;
    int32_t m_seriesFirstPass = 1;
    // The number a rescan was opened for, and the name shown with it; the
    // save keeps to them.
    // The person the dialog was opened for (setPerson), and for a rescan the
    // one its scans are stored under.
    int32_t m_shownPid = 0;
    std::optional<int32_t> m_rescanPid;
    QString m_rescanName;
    QByteArray m_rescanLoaded;  // the stored rows the rescan loaded, which its save presumes
    // The consent the site's basis asks for before scanning: the basis, the
    // person's stored state when the dialog opened, and what the operator
    // recorded in this showing (stored with the save).
    data::LegalBasisSetting m_basis;
    data::ConsentState m_storedConsent = data::ConsentState::None;
    std::optional<data::ConsentGiven> m_consent;
    Teinwilligungform *m_consentForm = nullptr;
    bool m_staleRefused = false;
    // Scans were taken or deleted since the showing.
    bool m_scansChanged = false;
    DuplicateCheck *m_duplicates = nullptr;
    // What the check found after each finger's series, for its scan details.
    std::map<int, QStringList> m_duplicateLines;
    // The duplicates the operator chose to store at the transfer's "OK".
    std::vector<EnrolmentSave::OverriddenDuplicate> m_overridden;
};
