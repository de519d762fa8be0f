/*
 * Lets the operator pick transfer fingers on the hand picture and tick terminals, filtered by
 * terminal group, and returns both through choice(). The test button opens the module, clears its
 * store, writes a stamped copy of each chosen finger's best scan, and starts worker attempts. Each
 * attempt's match runs in TestScanDone on the worker. The closure it returns shows the lines on
 * this dialog, and the pass number lets results of replaced attempts be dropped. EndTest, reached
 * from the result dialog's closing or from the session's background-use callback, clears
 * KeepTesting and closes the module.
 */
#include "module/tsaveidform.h"

#include "data/changewatch.h"
#include "data/fingercolours.h"
#include "data/personnelnumber.h"
#include "data/tdbini.h"
#include "data/tdm.h"
#include "data/terminalgroups.h"
#include "data/terminals.h"
#include "module/fingerchoice.h"
#include "module/fingermarks.h"
#include "module/modulelibrary.h"
#include "module/modulesession.h"
#include "module/station.h"
#include "module/tbiotestfinger.h"
#include "module/templateheader.h"
#include "module/testresult.h"
#include "module/ttestinfoform.h"
#include "ui/elidedtext.h"
#include "ui/guard.h"
#include "ui/operatorui.h"
#include "ui_tsaveidform.h"

#include <QCoreApplication>
#include <QShowEvent>

namespace {

// Shows a line at once without letting the operator's clicks in meanwhile.
void showNow()
{
    // Paint and timer events are handled now, while clicks and keys stay queued until the event
    // loop runs again.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace

TsaveidForm::TsaveidForm(Station &station, FingerList &fingers, ScanList &scans, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TsaveidForm>()), m_station(station), m_fingers(fingers), m_scans(scans)
{
    m_ui->setupUi(this);
    m_ui->picbox->setProgramDir(station.ProgramDir);
    // The choice stays visible when the result dialog or another window
    // uncovers the picture.
    m_ui->picbox->setMarkLife(HandPictureBox::MarkLife::Lasting);
    connect(m_ui->picbox, &HandPictureBox::mousePressed, this,
            [this](int x, int y, Qt::MouseButton) { picboxMouseDown(x, y); });
    // activated fires only when the operator picks an entry, so setCurrentIndex in FillTerminals
    // does not re-enter GgroupboxClick.
    connect(m_ui->Ggroupbox, QOverload<int>::of(&QComboBox::activated), this, [this](int) { GgroupboxClick(); });
    connect(m_ui->setallbtn, &QPushButton::clicked, this, &TsaveidForm::setallbtnClick);
    connect(m_ui->BitBtn1, &QPushButton::clicked, this, &TsaveidForm::BitBtn1Click);
    connect(m_ui->BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->Button1, &QPushButton::clicked, this, &TsaveidForm::Button1Click);
}

TsaveidForm::~TsaveidForm()
{
    // The module is released only when the test still holds it. If EndTest already ran, the
    // session is left alone.
    if (m_testActive && m_station.module)
        m_station.module->clearBackgroundUse();
    // Clears KeepTesting first, so a waiting capture is abandoned before the wait.
    m_worker.reset();
}

void TsaveidForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only a show() from code refills the dialog. Restoring a minimised window keeps the
    // operator's ticks and finger choice.
    if (!event->spontaneous())
        ui::guarded(*m_station.prompts, [this] { FormShow(); });
}

void TsaveidForm::FormShow()
{
    // Rebuilt on every showing, so fingers that gained or lost scans since the last showing are
    // taken into account.
    FingerSlots = module::preselectFingers(m_fingers);
    ColourFingers();
    FillGroups();
    FillTerminals();
}

void TsaveidForm::FillGroups()
{
    // The combo box is filled once. Item 0 is "Alle", and item i + 1 is m_groups[i].
    if (m_ui->Ggroupbox->count() == 0 && m_station.dm) {
        const std::vector<TerminalGroup> groups = data::readTerminalGroups(*m_station.dm);
        m_groups.clear();
        m_ui->Ggroupbox->addItem(QStringLiteral("Alle"));
        for (const TerminalGroup &g : groups) {
            m_groups.push_back(std::make_unique<Tgergroup>(g.group));
            m_ui->Ggroupbox->addItem(g.bezeichnung);
        }
    }
    // A look for what changed elsewhere first, so that the directory is
    // read again when the Kolv software changed the terminals.
    if (m_station.changes)
        m_station.changes->check();
    // The terminal directory is reloaded on every showing, even when the groups were already
    // filled.
    if (m_station.dm && m_station.Settings)
        m_station.dm->LoadTerminals(*m_station.Settings);
}

void TsaveidForm::FillTerminals()
{
    QComboBox *groups = m_ui->Ggroupbox;
    // The last group is restored only on the first fill. A name that is no longer found falls back
    // to item 0, "Alle".
    if (!m_groupChosen && groups->count() > 0) {
        const int last = groups->findText(m_station.LastTerminalGroup, Qt::MatchExactly);
        groups->setCurrentIndex(last >= 0 ? last : 0);
        m_groupChosen = true;
    }
    QListWidget *list = m_ui->gbox;
    list->clear();
    m_listed.clear();
    auto *heading = new QListWidgetItem(QStringLiteral("Geräte"), list);
    // Without the checkable flag the heading cannot be ticked. It stays at row 0, which is why
    // rows sit one past their m_listed index.
    heading->setFlags(Qt::ItemIsEnabled);
    if (!m_station.dm)
        return;
    const int index = groups->currentIndex();
    // Index 0 ("Alle") and -1 (an empty box) both give no group, so every terminal is listed.
    const Tgergroup *group = index > 0 ? m_groups[size_t(index - 1)].get() : nullptr;
    for (int i = 0; i < m_station.dm->TerminalCount(); ++i) {
        const tgeraet *terminal = m_station.dm->GetTerminal(i);
        if (group && terminal->parentref != group->ref)
            continue;
        auto *item = new QListWidgetItem(terminal->bezeichnung, list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
        // A copy is kept, so choice() does not read the directory that a later reload may replace.
        m_listed.push_back(*terminal);
    }
}

void TsaveidForm::GgroupboxClick()
{
    FillTerminals();
    m_station.LastTerminalGroup = m_ui->Ggroupbox->currentText();
}

void TsaveidForm::setallbtnClick()
{
    // Starts at row 1 so the heading stays unticked.
    for (int i = 1; i < m_ui->gbox->count(); ++i)
        m_ui->gbox->item(i)->setCheckState(Qt::Checked);
}

TsaveidForm::Choice TsaveidForm::choice() const
{
    Choice chosen;
    chosen.fingerSlots = FingerSlots;
    // Row 0 is the heading; row i shows m_listed[i - 1].
    for (int i = 1; i < m_ui->gbox->count(); ++i)
        if (m_ui->gbox->item(i)->checkState() == Qt::Checked)
            chosen.terminals.push_back(m_listed[size_t(i - 1)]);
    chosen.group = m_ui->Ggroupbox->currentText();
    return chosen;
}

void TsaveidForm::setPerson(int32_t pid, const QString &name, bool rescan)
{
    m_pid = pid;
    m_ui->idlabel->setText(QString::number(pid));
    ui::setElidedText(m_ui->namelabel, name);
    m_ui->gbox->setVisible(!rescan);
}

void TsaveidForm::ColourFingers()
{
    m_ui->picbox->setMarks(module::fingerMarks(m_fingers, data::transferColour));
}

void TsaveidForm::picboxMouseDown(int x, int y)
{
    // Only a finger with scans toggles. A click beside every finger still repaints the marks.
    if (Tfinger *f = m_fingers.FingerAt(x, y); f && f->ScanCount > 0)
        f->Selected = !f->Selected;
    ColourFingers();
}

void TsaveidForm::BitBtn1Click()
{
    OperatorUi &ui = *m_station.prompts;
    const FingerChoice choice = module::checkFingerChoice(FingerSlots);
    // Two fingers accept at once, and one finger accepts only after a confirmation that defaults
    // to No. No finger or too many fingers only show the message, and the dialog stays open.
    switch (choice) {
    case FingerChoice::Two:
        acceptChoice();
        break;
    case FingerChoice::OnlyOne:
        if (ui.confirm(module::fingerChoiceText(choice), OperatorUi::Default::No))
            acceptChoice();
        break;
    case FingerChoice::None:
    case FingerChoice::TooMany:
        ui.message(module::fingerChoiceText(choice));
        break;
    }
}

void TsaveidForm::acceptChoice()
{
    // Without a confirmChoice handler the dialog is accepted at once.
    if (!confirmChoice || confirmChoice())
        accept();
}

void TsaveidForm::Button1Click()
{
    // The module library must not be entered while an attempt waits in it.
    if (m_attemptRunning || m_testStarting) {
        m_station.prompts->message(QStringLiteral("Es läuft bereits ein Test"));
        return;
    }
    ModuleSession *session = m_station.module;
    if (!session || !m_testinfo)
        return;
    // The destructor of reset clears the flag on every return, including the early ones and an
    // exception, so a failed start never blocks later tests.
    m_testStarting = true;
    struct Reset
    {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{m_testStarting};

    // A test left open between attempts ends here; this one starts afresh.
    session->endBackgroundUse();
    m_testinfo->ClearLines();
    m_testinfo->showBeside(this);
    m_testinfo->AddLine(QStringLiteral("Initialisiere Scanner"));
    showNow();
    // Marks the module as held by the test. The callback handed to the session closes the result
    // dialog and ends the test.
    const auto holdModule = [this, session] {
        m_testActive = true;
        session->setBackgroundUse([this] {
            if (m_testinfo && m_testinfo->isVisible())
                m_testinfo->close();
            EndTest();
        });
    };
    if (!session->OpenModule()) {
        // A port that opened for a module that would not initialise is the
        // test's as well: closing the result dialog closes it.
        if (m_station.ModuleOpen)
            holdModule();
        return;
    }
    m_testinfo->AddLine(QStringLiteral("Lösche Scannerdatenbank"));
    showNow();
    // The store is emptied first, so the attempts below are identified against only the templates
    // written next.
    session->ClearModule();
    holdModule();

    const bool written = ui::guarded(*m_station.prompts, [this] {
        const int32_t pid = m_pid;
        ModuleLibrary &library = m_station.module->library();
        for (const Tfinger *f : FingerSlots) {
            if (!f)
                continue;
            const Tscan *best = m_scans.FindScan(f->FingerNo, f->BestScan);
            // A slot that is empty, or whose finger has no best scan, writes nothing. The test
            // then runs with fewer templates.
            if (!best)
                continue;
            uint8_t buffer[TEMPLATE_SIZE];
            // The header goes into the buffer only. The scan in the list keeps the bytes the
            // module delivered.
            module::stampTemplate(*best, pid, buffer);
            m_testinfo->AddLine(QStringLiteral("schreibe Datenbank: Finger ") + QString::number(f->FingerNo));
            showNow();
            library.WriteTemplate(pid, uint8_t(f->FingerNo), buffer, best->TemplateLength);
        }
    });
    // When writing failed, no attempt starts. The module stays held, so closing the result dialog
    // still closes it.
    if (!written)
        return;

    if (!m_worker) {
        // The worker is created once and reused by later tests of this dialog, bound to
        // KeepTesting and to TestScanDone.
        m_worker = std::make_unique<tbiotestfinger>(session->library(), KeepTesting);
        m_worker->OnScanDone = [this](tbiotestfinger *worker) { return TestScanDone(worker); };
    }
    // Set before Start so the library's poll reads 1 (go on). EndTest sets it to 0 to abandon a
    // waiting capture.
    KeepTesting = 1;
    startAttempt();
    m_testinfo->AddLine(QStringLiteral("Bitte Finger scannen"));
    // Next stays off until showTestResult enables it, so attempts cannot overlap.
    m_testinfo->SetNextEnabled(false);
}

void TsaveidForm::startAttempt()
{
    m_attemptRunning = true;
    // showTestResult compares each result's pass with this counter and drops results from older
    // passes.
    ++m_passesStarted;
    m_worker->Start();
}

void TsaveidForm::NextTest()
{
    // Refused without a worker, after the test ended, while an attempt still waits, or without a
    // result dialog.
    if (!m_worker || !m_testActive || m_attemptRunning || !m_testinfo)
        return;
    m_testinfo->SetNextEnabled(false);
    startAttempt();
    m_testinfo->AddLine(QStringLiteral("-------------------"));
    m_testinfo->AddLine(QStringLiteral("Bitte Finger scannen"));
}

void TsaveidForm::EndTest()
{
    // Cleared even when no test is active, so a waiting capture is abandoned and a later "Testen"
    // is not refused as a running test.
    KeepTesting = 0;
    m_attemptRunning = false;
    if (!m_testActive)
        return;
    m_testActive = false;
    if (ModuleSession *session = m_station.module) {
        session->clearBackgroundUse();
        // Takes the library, so it waits until the abandoned capture has left it.
        session->CloseModule();
    }
}

std::function<void()> TsaveidForm::TestScanDone(tbiotestfinger *worker)
{
    QStringList lines;
    try {
        // Only an attempt that ended "OK" is matched. Any other result gives no lines, yet Next is
        // still enabled.
        if (worker->ResultText == QLatin1String("OK")) {
            uint8_t score = 0;
            int64_t personId = 0;
            uint8_t fingerNo = 0;
            // The (1, 0) selectors identify the last captured scan among the stored templates. The
            // call runs on the worker while it holds the library.
            const bool identified = worker->library().MatchTemplate(1, 0, &score, &personId, &fingerNo);
            lines = module::verificationResultLines(identified, personId, fingerNo, score);
        }
    } catch (...) {
        // A failed match shows no result; the next attempt may still work.
    }
    const int32_t pass = worker->Pass;
    // The lines are captured by value, because the closure runs later on the dialog's thread.
    return [this, pass, lines] { showTestResult(pass, lines); };
}

void TsaveidForm::showTestResult(int32_t pass, const QStringList &lines)
{
    // The result of an attempt that a newer one replaced, or of a test that
    // ended meanwhile, shows nothing.
    if (pass != m_passesStarted)
        return;
    // Cleared before the result-dialog check, so Testen and Next are not refused even when that
    // dialog is gone.
    m_attemptRunning = false;
    if (!m_testinfo)
        return;
    // After EndTest the lines are dropped. Next is enabled anyway, and NextTest then refuses
    // because the test is no longer active.
    if (m_testActive)
        for (const QString &line : lines)
            m_testinfo->AddLine(line);
    m_testinfo->SetNextEnabled(true);
}
