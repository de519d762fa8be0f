#include "enrol/tscanfingerform.h"

#include "data/changewatch.h"
#include "data/clock.h"
#include "data/consent.h"
#include "data/fingercolours.h"
#include "data/fingerregions.h"
#include "data/personname.h"
#include "data/personnelnumber.h"
#include "data/presumptions.h"
#include "data/settingskeys.h"
#include "data/tdbini.h"
#include "data/tdm.h"
#include "enrol/consentstep.h"
#include "enrol/duplicatecheck.h"
#include "enrol/enrolmentstore.h"
#include "enrol/modulescoring.h"
#include "enrol/scaninfo.h"
#include "enrol/scoring.h"
#include "enrol/tbioscanfinger.h"
#include "enrol/teinwilligungform.h"
#include "match/securitythreshold.h"
#include "module/fingermarks.h"
#include "module/modulelibrary.h"
#include "module/modulesession.h"
#include "module/station.h"
#include "module/tsaveidform.h"
#include "module/tscanningform.h"
#include "ui/characterlimit.h"
#include "ui/guard.h"
#include "ui/operatorui.h"
#include "ui_tscanfingerform.h"

#include <QApplication>
#include <QFocusEvent>
#include <QMenu>
#include <QShowEvent>
#include <QStyle>
#include <cstring>

Tscanfingerform::Tscanfingerform(Station &station, Tscanningform &scanning, QWidget *parent)
    : QDialog(parent), m_station(station), m_scanning(scanning), m_ui(std::make_unique<Ui::Tscanfingerform>())
{
    m_ui->setupUi(this);
    ui::limitToCharacters(m_ui->nameedit, PersonNameMaxChars);
    m_ui->BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    m_ui->BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    m_ui->picbox->setProgramDir(station.ProgramDir);

    m_popupMenu1 = new QMenu(this);
    m_popupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    m_fingerdatenlschen1 = m_popupMenu1->addAction(QStringLiteral("Fingerdaten löschen"));
    m_fingerdatenlschen1->setObjectName(QStringLiteral("Fingerdatenlschen1"));

    auto *picbox = m_ui->picbox;
    connect(picbox, &HandPictureBox::mouseMoved, this, &Tscanfingerform::picboxMouseMove);
    connect(picbox, &HandPictureBox::doubleClicked, this, [this](int, int) { picboxDblClick(); });
    connect(picbox, &HandPictureBox::contextMenuRequested, this, [this](int, int, const QPoint &globalPos) {
        PopupMenu1Popup();
        m_popupMenu1->exec(globalPos);
    });
    connect(m_fingerdatenlschen1, &QAction::triggered, this, &Tscanfingerform::Fingerdatenlschen1Click);
    connect(m_ui->BitBtn1, &QPushButton::clicked, this, &Tscanfingerform::BitBtn1Click);
    m_ui->pidedit->installEventFilter(this);
    connect(m_ui->BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    m_consentForm = new Teinwilligungform(station, this);
    connect(m_ui->einwilligungbtn, &QPushButton::clicked, this, &Tscanfingerform::einwilligungbtnClick);

    // A region file that cannot be used leaves the fingers unreachable; say
    // why once, instead of a picture on which no finger can be hit.
    const QString regionError = data::CreateFingers(Fingers, station.ProgramDir);
    if (!regionError.isEmpty() && station.prompts)
        station.prompts->message(regionError);
    m_scanning.setHost(this);
}

Tscanfingerform::~Tscanfingerform()
{
    m_scanning.setHost(nullptr);
    // The worker goes first: it may still read KeepScanning or wait in a
    // hand-over that would touch the lists.
    m_worker.reset();
}

void Tscanfingerform::setPerson(int32_t pid, const QString &name)
{
    m_shownPid = pid;
    m_ui->pidedit->setText(QString::number(pid));
    m_ui->nameedit->setText(name);
}

void Tscanfingerform::setSaveForm(TsaveidForm *form)
{
    m_saveForm = form;
    if (form)
        form->confirmChoice = [this] { return confirmTransfer(); };
}

bool Tscanfingerform::OpenModule()
{
    return m_station.module && m_station.module->OpenModule();
}

void Tscanfingerform::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void Tscanfingerform::FormShow()
{
    CurrentFinger = nullptr;
    MenuFinger = nullptr;
    Scans.clear();
    for (int pos = 1; pos <= Fingers.size(); ++pos) {
        Tfinger *f = Fingers.FingerAtPosition(pos);
        f->ScanCount = 0;
        f->BestScan = 0;
        f->BestScore = 0;
        f->Selected = false;
        f->Rank = 0;
    }
    m_scansChanged = false;
    // Nothing of the previous person may survive into this showing: its marks
    // and scan details would be read as this person's, and its number and
    // name would be stored under this person when only one field is retyped.
    m_ui->picbox->clearMarks();
    m_ui->resultmemo->clear();
    m_ui->Label1->setText(QStringLiteral("kein Finger gewählt"));
    if (!RescanMode) {
        m_ui->pidedit->clear();
        m_ui->nameedit->clear();
    }
    // New scans of a stored person stay under the person's number; a
    // number is changed with "Eintrag bearbeiten".
    m_ui->pidedit->setReadOnly(RescanMode);
    m_rescanPid = RescanMode ? std::optional<int32_t>(m_shownPid) : std::nullopt;
    m_rescanName = RescanMode ? m_ui->nameedit->text() : QString();
    m_rescanLoaded.clear();
    m_staleRefused = false;
    m_consent.reset();
    readConsent();
    m_duplicateLines.clear();
    m_overridden.clear();
    // The stored fingers are made ready while the operator types and scans:
    // the first preparation of a large site takes seconds. A failure is told
    // by the first check.
    if (checkingDuplicates()) {
        try {
            m_duplicates->prepareAhead();
        } catch (const StationError &) {}
    }
    if (!RescanMode)
        return;
    const bool loaded = ui::guarded(*m_station.prompts, [this] {
        loadStoredScans();
        RankFingers();
    });
    // Saving after a failed load would replace the stored scans with what
    // little was read: the rescan ends here, the stored data stays as it is.
    if (!loaded)
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
}

void Tscanfingerform::picboxMouseMove(int x, int y)
{
    Tfinger *f = Fingers.FingerAt(x, y);
    if (!f)
        return;
    showDetails(*f);
    CurrentFinger = f;
    m_ui->Label1->setText(QStringLiteral("Finger:") + QString::number(f->FingerNo));
    MarkFingers();
}

void Tscanfingerform::picboxDblClick()
{
    ui::guarded(*m_station.prompts, [this] {
        using namespace settingskeys;
        ScanLimit = m_station.Settings ? m_station.Settings->ReadInteger(pelvar, nofScans, defaultNofScans,
                                                                         lowestNofScans, highestNofScans)
                                       : defaultNofScans;
        if (!CurrentFinger)
            return;
        const QString refusal = enrol::scanRefusal(
            enrol::consentNeed(m_basis, RescanMode, RescanMode ? m_storedConsent : data::ConsentState::None),
            m_consent.has_value());
        if (!refusal.isEmpty()) {
            m_station.prompts->message(refusal);
            return;
        }
        if (CurrentFinger->ScanCount < ScanLimit) {
            Tfinger *finger = CurrentFinger;
            m_scanning.ResetDialog();
            m_scanning.Finger = finger;
            m_seriesFirstPass = m_passesStarted + 1;
            m_scanning.exec();
            // Scored as the scanning dialog closed; checked once it is gone,
            // so that what the check says stands in front of this dialog.
            checkScoredFinger(*finger);
        } else {
            m_station.prompts->message(QStringLiteral("Es sind bereits ") + QString::number(CurrentFinger->ScanCount) +
                                       QStringLiteral(" Scans vorhanden"));
        }
    });
}

void Tscanfingerform::PopupMenu1Popup()
{
    MenuFinger = CurrentFinger;
}

void Tscanfingerform::Fingerdatenlschen1Click()
{
    if (!MenuFinger)
        return;
    Scans.DeleteScans(MenuFinger->FingerNo);
    m_duplicateLines.erase(MenuFinger->FingerNo);
    m_scansChanged = true;
    MenuFinger->ScanCount = 0;
    MenuFinger->BestScan = -1;
    MenuFinger->BestScore = 0;
    MenuFinger->Rank = 0;
    RankFingers();
    MarkFingers();
}

void Tscanfingerform::MarkFingers()
{
    const Tfinger *current = CurrentFinger;
    m_ui->picbox->setMarks(
        module::fingerMarks(Fingers, [current](const Tfinger &f) { return data::enrolmentColour(f, current); }));
}

void Tscanfingerform::ScoreFinger(Tfinger &finger)
{
    enrol::ScoreFingerOnModule(finger, Scans, m_station.module);
}

void Tscanfingerform::RankFingers()
{
    enrol::RankFingers(Fingers);
}

void Tscanfingerform::StartScan()
{
    KeepScanning = 1;
    if (!OpenModule()) {
        KeepScanning = 0;
        m_scanning.ResetDialog();
        return;
    }
    if (!m_worker && m_station.module)
        m_worker = std::make_unique<tbioscanfinger>(m_station.module->library(), KeepScanning);
    if (!m_worker)
        return;
    m_worker->OnScanDone = [this](tbioscanfinger *worker, const uint8_t *templ, int32_t length) {
        ScanDone(worker, templ, length);
    };
    KeepScanning = 1;
    ++m_passesStarted;
    m_worker->Start();
    m_scanning.ShowScanning();
}

void Tscanfingerform::StopScanning()
{
    KeepScanning = 0;
}

void Tscanfingerform::SeriesCancelled()
{
    m_ui->resultmemo->appendPlainText(QStringLiteral("abgebrochen"));
}

void Tscanfingerform::ScoreAndRank(Tfinger &finger)
{
    ScoreFinger(finger);
    RankFingers();
}

void Tscanfingerform::ScanDone(tbioscanfinger *worker, const uint8_t *templ, int32_t length)
{
    Tfinger *finger = m_scanning.Finger;
    // A capture abandoned by closing the scanning dialog reports after its
    // series was scored, perhaps while another finger's series is open. It
    // shows its result but neither adds a scan nor closes or scores anything.
    const bool stale = !m_scanning.isOpen() || worker->Pass < m_seriesFirstPass || !finger;
    if (stale) {
        if (worker->ResultText != QLatin1String("OK"))
            m_ui->resultmemo->appendPlainText(worker->ResultText);
        return;
    }
    m_ui->resultmemo->appendPlainText(worker->ResultText);
    if (worker->ResultText != QLatin1String("OK")) {
        m_scanning.CloseDialog();
        return;
    }
    auto scan = std::make_unique<Tscan>();
    scan->FingerNo = finger->FingerNo;
    scan->ScanIndex = finger->ScanCount;
    std::memcpy(scan->Template, templ, TEMPLATE_SIZE);
    scan->TemplateLength = qBound(0, length, int(TEMPLATE_SIZE));
    Scans.append(std::move(scan));
    m_scansChanged = true;
    ++finger->ScanCount;
    if (finger->ScanCount >= ScanLimit)
        m_scanning.CloseDialog();
    else
        m_scanning.ShowWaiting();
}

bool Tscanfingerform::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui->pidedit && event->type() == QEvent::FocusOut) {
        // Only the operator leaving the field checks it: not a message box
        // or another application taking the focus, and not "OK" (which
        // checks the number itself) or "Abbrechen".
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        const QWidget *next = QApplication::focusWidget();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && next != m_ui->BitBtn1 &&
            next != m_ui->BitBtn2)
            pideditExit();
    }
    return QDialog::eventFilter(watched, event);
}

void Tscanfingerform::reject()
{
    // A rescan's loaded scans are stored already; only new ones are lost.
    const bool unsaved = Scans.size() > 0 && (!RescanMode || m_scansChanged);
    if (unsaved && !m_station.prompts->confirm(QStringLiteral("Scandaten verwerfen ??"), OperatorUi::Default::No))
        return;
    QDialog::reject();
}

void Tscanfingerform::pideditExit()
{
    const QString text = m_ui->pidedit->text();
    if (text.isEmpty() || RescanMode || !m_station.dm)
        return;
    ui::guarded(*m_station.prompts, [&] {
        if (const auto holder = enrol::personHolding(*m_station.dm, data::personnelNumber(text)))
            m_station.prompts->message(enrol::pidTakenMessage(*holder));
    });
}

void Tscanfingerform::BitBtn1Click()
{
    OperatorUi &ui = *m_station.prompts;
    const QString pidText = m_ui->pidedit->text();
    const QString name = m_ui->nameedit->text();
    if (pidText.isEmpty()) {
        ui.message(QStringLiteral("Keine PersonalId eingetragen !!"));
        return;
    }
    if (name.isEmpty()) {
        ui.message(QStringLiteral("Kein Name eingetragen !!"));
        return;
    }
    if (Scans.size() == 0) {
        ui.message(QStringLiteral("Keine Scandaten vorhanden !!"));
        return;
    }
    if (!m_saveForm || !m_station.dm)
        return;
    ui::guarded(ui, [&] {
        // The number is checked before any statement uses it.
        const int32_t pid = data::personnelNumber(pidText);
        if (!RescanMode) {
            if (const auto holder = enrol::personHolding(*m_station.dm, pid)) {
                ui.message(enrol::pidTakenMessage(*holder));
                return;
            }
        }
        m_saveForm->setPerson(pid, name, RescanMode);
        if (m_saveForm->exec() != QDialog::Accepted)
            return;

        EnrolmentSave save;
        save.pid = pid;
        save.name = name;
        save.rescan = RescanMode;
        save.rescanPid = m_rescanPid.value_or(0);
        save.rescanName = m_rescanName;
        save.rescanLoaded = m_rescanLoaded;
        save.dataFormat = m_station.DataFormat;
        const TsaveidForm::Choice chosen = m_saveForm->choice();
        std::copy(chosen.fingerSlots.begin(), chosen.fingerSlots.end(), save.fingerSlots.begin());
        if (!RescanMode)
            save.terminals = chosen.terminals;
        save.overriddenDuplicates = m_overridden;
        save.consent = m_consent;
        try {
            enrol::saveEnrolment(*m_station.dm, *m_station.clock, Fingers, Scans, save);
        } catch (const StaleViewError &stale) {
            refuseStale(stale);
            return;
        }
        if (!RescanMode)
            m_station.LastTerminalGroup = chosen.group;
        m_station.DataChanged = true;
        accept();
    });
}

void Tscanfingerform::refuseStale(const StaleViewError &stale)
{
    OperatorUi &ui = *m_station.prompts;
    // A terminal may have left the directory: the transfer dialog lists it anew.
    m_station.dm->terminalsChanged();
    if (RescanMode && stale.storedName()) {
        // The number is there under another name: a correction elsewhere, or
        // another person. The operator decides; OK then stores for the
        // person under the name now shown.
        m_rescanName = *stale.storedName();
        m_ui->nameedit->setText(m_rescanName);
        ui.message(stale.change() + QStringLiteral("\nEs wurde nichts gespeichert. Ist es dieselbe Person, bitte noch "
                                                   "einmal \"OK\" drücken, sonst \"Abbrechen\"."));
        return;
    }
    ui.message(stale.text());
    if (!RescanMode)
        return;
    // The scans belong to nobody now, or were taken beside stored fingers
    // that changed since: nothing is left to ask about them, and a new
    // "Neu scannen" starts from what is stored.
    m_staleRefused = true;
    QDialog::reject();
}

void Tscanfingerform::loadStoredScans()
{
    if (!m_station.dm)
        return;
    const int32_t pid = data::personnelNumber(m_ui->pidedit->text());
    m_rescanLoaded = enrol::loadStoredScans(*m_station.dm, pid, Fingers, Scans, [this](Tfinger &f) { ScoreFinger(f); });
}

bool Tscanfingerform::checkingDuplicates() const
{
    return m_duplicates && m_station.CheckDuplicates && m_station.dm;
}

std::vector<DuplicateHolder> Tscanfingerform::storedHolders(const Tfinger &finger, QString *notChecked)
{
    const Tscan *best = Scans.FindScan(finger.FingerNo, finger.BestScan);
    if (!best)
        return {};
    // A scan keeps the format it was captured or stored in.
    const int format = best->DataType >= 0 ? best->DataType : int(m_station.DataFormat);
    const QByteArray templ(reinterpret_cast<const char *>(best->Template),
                           qBound(0, best->TemplateLength, int(TEMPLATE_SIZE)));
    // A rescan never finds the person's own stored fingers.
    const std::optional<int32_t> own = RescanMode ? m_rescanPid : std::nullopt;
    const DuplicateCheck::Outcome outcome =
        m_duplicates->check(format, templ, match::duplicateThreshold(m_station.Security), own);
    if (outcome.probe != match::ReadStatus::Read) {
        *notChecked = enrol::notCheckedText(outcome.probe, format);
        return {};
    }
    return enrol::namedHolders(*m_station.dm, outcome.hits);
}

void Tscanfingerform::checkScoredFinger(const Tfinger &finger)
{
    m_duplicateLines.erase(finger.FingerNo);
    if (!checkingDuplicates() || finger.BestScan <= 0)
        return;
    ui::guarded(*m_station.prompts, [&] {
        QString notChecked;
        const std::vector<DuplicateHolder> holders = storedHolders(finger, &notChecked);
        const QStringList lines = notChecked.isEmpty() ? enrol::detailLines(holders) : QStringList{notChecked};
        if (lines.isEmpty())
            return;
        m_duplicateLines[finger.FingerNo] = lines;
        for (const QString &line : lines)
            m_ui->resultmemo->appendPlainText(line);
        if (!holders.empty())
            m_station.prompts->message(enrol::storedAlreadyText(holders));
    });
}

bool Tscanfingerform::confirmTransfer()
{
    m_overridden.clear();
    if (!checkingDuplicates() || !m_saveForm)
        return true;
    bool store = true;
    const bool checked = ui::guarded(*m_station.prompts, [&] {
        // A verification attempt waiting for a finger holds the module
        // library, which the check needs to convert templates; it ends here.
        // A test showing its result holds nothing and stays.
        if (m_station.module && m_saveForm->testRunning())
            m_station.module->endBackgroundUse();
        std::vector<FingerDuplicates> found;
        // The fingers are checked against what one look found.
        const ChangeWatch::Action action;
        for (const Tfinger *f : m_saveForm->choice().fingerSlots) {
            if (!f || !f->Selected)
                continue;
            QString notChecked;
            std::vector<DuplicateHolder> holders = storedHolders(*f, &notChecked);
            if (!holders.empty())
                found.push_back({f->FingerNo, std::move(holders)});
        }
        if (found.empty())
            return;
        if (!m_station.prompts->confirm(enrol::storeAnywayQuestion(found), OperatorUi::Default::No)) {
            store = false;
            return;
        }
        for (const FingerDuplicates &f : found)
            for (const DuplicateHolder &holder : f.holders)
                m_overridden.push_back({f.finger, holder.pid, holder.finger, holder.score});
    });
    return checked && store;
}

void Tscanfingerform::showDetails(const Tfinger &finger)
{
    QPlainTextEdit *memo = m_ui->resultmemo;
    memo->clear();
    if (finger.ScanCount <= 0)
        return;
    QString text = enrol::scanInfoText(finger, Scans);
    const auto lines = m_duplicateLines.find(finger.FingerNo);
    if (lines != m_duplicateLines.end())
        text += QLatin1Char('\n') + lines->second.join(QLatin1Char('\n'));
    memo->setPlainText(text);
}

void Tscanfingerform::readConsent()
{
    m_basis = {};
    m_storedConsent = data::ConsentState::None;
    if (m_station.Settings && m_station.dm) {
        ui::guarded(*m_station.prompts, [this] {
            m_basis = data::readLegalBasis(*m_station.Settings);
            if (RescanMode)
                m_storedConsent = data::stateOf(data::readConsents(*m_station.dm, m_shownPid));
        });
    }
    showConsent();
}

void Tscanfingerform::showConsent()
{
    m_ui->einwilligunglabel->setText(enrol::consentStatusText(m_basis, m_storedConsent, m_consent));
}

void Tscanfingerform::einwilligungbtnClick()
{
    m_consentForm->setPerson(m_ui->pidedit->text(), m_ui->nameedit->text(), m_consent);
    if (m_consentForm->exec() != QDialog::Accepted)
        return;
    m_consent = m_consentForm->value();
    showConsent();
}
