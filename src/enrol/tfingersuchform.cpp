/*
 * Search dialog that captures one finger and lists the stored persons it matches. scanbtnClick
 * opens the module and starts the reused tbioscanfinger worker. ScanDone takes the worker's result
 * on the owner's thread and defers searchWith through the event loop. searchWith closes the
 * module, runs the duplicate check and fills the hit list. m_capturing and the count of started
 * passes together decide whether a report still belongs to the current capture, and done()
 * abandons a capture on any close.
 */
#include "enrol/tfingersuchform.h"

#include "data/stationerror.h"
#include "enrol/duplicatecheck.h"
#include "enrol/tbioscanfinger.h"
#include "match/securitythreshold.h"
#include "module/modulesession.h"
#include "module/station.h"
#include "ui/guard.h"
#include "ui/operatorui.h"
#include "ui_tfingersuchform.h"

#include <QHeaderView>
#include <QShowEvent>
#include <QTimer>

namespace {

const QString idleText = QStringLiteral("\"Start\" drücken und den Finger auflegen.");

}  // namespace

Tfingersuchform::Tfingersuchform(Station &station, DuplicateCheck &check, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::Tfingersuchform>()), m_station(station), m_check(check)
{
    m_ui->setupUi(this);
    // The name takes what the numbers leave; the numbers' titles stay whole.
    QHeaderView *header = m_ui->hitlist->header();
    header->setStretchLastSection(false);
    for (int column : {0, 2, 3})
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    connect(m_ui->scanbtn, &QPushButton::clicked, this, &Tfingersuchform::scanbtnClick);
    connect(m_ui->cnxbtn, &QPushButton::clicked, this, &Tfingersuchform::cnxbtnClick);
    connect(m_ui->showbtn, &QPushButton::clicked, this, &Tfingersuchform::showbtnClick);
    connect(m_ui->hitlist, &QTreeWidget::itemActivated, this, [this] { showbtnClick(); });
}

Tfingersuchform::~Tfingersuchform()
{
    // The worker goes first: it may still poll KeepScanning.
    m_worker.reset();
}

void Tfingersuchform::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as restoring a minimised window.
    // Only a show made by the program resets the dialog.
    if (!event->spontaneous())
        FormShow();
}

void Tfingersuchform::FormShow()
{
    // The choice and hits of an earlier showing are cleared, so chosenPerson() reports only this
    // showing's choice.
    m_chosen.reset();
    m_holders.clear();
    m_ui->hitlist->clear();
    m_ui->unreadlabel->clear();
    m_ui->infolabel->setText(idleText);
    setIdle();
    // Prepared while the finger is laid on; a failure is told by the search.
    try {
        m_check.prepareAhead();
    } catch (const StationError &) {}
}

void Tfingersuchform::setIdle()
{
    m_capturing = false;
    m_ui->scanbtn->setEnabled(true);
    m_ui->scanbtn->setFocus();
    m_ui->showbtn->setEnabled(m_ui->hitlist->currentItem() != nullptr);
    m_ui->cnxbtn->setText(QStringLiteral("Schließen"));
}

void Tfingersuchform::scanbtnClick()
{
    ModuleSession *session = m_station.module;
    // Without a module, or while a capture runs, a click does nothing.
    if (!session || m_capturing)
        return;
    m_holders.clear();
    m_ui->hitlist->clear();
    m_ui->unreadlabel->clear();
    m_ui->showbtn->setEnabled(false);
    m_ui->scanbtn->setEnabled(false);
    m_ui->cnxbtn->setText(QStringLiteral("Abbrechen"));
    m_ui->infolabel->setText(QStringLiteral("Initialisiere Scanner"));
    // This is set before opening so that the library polls 1 once the capture begins. It goes back
    // to 0 when the module cannot be opened.
    KeepScanning = 1;
    if (!session->OpenModule()) {
        KeepScanning = 0;
        m_ui->infolabel->setText(idleText);
        setIdle();
        return;
    }
    // The worker is created once and reused by later starts; its handler is set again on each
    // start.
    if (!m_worker)
        m_worker = std::make_unique<tbioscanfinger>(session->library(), KeepScanning);
    m_worker->OnScanDone = [this](tbioscanfinger *worker, const uint8_t *templ, int32_t length) {
        ScanDone(worker, templ, length);
    };
    m_capturing = true;
    // Each start raises the count, which ScanDone compares with the worker's pass number.
    ++m_passesStarted;
    m_worker->Start();
    m_ui->infolabel->setText(QStringLiteral("Bitte Finger auflegen"));
}

void Tfingersuchform::ScanDone(tbioscanfinger *worker, const uint8_t *templ, int32_t length)
{
    // A capture abandoned by closing reports after the dialog let it go.
    if (!m_capturing || worker->Pass != m_passesStarted)
        return;
    m_capturing = false;
    const QString result = worker->ResultText;
    // The template is copied, with its length bounded to 0..VXM_TEMPLATE_SIZE, because the
    // worker's buffer is valid only while this handler runs.
    const QByteArray captured(reinterpret_cast<const char *>(templ), qBound(0, length, int(VXM_TEMPLATE_SIZE)));
    // The worker waits in its hand-over until this returns; the search runs
    // after it, from the event loop.
    QTimer::singleShot(0, this, [this, result, captured] { searchWith(result, captured); });
}

void Tfingersuchform::searchWith(const QString &result, const QByteArray &templ)
{
    // The port closes after the capture, as it does after a series of scans.
    closeModule();
    // Any text other than "OK" is the capture's own message, and the search is not run.
    if (result != QLatin1String("OK")) {
        m_ui->infolabel->setText(QStringLiteral("Scan: ") + result);
        setIdle();
        return;
    }
    m_ui->infolabel->setText(QStringLiteral("Vergleiche …"));
    ui::guarded(*m_station.prompts, [&] {
        const int format = m_station.DataFormat;
        const DuplicateCheck::Outcome outcome =
            m_check.check(format, templ, match::duplicateThreshold(m_station.Security));
        // A probe the check could not read gives a note in place of hits.
        if (outcome.probe != match::ReadStatus::Read) {
            m_ui->infolabel->setText(enrol::notCheckedText(outcome.probe, format));
            return;
        }
        m_holders = enrol::namedHolders(*m_station.dm, outcome.hits);
        m_ui->infolabel->setText(enrol::searchResultText(m_holders));
        for (const DuplicateHolder &holder : m_holders) {
            auto *item = new QTreeWidgetItem(m_ui->hitlist);
            item->setText(0, QString::number(holder.pid));
            item->setText(1, holder.name ? *holder.name : QStringLiteral("(ohne Personeneintrag)"));
            item->setText(2, QString::number(holder.finger));
            item->setText(3, QString::number(holder.score));
            // The number is kept as item data so that showbtnClick reads it without parsing the
            // column text.
            item->setData(0, Qt::UserRole, holder.pid);
            for (int column : {0, 2, 3})
                item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
        }
        if (m_ui->hitlist->topLevelItemCount() > 0)
            m_ui->hitlist->setCurrentItem(m_ui->hitlist->topLevelItem(0));
        m_ui->unreadlabel->setText(enrol::uncomparedNote(m_check.unread()));
    });
    // The label still reads "Vergleiche …" only when the guarded block stopped before writing a
    // result; the idle hint then replaces it.
    if (m_ui->infolabel->text() == QLatin1String("Vergleiche …"))
        m_ui->infolabel->setText(idleText);
    setIdle();
    if (m_ui->hitlist->currentItem())
        m_ui->showbtn->setFocus();
}

void Tfingersuchform::cnxbtnClick()
{
    reject();
}

void Tfingersuchform::showbtnClick()
{
    const QTreeWidgetItem *item = m_ui->hitlist->currentItem();
    if (!item || m_capturing)
        return;
    // The number stored here is what chosenPerson() returns after accept.
    m_chosen = item->data(0, Qt::UserRole).toInt();
    accept();
}

void Tfingersuchform::closeModule()
{
    if (m_station.module)
        m_station.module->CloseModule();
}

void Tfingersuchform::done(int result)
{
    // Clearing m_capturing makes a late ScanDone drop its report, and clearing KeepScanning lets
    // the library stop the capture.
    if (m_capturing) {
        m_capturing = false;
        KeepScanning = 0;
        // Takes the library, so it waits until the abandoned capture has left it.
        closeModule();
    }
    QDialog::done(result);
}
