#include "assign/tgzuweisenform.h"

#include "assign/personmaintenance.h"
#include "assign/personrecords.h"
#include "assign/persontickmodel.h"
#include "assign/terminallist.h"
#include "data/presumptions.h"
#include "data/tdm.h"
#include "data/terminals.h"
#include "module/station.h"
#include "ui/changefollower.h"
#include "ui/guard.h"
#include "ui/operatorui.h"
#include "ui/roomyrows.h"
#include "ui_tgzuweisenform.h"

#include <QScrollBar>
#include <QShowEvent>

namespace {
constexpr int TerminalRole = assign::terminalRole;
}

Tgzuweisenform::Tgzuweisenform(Station &station, QWidget *parent)
    : QDialog(parent), m_station(station), m_ui(std::make_unique<Ui::Tgzuweisenform>())
{
    m_ui->setupUi(this);
    m_persons = new PersonTickModel(this);
    m_ui->pbox->setModel(m_persons);
    ui::giveRowsRoom(m_ui->gbox);
    ui::giveRowsRoom(m_ui->pbox);
    connect(m_ui->gbox, &QListWidget::currentRowChanged, this, [this](int) { gboxClick(); });
    connect(m_persons, &PersonTickModel::tickToggled, this, &Tgzuweisenform::pboxClickCheck);
    m_changes = new ChangeFollower(*this, station.changes, [this](kolv::Tables tables) { readAgain(tables); });
}

Tgzuweisenform::~Tgzuweisenform() = default;

void Tgzuweisenform::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void Tgzuweisenform::readAgain(kolv::Tables tables)
{
    using kolv::Table;
    QListWidget *terminals = m_ui->gbox;
    if (tables & (kolv::directoryTables() | Table::Persons | Table::Assignments))
        m_ticksOf.reset();
    if (tables & kolv::directoryTables()) {
        const QString chosen = currentTerminal();
        m_station.dm->terminalsChanged();
        if (m_station.Settings)
            m_station.dm->LoadTerminals(*m_station.Settings);
        LoadTerminalList();
        const QSignalBlocker block(terminals);
        int row = terminals->count() > 0 ? 0 : -1;
        for (int i = 0; i < terminals->count(); ++i)
            if (terminals->item(i)->data(TerminalRole).toString() == chosen)
                row = i;
        terminals->setCurrentRow(row);
    }
    if (tables & Table::Persons) {
        // The current person stays current where the person still exists (a
        // person gone leaves no row current), the list where it was scrolled
        // to.
        QAbstractItemView *list = m_ui->pbox;
        const PersonRow *before = m_persons->person(list->currentIndex().row());
        const std::optional<int32_t> pid =
            before && before->pidValid ? std::optional<int32_t>(before->pid) : std::nullopt;
        const int oldRow = list->currentIndex().row();
        const int scrolled = list->verticalScrollBar()->value();
        m_persons->setPersons(assign::readPersons(*m_station.dm, QStringLiteral("name"), &m_reading));
        int row = -1;
        for (int i = 0; pid && i < m_persons->rowCount() && row < 0; ++i)
            if (m_persons->person(i)->pidValid && m_persons->person(i)->pid == *pid)
                row = i;
        if (!pid && oldRow >= 0)
            row = qMin(oldRow, m_persons->rowCount() - 1);
        if (row >= 0)
            list->selectionModel()->setCurrentIndex(m_persons->index(row), QItemSelectionModel::ClearAndSelect);
        list->verticalScrollBar()->setValue(scrolled);
    }
    if (tables & (kolv::directoryTables() | Table::Persons | Table::Assignments)) {
        if (terminals->currentItem()) {
            m_persons->setTicked(assign::readAssignedPids(*m_station.dm, currentTerminal(), m_persons->tickedCount()));
            m_ticksOf = currentTerminal();
        } else {
            m_persons->setTicked({});
        }
    }
}

void Tgzuweisenform::LoadTerminalList()
{
    QListWidget *terminals = m_ui->gbox;
    const QSignalBlocker block(terminals);
    // The directory is read once per run: the same terminals under the same
    // names as at the last showing need no new items.
    if (assign::listsDirectory(*terminals, 0, *m_station.dm))
        return;
    m_ticksOf.reset();
    terminals->clear();
    for (int i = 0; i < m_station.dm->TerminalCount(); ++i) {
        const tgeraet *t = m_station.dm->GetTerminal(i);
        auto *item = new QListWidgetItem(t->bezeichnung, terminals);
        item->setData(TerminalRole, t->typid);
    }
}

void Tgzuweisenform::FormShow()
{
    // Shown again, the window reads only what changed while it was hidden;
    // it opens as always on the first terminal and the top of the list.
    using kolv::Table;
    const kolv::Tables changed = m_changes->changedSinceRead();
    if (changed & (kolv::directoryTables() | Table::Persons | Table::Assignments))
        m_ticksOf.reset();
    if (changed & Table::Persons)
        m_persons->setPersons({});
    ui::guarded(*m_station.prompts, [&] {
        if (m_station.Settings)
            m_station.dm->LoadTerminals(*m_station.Settings);
        LoadTerminalList();
        if (changed & Table::Persons)
            m_persons->setPersons(assign::readPersons(*m_station.dm, QStringLiteral("name"), &m_reading));
        m_changes->shownCurrent();
    });
    QListWidget *terminals = m_ui->gbox;
    if (terminals->count() > 0) {
        const QSignalBlocker blockTerminals(terminals);
        terminals->setCurrentRow(0);
    }
    m_ui->pbox->scrollToTop();
    gboxClick();
}

QString Tgzuweisenform::currentTerminal() const
{
    const QListWidgetItem *item = m_ui->gbox->currentItem();
    return item ? item->data(TerminalRole).toString() : QString();
}

void Tgzuweisenform::gboxClick()
{
    if (!m_ui->gbox->currentItem())
        return;
    const QString terminal = currentTerminal();
    // The ticks shown are the terminal's, and nothing was told since.
    if (m_ticksOf == terminal)
        return;
    m_ticksOf.reset();
    // Ticks left from the terminal shown before would claim its persons for
    // this one.
    if (!ui::guarded(*m_station.prompts, [&] {
            m_persons->setTicked(assign::readAssignedPids(*m_station.dm, terminal, m_persons->tickedCount()));
            m_ticksOf = terminal;
        }))
        m_persons->setTicked({});
}

void Tgzuweisenform::pboxClickCheck(int row, bool ticked)
{
    const PersonRow *p = m_persons->person(row);
    if (!p || !m_ui->gbox->currentItem())
        return;
    if (!p->pidValid) {
        m_station.prompts->message(assign::invalidPidRefusal(*p));
        return;
    }
    const data::ShownPerson person{p->pid, p->name};
    const QString terminal = currentTerminal();
    const QString terminalName = m_ui->gbox->currentItem()->text();
    // The tick follows only a stored assignment, so that it never shows one
    // that does not exist; one made meanwhile at another station counts.
    bool stale = false;
    bool stored = false;
    {
        // The reading the end of the hold asks for runs from the event loop,
        // after the model's own toggle has returned: the rows may be replaced.
        const ChangeFollower::Hold storing(*m_changes);
        stored = ui::guarded(
            *m_station.prompts,
            [&] {
                if (assign::setAssignment(*m_station.dm, *m_station.clock, person, terminal, terminalName, ticked))
                    m_station.DataChanged = true;
            },
            [&](const StaleViewError &) { stale = true; });
    }
    if (stored)
        m_persons->setTick(row, ticked);
    if (stale)
        m_changes->staleSeen();
}
