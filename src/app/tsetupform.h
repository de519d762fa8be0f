// The settings dialog "Setupform": how the module is attached, the template
// format, the three matching parameters, the scans per finger and when a
// synchronisation request takes effect. The exchange with the station's fields
// lives in settingsexchange.h; the dialog only keeps its controls consistent.
#pragma once

#include <QDialog>
#include <QStringList>
#include <QTime>
#include <cstdint>
#include <functional>
#include <memory>

class OperatorUi;
class QButtonGroup;
class QSlider;

namespace Ui {
class TSetupform;
}

// What the dialog shows and collects, one value per control.
struct SetupValues
{
    QString comPort;
    int portType = 0;     // index of "Schnittstelle"
    int dataFormat = 0;   // index of the format group
    int security = 0;     // the three sliders; a value outside a slider's range
    int quality = 0;      // leaves it where it was, so that OK does not store
    int minMinutiae = 0;  // a clamped value the operator never chose
    QString scans;        // "Anzahl Scans/ Finger" as typed (OK refuses what cannot be taken)
    bool syncAtTime = false;
    QTime syncTime;
    bool checkDuplicates = true;
    int legalBasis = 0;  // index of "Rechtsgrundlage": nicht festgelegt, Einwilligung, Betriebsvereinbarung
    QString agreement;   // the works agreement's name or date
};

class TSetupform : public QDialog
{
    Q_OBJECT

public:
    // The port list comes from portNames when the dialog is first filled or
    // shown, so that a run that never opens the dialog never lists the ports;
    // it is not refreshed during the run.
    explicit TSetupform(std::function<QStringList()> portNames, QWidget *parent = nullptr);
    // With a given port list (tests, or a caller that enumerated already).
    TSetupform(const QStringList &portNames, QWidget *parent = nullptr);
    ~TSetupform() override;

    // Fills the port list from its source, once.
    void ensurePortList();

    // Index of the chosen item of a radio group; -1 when none is chosen. An
    // index beyond the last item (or below the first) chooses the last item.
    int SchnittstelleIndex() const;
    void setSchnittstelleIndex(int index);
    int formatgroupIndex() const;
    void setFormatgroupIndex(int index);

    // Where the dialog's refusals are told.
    void setOperatorUi(OperatorUi *operatorUi) { m_operatorUi = operatorUi; }

    // Chooses the port; one that is not listed (a port of another machine,
    // a bridge not plugged in) is added, so that OK keeps it.
    void choosePort(const QString &port);

    // Every control from the values; the values of the controls.
    void setValues(const SetupValues &values);
    SetupValues values() const;

    // Whether the duplicate check reads templates of format 0 and 1 (the
    // module library's conversion); the dialog says so beside the format.
    void setFormatsReadable(bool din, bool idencom);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void syncimmediateClick();
    void securitytrackPositionChanged(QSlider *slider, int position);
    void SchnittstelleClick();
    // "OK": closes only when "Anzahl Scans/ Finger" holds a number of scans
    // per finger that an enrolment can take (app::scansRefusal).
    void BitBtn1Click();
    void FormShow();
    void setPortList(const QStringList &portNames);

    std::function<QStringList()> m_portSource;
    std::unique_ptr<Ui::TSetupform> m_ui;
    QButtonGroup *m_schnittstelle;
    QButtonGroup *m_formatgroup;
    OperatorUi *m_operatorUi = nullptr;
};
