// "Daten ändern": the person's number and name, and the stored templates on
// the hand picture, one of which "<" moves to the finger clicked last. The
// move is stored at once; the number and name are stored by the opener after
// OK (Tzuweisungsform), which a bad or taken number does not reach.
#pragma once

#include <QDialog>
#include <QSet>
#include <QString>
#include <cstdint>
#include <memory>

namespace Ui {
class Tchdataform;
}
struct Station;
struct Tfinger;
class FingerList;
class HandPictureBox;
class QListWidget;
class QLineEdit;

class Tchdataform : public QDialog
{
    Q_OBJECT

public:
    // fingers: the enrolment dialog's ten finger records, with their regions.
    Tchdataform(Station &station, FingerList &fingers, QWidget *parent = nullptr);
    ~Tchdataform() override;

    // Before showing: the person as stored (OldPid and both fields).
    void setPerson(int32_t pid, const QString &name);
    // After closing: it closed because the person was changed or deleted
    // elsewhere meanwhile (the operator was told); the opener reads again.
    bool staleRefused() const { return m_staleRefused; }
    // After OK: the number as checked at OK, and the name as the operator
    // left them.
    int32_t pid() const { return m_newPid; }
    QString name() const;

    Tfinger *SelectedFinger = nullptr;  // a record of the enrolment dialog, or none
    bool FingerChanged = false;         // "<" was used since the showing

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void PaintFingerMarks();
    void fingerpaintMouseDown(int x, int y);
    void Button1Click();
    // OK: closes only with a number that is an integer and free.
    void BitBtn1Click();
    void reloadStored(int32_t selectFid);
    // A write found the person changed elsewhere: the dialog closes.
    void refuseStale();

    Station &m_station;
    FingerList &m_fingers;
    std::unique_ptr<Ui::Tchdataform> m_ui;
    QSet<int32_t> m_stored;
    QString m_shownName;  // the name as the opener showed it
    bool m_staleRefused = false;
    int32_t OldPid = 0;  // the person as the opener showed it (setPerson)
    int32_t m_newPid = 0;
};
