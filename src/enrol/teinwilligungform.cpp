/*
 * Dialog for recording a signed consent. setPerson fills the hint text and the date, form and note
 * fields from any earlier record. druckenbtnClick writes a consent form as a PDF for the person to
 * sign. BitBtn1Click accepts only when consentEntryRefusal finds nothing against the entered
 * values, which value() then returns trimmed.
 */
#include "enrol/teinwilligungform.h"

#include "data/clock.h"
#include "data/personnelnumber.h"
#include "enrol/consentform.h"
#include "enrol/consentstep.h"
#include "module/station.h"
#include "ui/guard.h"
#include "ui/operatorui.h"
#include "ui_teinwilligungform.h"

Teinwilligungform::Teinwilligungform(Station &station, QWidget *parent)
    : QDialog(parent), m_station(station), m_ui(std::make_unique<Ui::Teinwilligungform>())
{
    m_ui->setupUi(this);
    connect(m_ui->druckenbtn, &QPushButton::clicked, this, &Teinwilligungform::druckenbtnClick);
    connect(m_ui->BitBtn1, &QPushButton::clicked, this, &Teinwilligungform::BitBtn1Click);
    connect(m_ui->BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

Teinwilligungform::~Teinwilligungform() = default;

void Teinwilligungform::setPerson(const QString &pidText, const QString &name,
                                  const std::optional<data::ConsentGiven> &recorded)
{
    // Both are trimmed so the hint and the printed form use the same text. An empty number gives
    // "der Person" alone, and an empty name gives no parenthesis.
    m_pidText = pidText.trimmed();
    m_name = name.trimmed();
    const QString who =
        m_pidText.isEmpty() ? QStringLiteral("der Person") : QStringLiteral("der Person %1").arg(m_pidText);
    m_ui->hinweis->setText(
        QStringLiteral("Die schriftliche Einwilligung %1%2 in die Speicherung ihrer Fingerabdruck-Vorlagen. Sie wird "
                       "mit den Fingerdaten gespeichert.")
            .arg(who, m_name.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(m_name)));
    const QDate today = m_station.clock->now().date();
    // The date cannot be set after today. A recorded consent brings back its own date, form and
    // note; otherwise the date is today and the texts are empty.
    m_ui->datumedit->setMaximumDate(today);
    m_ui->datumedit->setDate(recorded ? recorded->signedOn : today);
    m_ui->formularedit->setText(recorded ? recorded->form : QString());
    m_ui->notizedit->setText(recorded ? recorded->note : QString());
    m_ui->datumedit->setFocus();
}

data::ConsentGiven Teinwilligungform::value() const
{
    return {m_ui->datumedit->date(), m_ui->formularedit->text().trimmed(), m_ui->notizedit->text().trimmed()};
}

void Teinwilligungform::druckenbtnClick()
{
    OperatorUi &ui = *m_station.prompts;
    ui::guarded(ui, [&] {
        // The form names the person: number and name first.
        const int32_t pid = data::personnelNumber(m_pidText);
        if (m_name.isEmpty()) {
            ui.message(QStringLiteral("Kein Name eingetragen !!"));
            return;
        }
        const QString html =
            enrol::consentFormHtml(enrol::readConsentTemplate(m_station.ProgramDir + enrol::consentTemplateName()), pid,
                                   m_name, m_station.clock->now().date());
        const QString path =
            ui.chooseSaveFile(QStringLiteral("Einwilligungserklärung speichern"),
                              QStringLiteral("Einwilligung %1.pdf").arg(pid), QStringLiteral("PDF-Dateien (*.pdf)"));
        // An empty path from the save dialog ends without writing anything.
        if (path.isEmpty())
            return;
        enrol::writeConsentFormPdf(html, pid, path);
        ui.message(QStringLiteral("Die Einwilligungserklärung wurde gespeichert nach\n%1\nBitte ausdrucken und "
                                  "unterschreiben lassen.")
                       .arg(path));
    });
}

void Teinwilligungform::BitBtn1Click()
{
    const QString refusal = enrol::consentEntryRefusal(value(), m_station.clock->now().date());
    // A non-empty refusal is shown and the dialog stays open for correction.
    if (!refusal.isEmpty()) {
        m_station.prompts->message(refusal);
        return;
    }
    accept();
}
