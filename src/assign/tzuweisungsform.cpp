#include "assign/tzuweisungsform.h"

#include "assign/personmaintenance.h"
#include "assign/personmodel.h"
#include "assign/personreport.h"
#include "assign/personreportpdf.h"
#include "assign/tchdataform.h"
#include "assign/terminallist.h"
#include "data/changejournal.h"
#include "data/clock.h"
#include "data/personnelnumber.h"
#include "data/presumptions.h"
#include "data/tdm.h"
#include "data/terminals.h"
#include "data/trailtext.h"
#include "enrol/tscanfingerform.h"
#include "module/station.h"
#include "ui/cachedtextdelegate.h"
#include "ui/changefollower.h"
#include "ui/fillingcolumn.h"
#include "ui/guard.h"
#include "ui/operatorui.h"
#include "ui/rightsgate.h"
#include "ui/roomyrows.h"
#include "ui_tzuweisungsform.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QShowEvent>
#include <QThread>
#include <QTimer>

namespace {

constexpr int TerminalRole = assign::terminalRole;

// A second inside the renumbering's transaction, on the data thread (the
// window paints meanwhile: its thread waits through the database notice).
// Asked in short steps whether the operator gave up.
void pauseOneSecond(Tdm &dm)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < 1000) {
        QThread::msleep(20);
        dm.checkInterrupted();
    }
}

}  // namespace

Tzuweisungsform::Tzuweisungsform(Station &station, Tscanfingerform &scanform, Tchdataform &chdataform, QWidget *parent)
    : QDialog(parent), renumberPause([&station] { pauseOneSecond(*station.dm); }), m_station(station),
      m_scanform(scanform), m_chdataform(chdataform), m_ui(std::make_unique<Ui::Tzuweisungsform>())
{
    m_ui->setupUi(this);
    m_persons = new PersonModel(this);
    QTableView *grid = m_ui->pgrid;
    grid->setModel(m_persons);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setFixedWidth(14);
    grid->horizontalHeader()->setSectionsClickable(true);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->horizontalHeader()->resizeSection(2, 29);
    // The name takes the width left over, so that the marks stay in view; the
    // operator can still widen any column.
    ui::letColumnFill(grid, 1, 60);
    grid->setShowGrid(true);
    grid->setWordWrap(false);
    ui::cacheRowTexts(grid);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Eintraglschen1 = PopupMenu1->addAction(QStringLiteral("Eintrag löschen"));
    Eintraglschen1->setObjectName(QStringLiteral("Eintraglschen1"));
    Eintragbearbeiten1 = PopupMenu1->addAction(QStringLiteral("Eintrag bearbeiten"));
    Eintragbearbeiten1->setObjectName(QStringLiteral("Eintragbearbeiten1"));
    Neuscannen1 = PopupMenu1->addAction(QStringLiteral("Neu scannen"));
    Neuscannen1->setObjectName(QStringLiteral("Neuscannen1"));
    Einwilligungwiderrufen1 = PopupMenu1->addAction(QStringLiteral("Einwilligung widerrufen"));
    Einwilligungwiderrufen1->setObjectName(QStringLiteral("Einwilligungwiderrufen1"));
    Auskunft1 = PopupMenu1->addAction(QStringLiteral("Auskunft"));
    Auskunft1->setObjectName(QStringLiteral("Auskunft1"));

    connect(grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu1->exec(m_ui->pgrid->viewport()->mapToGlobal(pos)); });
    connect(Eintraglschen1, &QAction::triggered, this, &Tzuweisungsform::Eintraglschen1Click);
    connect(Eintragbearbeiten1, &QAction::triggered, this, &Tzuweisungsform::Eintragbearbeiten1Click);
    connect(Neuscannen1, &QAction::triggered, this, &Tzuweisungsform::Neuscannen1Click);
    connect(Einwilligungwiderrufen1, &QAction::triggered, this, &Tzuweisungsform::Einwilligungwiderrufen1Click);
    connect(Auskunft1, &QAction::triggered, this, &Tzuweisungsform::Auskunft1Click);
    connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this, &Tzuweisungsform::pgridTitleClick);
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &, const QModelIndex &) { pqueryAfterScroll(); });
    connect(m_ui->search, &QLineEdit::textChanged, this, &Tzuweisungsform::searchChange);
    connect(m_ui->gbox, &QListWidget::itemChanged, this, &Tzuweisungsform::gboxClickCheck);
    ui::giveRowsRoom(m_ui->gbox);
    m_changes = new ChangeFollower(*this, station.changes, [this](kolv::Tables tables) { readAgain(tables); });
    // The item chosen in the menu runs before what came in while it was open.
    m_changes->setBusyWhile([this] { return PopupMenu1->isVisible(); });
    connect(PopupMenu1, &QMenu::aboutToHide, m_changes, &ChangeFollower::readSoon);
}

Tzuweisungsform::~Tzuweisungsform() = default;

void Tzuweisungsform::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void Tzuweisungsform::readAgain(kolv::Tables tables)
{
    using kolv::Table;
    const bool terminals = bool(tables & kolv::directoryTables());
    if (terminals || (tables & Table::Assignments))
        m_ticksOf.reset();
    if (terminals) {
        m_station.dm->terminalsChanged();
        LoadTerminalList();
    }
    if (tables & Table::Templates)
        m_persons->setTemplatePids(assign::readTemplatePids(*m_station.dm, int(m_persons->templatePids().size())));
    if (tables & Table::Persons) {
        readPersonsAgain();
    } else if (terminals || (tables & Table::Assignments)) {
        const PersonRow *p = currentPerson();
        if (p && p->pidValid)
            ShowAssignments(p->pid);
        else
            clearTicks();
    }
}

void Tzuweisungsform::readPersonsAgain()
{
    // The cursor stays on the same person while the person exists. Where the
    // person is gone no row is current, so that a tick meant for that person
    // cannot land on the neighbour that moved under the pointer. The list
    // keeps its scroll position.
    const PersonRow *before = currentPerson();
    const std::optional<int32_t> pid = before && before->pidValid ? std::optional<int32_t>(before->pid) : std::nullopt;
    const int oldRow = currentRow();
    QScrollBar *scroll = m_ui->pgrid->verticalScrollBar();
    const int scrolled = scroll->value();
    m_persons->setPersons(assign::readPersons(*m_station.dm, SortField, &m_reading));
    m_shownOrder = SortField;
    int row = -1;
    if (pid) {
        const QVector<PersonRow> &rows = m_persons->persons();
        for (int i = 0; i < rows.size() && row < 0; ++i)
            if (rows[i].pidValid && rows[i].pid == *pid)
                row = i;
    }
    if (!pid && oldRow >= 0)
        row = qMin(oldRow, m_persons->rowCount() - 1);
    if (row >= 0) {
        const QModelIndex index = m_persons->index(row, int(PersonColumn::Name));
        m_ui->pgrid->selectionModel()->setCurrentIndex(index,
                                                       QItemSelectionModel::Rows | QItemSelectionModel::ClearAndSelect);
    } else {
        clearTicks();
    }
    scroll->setValue(scrolled);
}

void Tzuweisungsform::FormShow()
{
    // What the operator's rights allow; the window opens with either
    // Erfassen (for "Neu scannen") or Verwalten.
    using data::Right;
    const std::pair<QAction *, Right> items[] = {{Eintraglschen1, Right::Verwalten},
                                                 {Eintragbearbeiten1, Right::Verwalten},
                                                 {Neuscannen1, Right::Erfassen},
                                                 {Einwilligungwiderrufen1, Right::Verwalten},
                                                 {Auskunft1, Right::Auskunft}};
    for (const auto &[item, right] : items) {
        item->setEnabled(true);
        ui::gate(item, m_station.rights, {right});
    }
    PopupMenu1->setToolTipsVisible(true);
    m_ui->gbox->setEnabled(true);
    ui::gate(m_ui->gbox, m_station.rights, {Right::Verwalten});
    // Shown again, the window reads only what changed while it was hidden;
    // it opens as always, by number and on the first row.
    const kolv::Tables changed = m_changes->changedSinceRead();
    ui::guarded(*m_station.prompts, [&] {
        using kolv::Table;
        if (changed & Table::Templates)
            m_persons->setTemplatePids(assign::readTemplatePids(*m_station.dm, int(m_persons->templatePids().size())));
        if (changed & (kolv::directoryTables() | Table::Assignments))
            m_ticksOf.reset();
        LoadTerminalList();
        SortField = QStringLiteral("pid");
        // The titles say so too (a sort by name chosen before is over).
        m_persons->setTitleColour(int(PersonColumn::Pid), PersonModel::SkyBlue);
        m_persons->setTitleColour(int(PersonColumn::Name), PersonModel::Silver);
        OpenPersons(bool(changed & Table::Persons));
        m_changes->shownCurrent();
    });
    if (m_showAtPending) {
        m_showAtPending = false;
        const QVector<PersonRow> &rows = m_persons->persons();
        for (int row = 0; row < rows.size(); ++row)
            if (rows[row].pidValid && rows[row].pid == m_showAt)
                setCurrentRow(row);
    }
}

int Tzuweisungsform::execAt(int32_t pid)
{
    m_showAt = pid;
    m_showAtPending = true;
    const int result = exec();
    m_showAtPending = false;
    return result;
}

void Tzuweisungsform::LoadTerminalList()
{
    QListWidget *box = m_ui->gbox;
    const QSignalBlocker block(box);
    if (m_station.Settings)
        m_station.dm->LoadTerminals(*m_station.Settings);
    // The same terminals under the same names as at the last reading keep
    // their items (their ticks follow the current person); row 0 is the
    // heading.
    if (assign::listsDirectory(*box, 1, *m_station.dm))
        return;
    m_ticksOf.reset();
    box->clear();
    auto *heading = new QListWidgetItem(QStringLiteral("Geräte"), box);
    // A heading: no check box, cannot be ticked or selected.
    heading->setFlags(Qt::ItemIsEnabled);
    heading->setForeground(QColor(0, 0, 255));
    heading->setBackground(QColor(255, 255, 0));
    QFont bold = box->font();
    bold.setBold(true);
    heading->setFont(bold);
    for (int i = 0; i < m_station.dm->TerminalCount(); ++i) {
        const tgeraet *t = m_station.dm->GetTerminal(i);
        auto *item = new QListWidgetItem(t->bezeichnung, box);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        item->setFont(bold);
        item->setData(TerminalRole, t->typid);
    }
    // All rows take the first row's height, so that laying out the list does
    // not measure every terminal; the heading has no check box and would be
    // the lowest.
    if (box->count() > 1)
        heading->setSizeHint(box->sizeHintForIndex(box->model()->index(1, 0)));
}

void Tzuweisungsform::OpenPersons(bool read)
{
    if (read) {
        // The list opens on its first row anyway: let go of the rows shown
        // first, so that the reading takes them over instead of sharing them.
        m_persons->setPersons({});
        m_persons->setPersons(assign::readPersons(*m_station.dm, SortField, &m_reading));
    } else if (m_shownOrder != SortField)
        m_persons->setPersons(assign::keptPersons(m_reading, SortField));
    m_shownOrder = SortField;
    if (m_persons->rowCount() > 0) {
        // Kept as it was, row 0 may be current already: choosing it again
        // tells nothing, so its ticks are shown here (read again only where
        // they changed).
        const bool current = currentRow() == 0;
        setCurrentRow(0);
        m_ui->pgrid->scrollToTop();
        if (current)
            pqueryAfterScroll();
    } else {
        clearTicks();
    }
}

int Tzuweisungsform::currentRow() const
{
    const QModelIndex current = m_ui->pgrid->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void Tzuweisungsform::setCurrentRow(int row)
{
    QTableView *grid = m_ui->pgrid;
    const QModelIndex index = m_persons->index(row, int(PersonColumn::Name));
    grid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::Rows | QItemSelectionModel::ClearAndSelect);
    grid->scrollTo(index);
}

const PersonRow *Tzuweisungsform::currentPerson() const
{
    return m_persons->person(currentRow());
}

void Tzuweisungsform::pqueryAfterScroll()
{
    const PersonRow *p = currentPerson();
    // A row without a valid number has no assignments that could be its own.
    if (!p || !p->pidValid) {
        clearTicks();
        return;
    }
    const int32_t pid = p->pid;
    // Ticks left from the person shown before would claim its assignments
    // for this one.
    if (!ui::guarded(*m_station.prompts, [&] { ShowAssignments(pid); }))
        clearTicks();
}

void Tzuweisungsform::ShowAssignments(int32_t pid)
{
    // The ticks shown are the person's, and nothing was told since.
    if (m_ticksOf == pid)
        return;
    m_ticksOf.reset();
    const QSet<QString> assigned = assign::readAssignedTerminals(*m_station.dm, pid);
    QListWidget *box = m_ui->gbox;
    const QSignalBlocker block(box);
    for (int i = 1; i < box->count(); ++i) {
        QListWidgetItem *item = box->item(i);
        item->setCheckState(assigned.contains(terminalOf(item)) ? Qt::Checked : Qt::Unchecked);
    }
    m_ticksOf = pid;
}

void Tzuweisungsform::clearTicks()
{
    m_ticksOf.reset();
    QListWidget *box = m_ui->gbox;
    const QSignalBlocker block(box);
    for (int i = 1; i < box->count(); ++i)
        box->item(i)->setCheckState(Qt::Unchecked);
}

QString Tzuweisungsform::terminalOf(const QListWidgetItem *item) const
{
    return item->data(TerminalRole).toString();
}

QStringList Tzuweisungsform::allTerminals() const
{
    QStringList ids;
    for (int i = 1; i < m_ui->gbox->count(); ++i)
        ids << terminalOf(m_ui->gbox->item(i));
    return ids;
}

void Tzuweisungsform::pgridTitleClick(int column)
{
    // The "OK" column has no field to sort or search by.
    const QString field = assign::sortFieldOf(PersonColumn(column));
    if (field.isEmpty())
        return;
    for (int c = 0; c < m_persons->columnCount(); ++c)
        m_persons->setTitleColour(c, PersonModel::Silver);
    SortField = field;
    m_persons->setTitleColour(column, PersonModel::SkyBlue);
    ui::guarded(*m_station.prompts, [this] { OpenPersons(); });
}

void Tzuweisungsform::searchChange(const QString &text)
{
    const int row = assign::findByPrefix(m_persons->persons(), SortField, text);
    if (row >= 0)
        setCurrentRow(row);
}

void Tzuweisungsform::gboxClickCheck(QListWidgetItem *item)
{
    if (!item || m_ui->gbox->row(item) < 1)
        return;
    const ChangeFollower::Hold busy(*m_changes);
    const bool ticked = item->checkState() == Qt::Checked;
    const PersonRow *p = currentPerson();
    bool stored = false;
    // Without a person, or after a rolled-back write, the tick would claim an
    // assignment that is not stored.
    const auto takeBack = [&] {
        const QSignalBlocker block(m_ui->gbox);
        item->setCheckState(ticked ? Qt::Unchecked : Qt::Checked);
    };
    bool takenBack = false;
    if (p && !p->pidValid)
        m_station.prompts->message(assign::invalidPidRefusal(*p));
    else if (p) {
        const data::ShownPerson person{p->pid, p->name};
        stored = ui::guarded(
            *m_station.prompts,
            [&] {
                if (assign::setAssignment(*m_station.dm, *m_station.clock, person, terminalOf(item), item->text(),
                                          ticked))
                    m_station.DataChanged = true;
            },
            [&](const StaleViewError &) {
                takeBack();
                takenBack = true;
                m_changes->staleSeen();
            });
    }
    if (!stored && !takenBack)
        takeBack();
}

bool Tzuweisungsform::refuseInvalidPid(const PersonRow &person)
{
    // Deleting, changing or rescanning by a number the row does not really
    // hold would act on another person, or on none.
    if (person.pidValid)
        return true;
    m_station.prompts->message(assign::invalidPidRefusal(person));
    return false;
}

void Tzuweisungsform::Eintraglschen1Click()
{
    const ChangeFollower::Hold busy(*m_changes);
    const int row = currentRow();
    const PersonRow *p = m_persons->person(row);
    if (!p || !refuseInvalidPid(*p))
        return;
    const data::ShownPerson person{p->pid, p->name};
    if (!m_station.prompts->confirm(QStringLiteral("Eintrag wirklich löschen ??"), OperatorUi::Default::No))
        return;
    const bool deleted = ui::guarded(
        *m_station.prompts, [&] { assign::deletePerson(*m_station.dm, *m_station.clock, person, allTerminals()); },
        [this](const StaleViewError &) { m_changes->staleSeen(); });
    if (!deleted)
        return;
    m_persons->removePerson(row);
    if (m_persons->rowCount() == 0) {
        clearTicks();
        return;
    }
    setCurrentRow(qMin(row, m_persons->rowCount() - 1));
    pqueryAfterScroll();
}

void Tzuweisungsform::Einwilligungwiderrufen1Click()
{
    const ChangeFollower::Hold busy(*m_changes);
    const PersonRow *p = m_persons->person(currentRow());
    if (!p || !refuseInvalidPid(*p))
        return;
    const data::ShownPerson person{p->pid, p->name};
    if (!m_station.prompts->confirm(
            QStringLiteral("Einwilligung der Person %1 (%2) widerrufen?\n\nAlle Fingervorlagen und gespeicherten Scans "
                           "der Person werden gelöscht und von allen Terminals entfernt. Die Person und ihre "
                           "Terminalzuweisungen bleiben: Ausweis und PIN gelten weiter. Neue Fingerdaten erst nach "
                           "einer neuen Einwilligung.")
                .arg(person.pid)
                .arg(person.name),
            OperatorUi::Default::No))
        return;
    const bool revoked = ui::guarded(
        *m_station.prompts,
        [&] { assign::revokeConsent(*m_station.dm, *m_station.clock, person, m_station.clock->now().date()); },
        [this](const StaleViewError &) { m_changes->staleSeen(); });
    if (!revoked)
        return;
    m_station.DataChanged = true;
    m_station.prompts->message(QStringLiteral("Die Einwilligung der Person %1 ist widerrufen; ihre Fingerdaten sind "
                                              "gelöscht und werden von den Terminals entfernt.")
                                   .arg(person.pid));
}

bool Tzuweisungsform::personStillShown(const data::ShownPerson &person)
{
    // Checked before a dialog opens for the person, so that nobody works in
    // it on a person who is gone; the write checks again.
    std::optional<StaleViewError> stale;
    const bool read = ui::guarded(*m_station.prompts, [&] { stale = data::personStale(*m_station.dm, person); });
    if (stale) {
        m_station.prompts->message(stale->text());
        m_changes->staleSeen();
    }
    return read && !stale;
}

void Tzuweisungsform::Eintragbearbeiten1Click()
{
    const ChangeFollower::Hold busy(*m_changes);
    const int row = currentRow();
    const PersonRow *p = m_persons->person(row);
    if (!p || !refuseInvalidPid(*p))
        return;
    const data::ShownPerson person{p->pid, p->name};
    if (!personStillShown(person))
        return;
    Tchdataform &dialog = m_chdataform;
    dialog.setPerson(person.pid, person.name);
    if (dialog.exec() != QDialog::Accepted) {
        if (dialog.staleRefused())
            m_changes->staleSeen();
        return;
    }

    // The dialog refused a bad or taken number before closing; the store
    // checks again inside its transaction.
    const bool stored = ui::guarded(
        *m_station.prompts,
        [&] {
            const int32_t newPid = dialog.pid();
            const QString name = dialog.name();
            assign::changePerson(*m_station.dm, *m_station.clock, person, newPid, name, allTerminals(), renumberPause);
            m_persons->updatePerson(row, {newPid, name});
            if (newPid != person.pid) {
                QSet<int32_t> withTemplates = m_persons->templatePids();
                if (withTemplates.remove(person.pid))
                    withTemplates.insert(newPid);
                m_persons->setTemplatePids(withTemplates);
            }
        },
        [this](const StaleViewError &) { m_changes->staleSeen(); });
    if (!stored)
        return;
    if (const PersonRow *now = m_persons->person(row)) {
        const int32_t pid = now->pid;
        ui::guarded(*m_station.prompts, [&] { ShowAssignments(pid); });
    }
}

void Tzuweisungsform::Neuscannen1Click()
{
    const ChangeFollower::Hold busy(*m_changes);
    const PersonRow *p = currentPerson();
    if (!p || !refuseInvalidPid(*p))
        return;
    const data::ShownPerson person{p->pid, p->name};
    if (!personStillShown(person))
        return;
    const int row = currentRow();
    m_scanform.setPerson(person.pid, person.name);
    m_scanform.RescanMode = true;
    const int result = m_scanform.exec();
    m_scanform.RescanMode = false;
    if (result != QDialog::Accepted) {
        if (m_scanform.staleRefused())
            m_changes->staleSeen();
        return;
    }
    // The save wrote the "+" rows for the person's terminals in its own
    // transaction.
    ui::guarded(*m_station.prompts, [&] { m_persons->setTemplatePids(assign::readTemplatePids(*m_station.dm)); });
    if (currentRow() != row && m_persons->person(row))
        setCurrentRow(row);
}

void Tzuweisungsform::Auskunft1Click()
{
    const PersonRow *p = currentPerson();
    if (!p || !refuseInvalidPid(*p))
        return;
    const int32_t pid = p->pid;
    const QString path = m_station.prompts->chooseSaveFile(QStringLiteral("Auskunft speichern"),
                                                           QStringLiteral("Auskunft %1.pdf").arg(pid),
                                                           QStringLiteral("PDF-Dateien (*.pdf)"));
    if (path.isEmpty())
        return;
    const bool written = ui::guarded(*m_station.prompts, [&] {
        const PersonReport report = assign::readPersonReport(*m_station.dm, *m_station.clock, pid);
        assign::writePersonReportPdf(report, data::readTerminalNames(*m_station.dm), path);
    });
    if (written)
        m_station.prompts->message(QStringLiteral("Die Auskunft wurde gespeichert:\n") + path);
}
