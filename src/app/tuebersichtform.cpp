/*
 * Overview window with eight lists, each with its own TextTableModel and its own table in a tab
 * widget. readLists fills all of them from the database; the untouched and old-consent lists are
 * also reread when their spin boxes change, with cutoffs from the station clock. The current tab
 * decides which list showCount counts, which one is exported and which person "Öffnen" passes to
 * the showPerson callback; after that callback every list is read again.
 */
#include "app/tuebersichtform.h"

#include "assign/consentlists.h"
#include "assign/overviewlists.h"
#include "data/clock.h"
#include "data/consent.h"
#include "data/csvfile.h"
#include "data/tdm.h"
#include "data/trailtext.h"
#include "module/station.h"
#include "ui/guard.h"
#include "ui/operatorui.h"
#include "ui/texttable.h"
#include "ui_tuebersichtform.h"

#include <QHeaderView>
#include <QShowEvent>

namespace {

// Suggested file names, indexed by List, so they must stay in List order.
const char *const fileNames[] = {
    "Ohne Vorlagen.csv",     "Zugewiesen ohne Vorlagen.csv", "Ohne Geräte.csv",          "Je Gerät.csv",
    "Lange unverändert.csv", "Ohne Einwilligung.csv",        "Widerrufen mit Daten.csv", "Alte Einwilligungen.csv"};

}  // namespace

Tuebersichtform::Tuebersichtform(Station &station, QWidget *parent)
    : QDialog(parent), m_station(station), m_ui(std::make_unique<Ui::Tuebersichtform>())
{
    m_ui->setupUi(this);
    for (int list = 0; list < ListCount; ++list) {
        m_models[list] = new TextTableModel(this);
        QTableView *table = view(List(list));
        table->setModel(m_models[list]);
        table->verticalHeader()->hide();
        table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
        table->horizontalHeader()->setStretchLastSection(true);
        table->horizontalHeader()->setDefaultSectionSize(110);
        // A double-click opens only when the button would: a person list, a current row and a
        // showPerson callback.
        connect(table, &QTableView::doubleClicked, this, [this] {
            if (m_ui->oeffnenbtn->isEnabled())
                oeffnenbtnClick();
        });
        // A change of current row only needs the button state, which showCount sets.
        connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &Tuebersichtform::showCount);
    }
    connect(m_ui->listen, &QTabWidget::currentChanged, this, &Tuebersichtform::showCount);
    // Only the list that depends on this spin box is reread.
    connect(m_ui->monate, &QSpinBox::valueChanged, this, [this] {
        readUntouched();
        showCount();
    });
    connect(m_ui->jahre, &QSpinBox::valueChanged, this, [this] {
        readOldConsents();
        showCount();
    });
    connect(m_ui->oeffnenbtn, &QPushButton::clicked, this, &Tuebersichtform::oeffnenbtnClick);
    connect(m_ui->exportbtn, &QPushButton::clicked, this, &Tuebersichtform::exportbtnClick);
    connect(m_ui->schliessenbtn, &QPushButton::clicked, this, &QDialog::accept);
}

Tuebersichtform::~Tuebersichtform() = default;

// Untouched and the ListCount bound both fall through to the table after the switch, so every
// value yields a view.
QTableView *Tuebersichtform::view(List list) const
{
    switch (list) {
    case WithoutTemplates:
        return m_ui->ohnevorlagen;
    case AssignedWithoutTemplates:
        return m_ui->zugewiesenohne;
    case WithoutTerminals:
        return m_ui->ohnegeraete;
    case PerTerminal:
        return m_ui->jegeraet;
    case WithoutConsent:
        return m_ui->ohneeinwilligung;
    case RevokedWithData:
        return m_ui->widerrufen;
    case OldConsents:
        return m_ui->einwilligungalt;
    case Untouched:
    case ListCount:
        break;
    }
    return m_ui->unberuehrt;
}

void Tuebersichtform::fitColumns()
{
    // The texts decide the widths; the last column takes what is left.
    for (int list = 0; list < ListCount; ++list) {
        QTableView *table = view(List(list));
        // c + 1 < count skips the stretched last column: for 3 columns only 0 and 1 are sized.
        for (int c = 0; c + 1 < m_models[list]->columnCount(); ++c) {
            table->resizeColumnToContents(c);
            // After 12 pixels of padding the width is clamped to 90 to 320: content of 400 becomes
            // 320, and content of 50 becomes 90.
            table->setColumnWidth(c, qBound(90, table->columnWidth(c) + 12, 320));
        }
    }
}

void Tuebersichtform::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void Tuebersichtform::FormShow()
{
    readLists();
    fitColumns();
    showCount();
}

void Tuebersichtform::readLists()
{
    ui::guarded(*m_station.prompts, [this] {
        Tdm &dm = *m_station.dm;
        const QHash<QString, QString> names = data::readTerminalNames(dm);
        // Terminals are reloaded from the settings when present, so the per-terminal counts see
        // the current directory.
        if (m_station.Settings)
            dm.LoadTerminals(*m_station.Settings);
        QVector<const tgeraet *> directory;
        for (int i = 0; i < dm.TerminalCount(); ++i)
            directory << dm.GetTerminal(i);
        m_models[WithoutTemplates]->setTable(assign::withoutTemplatesTable(assign::personsWithoutTemplates(dm)));
        m_models[AssignedWithoutTemplates]->setTable(
            assign::assignedWithoutTemplatesTable(assign::assignedWithoutTemplates(dm, names)));
        m_models[WithoutTerminals]->setTable(assign::withoutTerminalsTable(assign::personsWithoutTerminals(dm)));
        m_models[PerTerminal]->setTable(assign::terminalCountsTable(assign::terminalCounts(dm, directory, names)));
        m_models[WithoutConsent]->setTable(
            assign::consentListTable(assign::templatesWithoutConsent(dm), QStringLiteral("Einwilligung")));
        m_models[RevokedWithData]->setTable(
            assign::consentListTable(assign::revokedWithData(dm), QStringLiteral("Noch gespeichert")));
        // Without settings the default LegalBasisSetting is used, and the consent wording appears
        // only when its basis is Consent.
        const data::LegalBasisSetting basis =
            m_station.Settings ? data::readLegalBasis(*m_station.Settings) : data::LegalBasisSetting{};
        m_ui->einwilligunghinweis->setText(
            basis.basis == data::LegalBasis::Consent
                ? QStringLiteral("Rechtsgrundlage: Einwilligung. Jede Person in dieser Liste hat Fingervorlagen ohne "
                                 "erfasste Einwilligung.")
                : QStringLiteral("Rechtsgrundlage dieser Installation: %1. Die Liste zeigt Personen mit Vorlagen "
                                 "ohne erfasste Einwilligung.")
                      .arg(data::legalBasisText(basis)));
    });
    // These run in their own guarded calls, so they are still read when the block above failed.
    readUntouched();
    readOldConsents();
}

void Tuebersichtform::readOldConsents()
{
    ui::guarded(*m_station.prompts, [this] {
        const QDate cutoff = assign::consentCutoff(m_station.clock->now().date(), m_ui->jahre->value());
        m_models[OldConsents]->setTable(assign::consentListTable(assign::consentsSignedBefore(*m_station.dm, cutoff),
                                                                 QStringLiteral("Unterschrieben am")));
    });
}

void Tuebersichtform::readUntouched()
{
    ui::guarded(*m_station.prompts, [this] {
        const int months = m_ui->monate->value();
        QString start;
        // The cutoff lies the chosen months before the station clock's now; untouchedSince fills
        // start, which stays empty when the trail has no entry.
        const QDateTime cutoff = assign::untouchedCutoff(m_station.clock->now(), months);
        m_models[Untouched]->setTable(assign::untouchedTable(assign::untouchedSince(*m_station.dm, cutoff, &start)));
        m_ui->unberuehrthinweis->setText(
            start.isEmpty()
                ? QStringLiteral("Das Protokoll hat noch keinen Eintrag: wann eine Person zuletzt geändert wurde, "
                                 "ist noch nicht bekannt.")
                : QStringLiteral("Das Protokoll beginnt am %1. Eine Person ohne Eintrag wurde vorher zuletzt "
                                 "geändert; sie erscheint, sobald das Protokoll länger als die gewählte Zeit "
                                 "geführt wird. Gelöscht wird in „Personen zuweisen“ mit „Eintrag löschen“.")
                      .arg(data::germanTime(start)));
    });
}

Tuebersichtform::List Tuebersichtform::currentList() const
{
    // Clamped so that a tab index of -1, with no tab current, still names a List.
    return List(qBound(0, m_ui->listen->currentIndex(), int(ListCount) - 1));
}

int32_t Tuebersichtform::currentPid() const
{
    const List list = currentList();
    const QModelIndex current = view(list)->currentIndex();
    const TextTable &table = m_models[list]->table();
    // 0 when there is no current row or the table has no pid for that row.
    return current.isValid() && current.row() < table.pids.size() ? table.pids[current.row()] : 0;
}

void Tuebersichtform::showCount()
{
    const List list = currentList();
    const TextTable &table = m_models[list]->table();
    const int count = int(table.rows.size());
    if (list == PerTerminal)
        m_ui->hinweis->setText(count == 1 ? QStringLiteral("1 Gerät") : QStringLiteral("%1 Geräte").arg(count));
    else
        m_ui->hinweis->setText(count == 1 ? QStringLiteral("1 Person") : QStringLiteral("%1 Personen").arg(count));
    // Per-terminal rows are not persons, so only the other lists can open a person.
    m_ui->oeffnenbtn->setEnabled(list != PerTerminal && view(list)->currentIndex().isValid() && bool(showPerson));
}

void Tuebersichtform::oeffnenbtnClick()
{
    const List list = currentList();
    // The same conditions as the button's, so a double-click cannot open anything the button could
    // not.
    if (list == PerTerminal || !view(list)->currentIndex().isValid() || !showPerson)
        return;
    showPerson(currentPid());
    // The person may have been deleted or changed there.
    readLists();
    showCount();
}

void Tuebersichtform::exportbtnClick()
{
    const List list = currentList();
    const QString path = m_station.prompts->chooseSaveFile(
        QStringLiteral("Liste exportieren"), QString::fromUtf8(fileNames[list]), QStringLiteral("CSV-Dateien (*.csv)"));
    if (path.isEmpty())
        return;
    const TextTable &table = m_models[list]->table();
    // The table is written as shown, header included, and the row count is reported only when
    // writeCsv returned.
    if (ui::guarded(*m_station.prompts, [&] { data::writeCsv(path, table.header, table.rows); }))
        m_station.prompts->message(QStringLiteral("%1 Zeilen exportiert nach\n%2").arg(table.rows.size()).arg(path));
}
