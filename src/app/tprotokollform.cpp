/*
 * Runs the audit-trail window. The constructor sizes the columns and connects every filter control
 * to applyFilter. applyFilter checks the controls through app::trailFilter and hands TrailModel a
 * reader bound to that filter, so rows arrive a page at a time as the view scrolls. showCount
 * writes the note below the list from the row count, from whether more pages remain and from
 * whether the trail has any entry; it runs after each restart and after each inserted page. Export
 * and check run inside ui::guarded with a wait cursor, show their progress in that note, and give
 * it back to showCount when they end.
 */
#include "app/tprotokollform.h"

#include "app/trailfilter.h"
#include "app/trailmodel.h"
#include "data/clock.h"
#include "data/trail.h"
#include "data/trailchain.h"
#include "data/trailexport.h"
#include "data/trailtext.h"
#include "module/station.h"
#include "ui/guard.h"
#include "ui/operatorui.h"
#include "ui_tprotokollform.h"

#include <QApplication>
#include <QHeaderView>
#include <QShowEvent>

Tprotokollform::Tprotokollform(Station &station, QWidget *parent)
    : QDialog(parent), m_station(station), m_ui(std::make_unique<Ui::Tprotokollform>())
{
    m_ui->setupUi(this);
    // The model is parented to the dialog, so Qt deletes it with the window; m_rows is only a
    // pointer for restart and the count.
    m_rows = new TrailModel(this);
    QTableView *list = m_ui->liste;
    list->setModel(m_rows);
    list->verticalHeader()->hide();
    // Rows are one text line plus 6 pixels high, and Fixed mode keeps long detail texts from
    // growing them.
    list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 6);
    list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Wide enough for what the columns usually hold; the last one, the
    // details, takes the rest, and every column can be widened.
    const QFontMetrics metrics = list->fontMetrics();
    // Each sample is measured in the list's font and given 14 pixels of padding; the eight samples
    // size columns 0 to 7 in order.
    const auto fits = [&](const char *text) { return metrics.horizontalAdvance(QString::fromUtf8(text)) + 14; };
    const int widths[] = {fits("00.00.0000 00:00:00"),
                          fits("00.00.0000 00:00:00"),
                          fits("station-00000"),
                          fits("konto.name"),
                          fits("Gerätezuweisung entfernt"),
                          fits("000000 → 000000"),
                          fits("10 → 10"),
                          fits("Büro 1. OG (2), Empfang (1), Tor 'Süd' (4)")};
    // Only the sized sections change here; the stretched last section then takes whatever width
    // remains.
    for (int c = 0; c < int(std::size(widths)); ++c)
        list->horizontalHeader()->resizeSection(c, widths[c]);
    list->horizontalHeader()->setStretchLastSection(true);

    // The first item carries an empty code, which trailFilter passes on as every action; every
    // other item shows the readable name and keeps the code as its data.
    m_ui->aktionbox->addItem(QStringLiteral("alle"), QString());
    for (TrailAction action : data::trailActions()) {
        const QString code = data::trailCode(action);
        m_ui->aktionbox->addItem(data::trailActionText(code), code);
    }

    connect(m_ui->pidedit, &QLineEdit::textChanged, this, &Tprotokollform::applyFilter);
    // While the range is off, trailFilter ignores both dates, so the date edits are disabled.
    connect(m_ui->zeitraum, &QCheckBox::toggled, this, [this](bool on) {
        m_ui->vonedit->setEnabled(on);
        m_ui->bisedit->setEnabled(on);
        applyFilter();
    });
    connect(m_ui->vonedit, &QDateEdit::dateChanged, this, &Tprotokollform::applyFilter);
    connect(m_ui->bisedit, &QDateEdit::dateChanged, this, &Tprotokollform::applyFilter);
    connect(m_ui->aktionbox, &QComboBox::currentIndexChanged, this, &Tprotokollform::applyFilter);
    // Pages fetched while scrolling insert rows without passing through applyFilter, so the count
    // is refreshed on each insertion.
    connect(m_rows, &QAbstractItemModel::rowsInserted, this, &Tprotokollform::showCount);
    connect(m_ui->exportbtn, &QPushButton::clicked, this, &Tprotokollform::exportbtnClick);
    connect(m_ui->pruefenbtn, &QPushButton::clicked, this, &Tprotokollform::pruefenbtnClick);
    connect(m_ui->schliessenbtn, &QPushButton::clicked, this, &QDialog::accept);
}

Tprotokollform::~Tprotokollform() = default;

QTableView *Tprotokollform::liste() const
{
    return m_ui->liste;
}
QLabel *Tprotokollform::hinweis() const
{
    return m_ui->hinweis;
}
QLabel *Tprotokollform::pruefergebnis() const
{
    return m_ui->pruefergebnis;
}

void Tprotokollform::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as a restore after minimising, and would
    // otherwise reread and reset the list each time.
    if (!event->spontaneous())
        FormShow();
}

void Tprotokollform::FormShow()
{
    if (!m_datesSet) {
        // The last thirty days, until the operator picks others; kept between showings.
        const QDate today = m_station.clock->now().date();
        // Blocking the edits' signals keeps the two setDate calls from each running applyFilter;
        // FormShow applies the filter once at its end.
        const QSignalBlocker from(m_ui->vonedit), to(m_ui->bisedit);
        m_ui->vonedit->setDate(today.addDays(-30));
        m_ui->bisedit->setDate(today);
        m_datesSet = true;
    }
    // Names are read only here, so a terminal renamed elsewhere shows its new name after the
    // window is shown again.
    ui::guarded(*m_station.prompts, [this] { m_names = data::readTerminalNames(*m_station.dm); });
    applyFilter();
}

void Tprotokollform::applyFilter()
{
    QString refusal;
    const std::optional<TrailFilter> filter =
        app::trailFilter(m_ui->pidedit->text(), m_ui->zeitraum->isChecked(), m_ui->vonedit->date(),
                         m_ui->bisedit->date(), m_ui->aktionbox->currentData().toString(), &refusal);
    m_ui->exportbtn->setEnabled(bool(filter));
    if (!filter) {
        // An empty reader leaves the model done and empty, and the refusal replaces the count
        // note.
        m_rows->restart({}, m_names);
        m_ui->hinweis->setText(refusal);
        return;
    }
    // Reset before the guarded read, so a failing read shows the no-entry note rather than an
    // earlier answer.
    m_trailExists = false;
    ui::guarded(*m_station.prompts, [this] { m_trailExists = data::trailExists(*m_station.dm); });
    // The reader outlives this call and runs on every fetchMore, so it holds the station by
    // reference, as the dialog does, and a copy of the filter.
    Station &station = m_station;
    const TrailFilter f = *filter;
    m_rows->restart(
        [&station, f](const std::optional<TrailPosition> &after, int limit, QVector<TrailRow> &rows) {
            // guarded's result tells TrailModel whether the page was read; false ends the list.
            return ui::guarded(*station.prompts, [&] { rows = data::readTrailPage(*station.dm, f, after, limit); });
        },
        m_names);
    // Needed when the first page is empty: then no rowsInserted fires, and the note could still
    // hold an earlier refusal.
    showCount();
    m_ui->liste->scrollToTop();
}

void Tprotokollform::showCount()
{
    const int shown = m_rows->rowCount();
    // An empty trail takes precedence over an empty selection. canFetchMore is true only after a
    // full page, so 200 shown rows may be followed by older ones.
    if (!m_trailExists)
        m_ui->hinweis->setText(QStringLiteral("Das Protokoll hat noch keinen Eintrag."));
    else if (shown == 0)
        m_ui->hinweis->setText(QStringLiteral("Kein Eintrag passt zu dieser Auswahl."));
    else if (m_rows->canFetchMore({}))
        m_ui->hinweis->setText(QStringLiteral("%1 Einträge angezeigt, ältere folgen beim Blättern.").arg(shown));
    else if (shown == 1)
        m_ui->hinweis->setText(QStringLiteral("1 Eintrag."));
    else
        m_ui->hinweis->setText(QStringLiteral("%1 Einträge.").arg(shown));
}

// The filter is rebuilt from the controls, and the export reads with it directly, whatever pages
// the list has loaded.
void Tprotokollform::exportbtnClick()
{
    QString refusal;
    const std::optional<TrailFilter> filter =
        app::trailFilter(m_ui->pidedit->text(), m_ui->zeitraum->isChecked(), m_ui->vonedit->date(),
                         m_ui->bisedit->date(), m_ui->aktionbox->currentData().toString(), &refusal);
    if (!filter)
        return;
    const QString path =
        m_station.prompts->chooseSaveFile(QStringLiteral("Protokoll exportieren"), QStringLiteral("Protokoll.csv"),
                                          QStringLiteral("CSV-Dateien (*.csv)"));
    // An empty path means the file choice was cancelled.
    if (path.isEmpty())
        return;
    int written = 0;
    const bool done = ui::guarded(*m_station.prompts, [&] {
        // Gone before a failure's message is shown.
        struct Busy
        {
            // setOverrideCursor pushes onto Qt's cursor stack, so each construction needs exactly
            // the one restore that the destructor gives.
            Busy() { QApplication::setOverrideCursor(Qt::WaitCursor); }
            ~Busy() { QApplication::restoreOverrideCursor(); }
        } busy;
        written = data::exportTrailCsv(*m_station.dm, *filter, m_names, path, [this](int count) {
            // Long exports say how far they are; the window takes no input meanwhile.
            m_ui->hinweis->setText(QStringLiteral("Exportiere … %1 Einträge").arg(count));
            // With ExcludeUserInputEvents the note repaints, and Qt keeps clicks and keys for a
            // later processEvents call without that flag instead of dropping them.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    });
    // Replaces the last progress text with the count, whether or not the export succeeded.
    showCount();
    // written is set only when exportTrailCsv returned, and only then is the result reported.
    if (done)
        m_station.prompts->message(QStringLiteral("%1 Einträge exportiert nach\n%2").arg(written).arg(path));
}

void Tprotokollform::pruefenbtnClick()
{
    // The check reads the whole trail through data::checkTrail, without the window's filter.
    data::TrailCheck check;
    const bool done = ui::guarded(*m_station.prompts, [&] {
        struct Busy
        {
            Busy() { QApplication::setOverrideCursor(Qt::WaitCursor); }
            ~Busy() { QApplication::restoreOverrideCursor(); }
        } busy;
        check = data::checkTrail(*m_station.dm, [this](qint64 count) {
            m_ui->hinweis->setText(QStringLiteral("Prüfe … %1 Einträge").arg(count));
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    });
    showCount();
    // A failed check leaves the previous result label as it was.
    if (!done)
        return;
    const QString text = check.text();
    m_ui->pruefergebnis->setText(text);
    // The result stays in the window after the message box closes.
    m_ui->pruefergebnis->setVisible(true);
    m_station.prompts->message(text);
}
