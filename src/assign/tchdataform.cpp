/*
 * A dialog that edits a person's number and name and moves one stored template to another finger.
 * setPerson must run before showing; each show started by the program runs FormShow, which resets
 * state and loads the stored finger numbers into fbox and m_stored. A click on the hand picture
 * sets SelectedFinger, and PaintFingerMarks colours the fingers from m_stored and that choice.
 * Button1 writes the move at once, while OK only checks the number. Writes go through ui::guarded,
 * whose StaleViewError handler closes the dialog when the person was changed elsewhere.
 */
#include "assign/tchdataform.h"

#include "assign/personmaintenance.h"
#include "assign/personrecords.h"
#include "data/bioobjects.h"
#include "data/fingercolours.h"
#include "data/personname.h"
#include "data/personnelnumber.h"
#include "data/presumptions.h"
#include "data/tdm.h"
#include "module/fingermarks.h"
#include "module/station.h"
#include "ui/characterlimit.h"
#include "ui/guard.h"
#include "ui/handpicturebox.h"
#include "ui_tchdataform.h"

#include <QShowEvent>
#include <QStyle>

Tchdataform::Tchdataform(Station &station, FingerList &fingers, QWidget *parent)
    : QDialog(parent), m_station(station), m_fingers(fingers), m_ui(std::make_unique<Ui::Tchdataform>())
{
    m_ui->setupUi(this);
    ui::limitToCharacters(m_ui->nameedit, PersonNameMaxChars);
    m_ui->BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    m_ui->BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    m_ui->fingerpaint->setProgramDir(station.ProgramDir);
    // The marks survive an uncovering: the picture is never shown bare.
    m_ui->fingerpaint->setMarkLife(HandPictureBox::MarkLife::Lasting);
    // It stays off until PaintFingerMarks finds both a chosen finger and a current stored row.
    m_ui->Button1->setEnabled(false);

    connect(m_ui->fingerpaint, &HandPictureBox::mousePressed, this,
            [this](int x, int y, Qt::MouseButton) { fingerpaintMouseDown(x, y); });
    connect(m_ui->fbox, &QListWidget::currentRowChanged, this, [this](int) { PaintFingerMarks(); });
    connect(m_ui->Button1, &QPushButton::clicked, this, &Tchdataform::Button1Click);
    connect(m_ui->BitBtn1, &QPushButton::clicked, this, &Tchdataform::BitBtn1Click);
    connect(m_ui->BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

Tchdataform::~Tchdataform() = default;

void Tchdataform::setPerson(int32_t pid, const QString &name)
{
    // Both numbers start at the stored one, so pid() returns it unchanged unless OK checks a new
    // one.
    OldPid = pid;
    m_newPid = pid;
    m_shownName = name;
    m_ui->nredit->setText(QString::number(pid));
    m_ui->nameedit->setText(name);
}

QString Tchdataform::name() const
{
    return m_ui->nameedit->text();
}

void Tchdataform::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore, and must not discard
    // the operator's choices.
    if (!event->spontaneous())
        FormShow();
}

void Tchdataform::FormShow()
{
    FingerChanged = false;
    // A finger chosen for an earlier person would leave "<" ready to move a
    // template of this one with a single click.
    SelectedFinger = nullptr;
    m_staleRefused = false;
    // The list is emptied first so that, when the reading fails, nothing of the previous person
    // remains.
    m_ui->fbox->clear();
    m_stored.clear();
    ui::guarded(*m_station.prompts, [this] { reloadStored(-1); });
    PaintFingerMarks();
}

void Tchdataform::reloadStored(int32_t selectFid)
{
    // The stored finger numbers are read by OldPid, the number as shown, not by an edit still in
    // nredit.
    const int32_t pid = OldPid;
    const QVector<int32_t> fids = assign::readStoredFingers(*m_station.dm, pid);
    QListWidget *box = m_ui->fbox;
    // The blocker keeps currentRowChanged from repainting while the list is rebuilt; the callers
    // repaint afterwards.
    const QSignalBlocker block(box);
    box->clear();
    m_stored.clear();
    // Example: for stored {3, 7} and selectFid 7 row 1 becomes current; for an absent selectFid or
    // -1, row 0; with no stored finger, no row.
    int current = fids.isEmpty() ? -1 : 0;
    for (int i = 0; i < fids.size(); ++i) {
        auto *item = new QListWidgetItem(QString::number(fids[i]), box);
        item->setData(Qt::UserRole, fids[i]);
        m_stored.insert(fids[i]);
        if (fids[i] == selectFid)
            current = i;
    }
    box->setCurrentRow(current);
}

void Tchdataform::PaintFingerMarks()
{
    const QSet<int32_t> &stored = m_stored;
    const Tfinger *selected = SelectedFinger;
    m_ui->fingerpaint->setMarks(module::fingerMarks(
        m_fingers, [&](const Tfinger &f) { return data::storedFingerColour(f, stored.contains(f.FingerNo), selected); },
        true));
    // The button needs both a chosen finger and a stored row to move from.
    m_ui->Button1->setEnabled(SelectedFinger && m_ui->fbox->currentItem());
}

void Tchdataform::fingerpaintMouseDown(int x, int y)
{
    // Whatever FingerAt returns replaces the earlier choice, and the marks and the button follow
    // it at once.
    SelectedFinger = m_fingers.FingerAt(x, y);
    PaintFingerMarks();
}

void Tchdataform::Button1Click()
{
    QListWidgetItem *item = m_ui->fbox->currentItem();
    if (!SelectedFinger || !item)
        return;
    const int32_t n = SelectedFinger->FingerNo;
    // The item's UserRole holds the finger number it was listed under, which is the template's
    // source.
    const int32_t old = item->data(Qt::UserRole).toInt();
    ui::guarded(
        *m_station.prompts,
        [&] {
            const data::ShownPerson person{OldPid, m_shownName};
            assign::moveStoredTemplate(*m_station.dm, *m_station.clock, person, old, n,
                                       data::directoryTerminalIds(*m_station.dm));
            FingerChanged = true;
            // Reloading with n keeps the moved template's new row current.
            reloadStored(n);
        },
        [this](const StaleViewError &stale) {
            // Only a changed person closes the dialog; otherwise just the list is stale and is
            // read again.
            if (stale.personChanged())
                refuseStale();
            else
                ui::guarded(*m_station.prompts, [this] { reloadStored(-1); });
        });
    // Repainted whatever the outcome, since m_stored and the current row may have changed.
    PaintFingerMarks();
}

void Tchdataform::BitBtn1Click()
{
    // A bad or taken number is refused while the dialog is open, so that the
    // operator can correct it without typing the name again; a person
    // changed elsewhere closes it.
    const bool valid = ui::guarded(
        *m_station.prompts,
        [this] {
            const int32_t newPid = data::personnelNumber(m_ui->nredit->text(), QStringLiteral("PID"));
            data::requirePerson(*m_station.dm, {OldPid, m_shownName});
            assign::checkNumberFree(*m_station.dm, OldPid, newPid);
            // Assigned last, so m_newPid changes only after parsing and both checks got through.
            m_newPid = newPid;
        },
        [this](const StaleViewError &) { refuseStale(); });
    // guarded returns true only when the whole step ran.
    if (valid)
        accept();
}

void Tchdataform::refuseStale()
{
    // The flag is set before reject, so staleRefused() already holds when exec returns.
    m_staleRefused = true;
    reject();
}
