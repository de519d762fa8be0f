/*
 * Settings dialog. Two QButtonGroups whose ids equal the radio indices carry the interface and
 * format choices for values() and setValues(). Dependent controls are enabled to match the current
 * choices, and each slider's label shows its value. The port list is filled from the constructor's
 * list or, once, from a source function on the first setValues or show. OK accepts only when
 * app::scansRefusal returns empty.
 */
#include "app/tsetupform.h"

#include "app/settingsexchange.h"
#include "ui/operatorui.h"
#include "ui/widgetoperatorui.h"

#include "ui_tsetupform.h"

#include <QButtonGroup>

namespace {

// Any index outside the buttons, including -1, picks the last one: with two buttons, 5 checks
// button 1. An empty group is left alone.
void chooseItem(QButtonGroup *group, int index)
{
    const QList<QAbstractButton *> items = group->buttons();
    if (items.isEmpty())
        return;
    if (index < 0 || index >= items.size())
        index = int(items.size()) - 1;
    // Ids were given as 0 and 1 in button order, so the id looked up here is also the position.
    group->button(index)->setChecked(true);
}

}  // namespace

// Delegates with an empty list and keeps the source for ensurePortList; no ports are enumerated
// here.
TSetupform::TSetupform(std::function<QStringList()> portNames, QWidget *parent) : TSetupform(QStringList(), parent)
{
    m_portSource = std::move(portNames);
}

TSetupform::TSetupform(const QStringList &portNames, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TSetupform>()), m_schnittstelle(new QButtonGroup(this)),
      m_formatgroup(new QButtonGroup(this))
{
    m_ui->setupUi(this);

    m_schnittstelle->addButton(m_ui->SchnittstelleUSB, 0);
    m_schnittstelle->addButton(m_ui->SchnittstelleSeriell, 1);
    m_formatgroup->addButton(m_ui->formatDin, 0);
    m_formatgroup->addButton(m_ui->formatIdencom, 1);

    setPortList(portNames);

    // The form's own connection of OK to accept() is replaced by the check.
    disconnect(m_ui->BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->BitBtn1, &QPushButton::clicked, this, &TSetupform::BitBtn1Click);
    // Only the serial button is connected; it toggles off too when USB is chosen, because the two
    // are exclusive.
    connect(m_ui->SchnittstelleSeriell, &QRadioButton::toggled, this, [this] { SchnittstelleClick(); });
    connect(m_ui->syncimmediate, &QRadioButton::toggled, this, [this] { syncimmediateClick(); });
    // Index 2, the works agreement in SetupValues, is the only basis whose name can be entered.
    connect(m_ui->rechtsgrundlage, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_ui->vereinbarung->setEnabled(index == 2); });
    for (QSlider *slider : {m_ui->securitytrack, m_ui->qualitytrack, m_ui->minuzientrack}) {
        connect(slider, &QSlider::valueChanged, this,
                [this, slider](int position) { securitytrackPositionChanged(slider, position); });
        // Labels the sliders once for their initial values, since valueChanged has not fired yet.
        securitytrackPositionChanged(slider, slider->value());
    }
    // Sets the enabled states for the designer's defaults before any values arrive.
    SchnittstelleClick();
    syncimmediateClick();
}

TSetupform::~TSetupform() = default;

void TSetupform::setPortList(const QStringList &portNames)
{
    QStringList sorted = portNames;
    // Sorted without regard to case, with the first port made current.
    sorted.sort(Qt::CaseInsensitive);
    m_ui->Comcombo->addItems(sorted);
    if (!sorted.isEmpty())
        m_ui->Comcombo->setCurrentIndex(0);
}

void TSetupform::ensurePortList()
{
    if (!m_portSource)
        return;
    // The source is cleared before it is called, so later calls return at the top even if the call
    // throws.
    const std::function<QStringList()> source = std::move(m_portSource);
    m_portSource = nullptr;
    setPortList(source());
}

int TSetupform::SchnittstelleIndex() const
{
    return m_schnittstelle->checkedId();
}

void TSetupform::setSchnittstelleIndex(int index)
{
    chooseItem(m_schnittstelle, index);
}

int TSetupform::formatgroupIndex() const
{
    return m_formatgroup->checkedId();
}

void TSetupform::setFormatgroupIndex(int index)
{
    chooseItem(m_formatgroup, index);
}

void TSetupform::SchnittstelleClick()
{
    // Index 1 is serial; -1, nothing chosen, also disables the port box.
    m_ui->Comcombo->setEnabled(SchnittstelleIndex() == 1);
}

void TSetupform::setFormatsReadable(bool din, bool idencom)
{
    QStringList unreadable;
    if (!din)
        unreadable << m_ui->formatDin->text();
    if (!idencom)
        unreadable << m_ui->formatIdencom->text();
    const QString note = app::unreadableFormatsNote(unreadable);
    m_ui->formatnote->setText(note);
    // The label is hidden whenever the note is empty.
    m_ui->formatnote->setVisible(!note.isEmpty());
}

void TSetupform::syncimmediateClick()
{
    m_ui->syncedit->setEnabled(!m_ui->syncimmediate->isChecked());
}

void TSetupform::securitytrackPositionChanged(QSlider *slider, int position)
{
    if (slider == m_ui->securitytrack)
        m_ui->seclabel->setText(QStringLiteral("Sicherheit:") + QString::number(position));
    else if (slider == m_ui->qualitytrack)
        m_ui->quallabel->setText(QStringLiteral("Qualität:") + QString::number(position));
    else if (slider == m_ui->minuzientrack)
        m_ui->minlabel->setText(QStringLiteral("Minimum-Minuzien:") + QString::number(position));
}

namespace {

void setPositionInRange(QSlider *slider, int position)
{
    // setValue would clamp an outside value; skipping it keeps the previous position.
    if (position >= slider->minimum() && position <= slider->maximum())
        slider->setValue(position);
}

}  // namespace

void TSetupform::setValues(const SetupValues &v)
{
    // The list must be present before choosePort: otherwise the stored port would be added as an
    // extra item and appear again when the enumerated list arrives.
    ensurePortList();
    setPositionInRange(m_ui->securitytrack, v.security);
    setPositionInRange(m_ui->qualitytrack, v.quality);
    setPositionInRange(m_ui->minuzientrack, v.minMinutiae);
    setFormatgroupIndex(v.dataFormat);
    setSchnittstelleIndex(v.portType);
    m_ui->scans->setText(v.scans);
    // Checking one exclusive button unchecks the other. syncimmediateClick then runs explicitly,
    // since checking a button that is already checked emits no toggled.
    if (v.syncAtTime)
        m_ui->synctime->setChecked(true);
    else
        m_ui->syncimmediate->setChecked(true);
    m_ui->syncedit->setTime(v.syncTime);
    syncimmediateClick();
    choosePort(v.comPort);
    // Relabels every slider because setValue emits nothing when the value stays the same or is
    // skipped.
    for (QSlider *slider : {m_ui->securitytrack, m_ui->qualitytrack, m_ui->minuzientrack})
        securitytrackPositionChanged(slider, slider->value());
    m_ui->dupcheck->setChecked(v.checkDuplicates);
    m_ui->rechtsgrundlage->setCurrentIndex(v.legalBasis);
    m_ui->vereinbarung->setText(v.agreement);
    // Set directly because currentIndexChanged fires only when the index actually changes.
    m_ui->vereinbarung->setEnabled(v.legalBasis == 2);
}

SetupValues TSetupform::values() const
{
    SetupValues v;
    v.comPort = m_ui->Comcombo->currentText();
    // -1 when no button is checked, since checkedId gives that.
    v.portType = SchnittstelleIndex();
    v.dataFormat = formatgroupIndex();
    v.security = m_ui->securitytrack->value();
    v.quality = m_ui->qualitytrack->value();
    v.minMinutiae = m_ui->minuzientrack->value();
    v.scans = m_ui->scans->text();
    // Stored as the opposite of the immediate button.
    v.syncAtTime = !m_ui->syncimmediate->isChecked();
    v.syncTime = m_ui->syncedit->time();
    v.checkDuplicates = m_ui->dupcheck->isChecked();
    v.legalBasis = m_ui->rechtsgrundlage->currentIndex();
    // The agreement's name stands only beside an agreement.
    v.agreement = v.legalBasis == 2 ? m_ui->vereinbarung->text().trimmed() : QString();
    return v;
}

void TSetupform::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Runs on every show, spontaneous or not; once the list is filled both calls only update
    // enabled states.
    FormShow();
}

void TSetupform::FormShow()
{
    ensurePortList();
    SchnittstelleClick();
}

void TSetupform::choosePort(const QString &port)
{
    if (port.isEmpty())
        return;
    // An exact, case-sensitive match: "com3" and "COM3" are different ports, and the unlisted one
    // is added.
    int index = m_ui->Comcombo->findText(port, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (index < 0) {
        m_ui->Comcombo->addItem(port);
        index = m_ui->Comcombo->count() - 1;
    }
    m_ui->Comcombo->setCurrentIndex(index);
}

void TSetupform::BitBtn1Click()
{
    // The label's text goes along with the typed value; an empty result means the value is taken.
    const QString text = app::scansRefusal(m_ui->scans->text(), m_ui->scansLabel->text());
    if (!text.isEmpty()) {
        if (m_operatorUi) {
            m_operatorUi->message(text);
        } else {
            // Without an operator UI, a WidgetOperatorUi is built only for this message.
            WidgetOperatorUi fallback;
            fallback.message(text);
        }
        // Focus and selection let the operator retype the refused value at once.
        m_ui->scans->setFocus();
        m_ui->scans->selectAll();
        return;
    }
    accept();
}
